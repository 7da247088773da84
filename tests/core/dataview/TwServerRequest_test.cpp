// The data view's requests: the family's names, flags and container keys,
// the key name of a path, one calendar keyed alike whether named by uid or by
// calendar URL, and write failures reported when the request ends.
#include "core/dataview/TwServerRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dataview/TwCleanupRequest.h"
#include "core/dataview/TwCloneRequest.h"
#include "core/dataview/TwCoreReleaseQueryRequest.h"
#include "core/dataview/TwCreateFromTemplateRequest.h"
#include "core/dataview/TwCreateQueryRequest.h"
#include "core/dataview/TwGetAccessModeRequest.h"
#include "core/dataview/TwGetContainerLastModifiedRequest.h"
#include "core/dataview/TwGetOptionsRequest.h"
#include "core/dataview/TwLoginByUidRequest.h"
#include "core/dataview/TwLoginRequest.h"
#include "core/dataview/TwQueryRequest.h"
#include "core/dataview/TwReflectTypeRequest.h"
#include "core/dataview/TwRequestCompletion.h"
#include "core/dataview/TwRemoveRecurrencyRequest.h"
#include "core/dataview/TwSetOptionsRequest.h"
#include "core/dataview/TwSetTimeZoneRequest.h"
#include "core/dataview/TwUpdateContainerRequest.h"
#include "core/values/TwOptionalMember.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/tools/commit_scope.h"
#include "view_test_support.h"

namespace {

using binding::Narrow;
using binding::UString;
using reqtest::kExcl;
using reqtest::kOwned;
using reqtest::kSpc;
using reqtest::kSpv;
using reqtest::kStrict;
using reqtest::kSync;
using viewtest::ViewTest;

// Checks requests made for a data view in two ways: by reading what a request reports about
// itself, and by posting requests and watching the scheduler, the caller and the diagnostics. For
// failures, a test creates a sub-storage under the name the next user's stream would get, then
// posts a request that inserts a user. The insert stays in memory as unsaved, so the test must
// remove the sub-storage, save again and, where it loops, delete the user before the next pass.
// The server has to be started before a view is made, and the scheduler must be idle before
// results of queued work are read.
class ServerRequestTest : public ViewTest {};

// Nothing built from the table is posted. Flags and keys are fixed by construction alone, so
// reading the getters is enough and no work runs.
TEST_F(ServerRequestTest, EachRequestHasItsNameFlagsAndKeys) {
    StartServer();
    auto view = NewView();
    TwDataView& v = *view;
    const UString u1(u"u1");
    // The list and the options below are handed over by address, so they live in the test body,
    // outside the factories, and outlast the requests that point to them.
    TwPropertyInfxList infos;
    binding::Sequence options(binding::PropertyValueType());
    const TwPropertySetUpdateList changes;
    const TwPropertyValueList values;
    const TwPropertySetQuery query;
    const TwPropertyNameList names;

    const struct {
        // A factory instead of a finished object lets each request be built inside its own loop
        // pass, after the trace names the case, and be destroyed before the next one is made.
        std::function<std::unique_ptr<TwServerRequest>()> make;
        const char* name;
        // The flags can depend on the path as well as on the class: UpdateContainer on Events or
        // BusyRanges expects kOwned, kSpv and kSpc, while the same class on TimeZones expects
        // kExcl and kOwned.
        uint32_t flags;
        const char* keyName;  // with the uid "u1"; null: no keys
    } cases[] = {
        {[&] { return std::make_unique<TwLoginRequest>(v, u"one", u"pw"); }, "Login", kSync | kSpv, nullptr},
        {[&] { return std::make_unique<TwLoginByUidRequest>(v, u1, u"pw"); }, "Login", kSync | kSpv, nullptr},
        {[&] { return std::make_unique<TwReflectTypeRequest>(v, u"Rights.Events", u1, &infos); }, "ReflectType", kSync,
         nullptr},
        {[&] { return std::make_unique<TwSetTimeZoneRequest>(v, u"UTC"); }, "SetTimeZone", kOwned | kStrict, nullptr},
        {[&] { return std::make_unique<TwGetAccessModeRequest>(v, u"Client.Rights.Tasks", u1); }, "GetAccessMode",
         kSync, "Tasks"},
        {[&] { return std::make_unique<TwUpdateContainerRequest>(v, u"Client.Rights.Events", u1, changes); },
         "UpdateContainer", kOwned | kSpv | kSpc, "Events"},
        {[&] { return std::make_unique<TwUpdateContainerRequest>(v, u"BusyRanges.Client.Rights.BusyRanges", u1, changes); },
         "UpdateContainer", kOwned | kSpv | kSpc, "Events"},
        {[&] { return std::make_unique<TwUpdateContainerRequest>(v, u"Rights.TimeZones", u1, changes); },
         "UpdateContainer", kExcl | kOwned, "TimeZones"},
        {[&] { return std::make_unique<TwCreateFromTemplateRequest>(v, u"Events", u1, u"Tasks", u1, u"t", values); },
         "CreateFromTempate", kExcl | kOwned, nullptr},
        {[&] { return std::make_unique<TwCreateQueryRequest>(v, 3, u"Recurring.Client.Rights.Events", u1, query, names,
                                                             binding::Reference<XQueryListener>()); },
         "CreateQuery", kOwned, "Events"},
        {[&] { return std::make_unique<TwCoreReleaseQueryRequest>(v, 3); }, "CoreReleaseQuery", kOwned | kStrict, nullptr},
        {[&] { return std::make_unique<TwQueryRequest>(v, u"Client.Rights.Events", u1, query, names); }, "Query", kSync,
         "Events"},
        {[&] { return std::make_unique<TwRemoveRecurrencyRequest>(v, u"Client.Rights.Events", u1, u"o", u"n"); },
         "RemoveRecurrency", kOwned | kSpv | kSpc, "Events"},
        {[&] { return std::make_unique<TwCloneRequest>(v); }, "Clone", kSync | kStrict, nullptr},
        {[&] { return std::make_unique<TwGetOptionsRequest>(v, &options); }, "GetOptions", kSync, nullptr},
        {[&] { return std::make_unique<TwSetOptionsRequest>(v, options); }, "SetOptions", kExcl | kOwned, nullptr},
        {[&] { return std::make_unique<TwGetContainerLastModifiedRequest>(v, u"Rights.Resources", u1); },
         "GetContainerLastModified", kSync, "Resources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TwServerRequest> request = c.make();
        EXPECT_EQ(Narrow(request->GetName()), c.name);
        EXPECT_EQ(request->GetFlags(), c.flags);
        EXPECT_EQ(request->GetView(), view.get());
        // The identity is the view's address as a number, so two requests of one view carry the
        // same identity. The cleanup request further down has no view and reports 0.
        EXPECT_EQ(request->GetOwnerIdentity(), reinterpret_cast<uintptr_t>(view.get()));
        EXPECT_EQ(request->GetScheduler(), server_->GetScheduler());
        // A null keyName stands for two empty keys. ReflectType and CreateFromTempate are given
        // the uid "u1" and still expect both keys empty, so a uid in the constructor does not by
        // itself key a request.
        EXPECT_EQ(Narrow(request->GetContainerName()), c.keyName != nullptr ? c.keyName : "");
        EXPECT_EQ(Narrow(request->GetContainerUid()), c.keyName != nullptr ? "u1" : "");
    }

    // This request is made from the server and not from a view, which is why it stays out of the
    // table: its view is null and its identity 0, yet it still knows its server.
    TwCleanupRequest cleanup(server_);
    EXPECT_EQ(Narrow(cleanup.GetName()), "Cleanup");
    EXPECT_EQ(cleanup.GetFlags(), kExcl | kOwned);
    EXPECT_EQ(cleanup.GetOwnerIdentity(), 0u);
    EXPECT_EQ(cleanup.GetView(), nullptr);
    EXPECT_EQ(cleanup.GetServer(), server_.get());
    // The description may go on after the name, so only its beginning is compared.
    EXPECT_TRUE(Narrow(TwCreateFromTemplateRequest(v, u"Events", u1, u"Tasks", u1, u"t", values).GetDescription())
                    .starts_with("CreateFromTempate"));
}

TEST(GetBaseContainerNameTest, TakesTheLastTokenAndReadsBusyRangesAsEvents) {
    // The name is what follows the last dot, and BusyRanges is then read as Events:
    // "BusyRanges.Client.Rights.BusyRanges" gives "BusyRanges" and so "Events". A path without a
    // dot is its own last token, and one that ends in a dot, like the empty path, gives an empty
    // name.
    const struct {
        const char16_t* path;
        const char* name;
    } cases[] = {
        {u"BusyRanges.Client.Rights.BusyRanges", "Events"}, {u"Rights.Resources", "Resources"},
        {u"Tasks", "Tasks"}, {u"BusyRanges", "Events"}, {u"Client.Rights.", ""}, {u"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Narrow(GetBaseContainerName(UString(c.path))), c.name) << c.name;
}

// An update of a calendar holds back a request on that calendar named by its
// URL, and only that one.
TEST_F(ServerRequestTest, ACalendarNamedByItsUrlIsKeyedAsByItsUid) {
    StartServer();
    AddUser(u"u1", u"one");
    AddUser(u"u2", u"two");
    auto view = NewView();
    // Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value. An
    // unset URL is recorded as a failure and the lambda goes on with an empty string, without
    // dereferencing the unset member.
    const auto urlOf = [&](const char16_t* uid) {
        TwOptionalUString url;
        server_->GetUserCalendarUrl(url, UString(uid));
        EXPECT_TRUE(url.IsSet());
        return url.IsSet() ? *url.Get() : UString();
    };
    const TwPropertySetQuery query;
    const TwPropertyNameList names;
    const TwPropertySetUpdateList changes;
    // Built only to be asked for its flags and keys. It is never posted, so no container is
    // changed by it.
    const TwUpdateContainerRequest update(*view, u"Client.Rights.Events", u"u1", changes);
    TwRequestScheduler& scheduler = *server_->GetScheduler();

    reqtest::Gate release;
    // The posted request borrows the flags and both container keys of the real update, so the
    // scheduler decides on the same values while the body does nothing but wait at the gate.
    const reqtest::Shape held(update.GetFlags() | kOwned, 1, std::u16string(update.GetContainerUid().View()),
                              std::u16string(update.GetContainerName().View()));
    TwRequest::Post(reqtest::MakeOwned(scheduler, held, [&](reqtest::LambdaRequest&) { release.Wait(); }));
    // The holder has to be running before the loop posts anything, or there would be nothing for
    // the later requests to wait on.
    ASSERT_EQ(scheduler.GetRunningCount(), 1u);

    // The other calendar first: what waits stays pending.
    for (const auto& [uid, waits] : {std::pair{u"u2", false}, std::pair{u"u1", true}}) {
        SCOPED_TRACE(Narrow(UString(uid)));
        // Path and identifier both differ in form from those of the update: BusyRanges with a URL
        // here, Events with a uid there. For u1 both must end up as "Events" and "u1", or the
        // scheduler would see two unrelated containers.
        const TwQueryRequest byUrl(*view, u"BusyRanges.Client.Rights.BusyRanges", urlOf(uid), query, names);
        EXPECT_EQ(byUrl.GetContainerUid(), UString(uid));
        // With flags 0 the request demands nothing special itself, so whether it waits depends on
        // the running update and the keys. "Events" with "u2" starts at once and leaves 0 pending;
        // "Events" with "u1" stays as the 1 pending.
        const reqtest::Shape shape(0, 2, std::u16string(byUrl.GetContainerUid().View()),
                                   std::u16string(byUrl.GetContainerName().View()));
        TwRequest::Post(reqtest::MakeOwned(scheduler, shape, nullptr));
        EXPECT_EQ(scheduler.GetPendingCount(), waits ? 1u : 0u);
    }
    // The gate must open before the wait. The holder blocks on it, so the scheduler could not
    // become idle otherwise, and the lambda refers to the gate on this stack frame until it has
    // finished.
    release.Open();
    scheduler.WaitUntilIdle();
}

// A request whose work writes into the users, keyed as the users or as a
// calendar; the test blocks the stream the next user would go to.
class InsertingRequest final : public TwServerRequest {
public:
    // refuse: the work then counts the insert as refused beneath the
    // rights, as an update does when the container gives no object.
    InsertingRequest(TwDataView& view, uint32_t flags, const char16_t* path, const char16_t* uid,
                     bool refuse = false)
        : TwServerRequest(u"Insert", view, flags), refuse_(refuse) {
        // The keys are chosen apart from the container that Work writes to. That lets a test key
        // the request as a calendar while the failed write still happens in the users.
        SetContainerKeys(UString(path), UString(uid));
    }

protected:
    // Inserts one user whose only property is the Uid "late", whatever the request is keyed as.
    // The tests look the user up by that uid afterwards and remove it before inserting it again.
    void Work() override {
        TwStoredContainer* users = GetServer()->GetBaseContainer(UString(u"Resources"), UString());
        TwPropertyValueList values;
        TwValueHolder uid;
        const UString text(u"late");
        uid.SetValue(&text, GetUStringType());
        AppendPropertyValue(values, UString(u"Uid"), uid);
        users->ResolveValueHandles(values);
        users->InsertObject(values);
        // Thrown only after the insert, so the storage failure has already happened when this
        // exception leaves the work. The test that expects the storage's reason to win depends on
        // that order.
        if (refuse_) throw binding::AccessDeniedException();
    }

private:
    const bool refuse_;
};

// A synchronous caller hears of the failures of its own container; the rest
// (which may come from requests beside it) go to the diagnostics at once.
TEST_F(ServerRequestTest, AFailedWriteIsReportedWhenItsRequestEnds) {
    StartServer();
    AddUser(u"u1", u"one");
    auto view = NewView();
    // Discards whatever the set-up left behind, so that the later checks for an empty list speak
    // of the insert alone.
    server_->TakeProblems();
    // An exception is expected only when the caller is synchronous and the request is keyed as the
    // users, the container whose write fails. Keyed as the calendar of u1, or queued, the same
    // failure goes to the diagnostics.
    const struct {
        uint32_t flags;
        const char16_t* path;
        const char16_t* uid;
        bool raised;
    } cases[] = {
        {kSync, u"Rights.Resources", u"", true},
        {kSync, u"Client.Rights.Events", u"u1", false},
        {kOwned, u"Rights.Resources", u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.path)) + (c.flags == kSync ? " synchronous" : " queued"));
        // The next user's number is also the name of its stream. If it were 7, a sub-storage named
        // "7" would occupy that name and the write of stream "7" would fail. Nothing may be
        // inserted between reading the number and posting.
        const std::string stream = std::to_string(Resources().GetNextNumber());
        ASSERT_TRUE(root_->OpenSubStorage("Resources")->OpenSubStorage(stream));
        const std::string named = "Resources: stream \"" + stream + "\"";
        // The count runs on over the whole life of the server, so it is read anew in each pass and
        // compared as a difference of one.
        const uint32_t failuresBefore = server_->GetWriteFailureCount();
        test_support::DiagnosticRecorder diagnostics;
        if (c.flags == kSync) {
            // A synchronous request can live on the stack because Post returns after the work is
            // done. The queued one below is given away as a unique_ptr, since it may run after
            // this block has ended.
            InsertingRequest request(*view, c.flags, c.path, c.uid);
            try {
                request.Post();
                EXPECT_FALSE(c.raised) << "no exception";
            } catch (const binding::DatabaseException& e) {
                EXPECT_TRUE(c.raised);
                EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
            }
        } else {
            TwRequest::Post(std::make_unique<InsertingRequest>(*view, c.flags, c.path, c.uid));
        }
        // A queued insert may not have run yet at this point. Without the wait, the diagnostics,
        // the failure count and the lookup could all be read too early.
        server_->GetScheduler()->WaitUntilIdle();
        EXPECT_EQ(server_->GetScheduler()->GetRunningCount(), 0u);
        const std::vector<std::string> lines = diagnostics.Take();
        if (c.raised) {
            // The caller hears the reason; the server's log names the refusal
            // once, with the stream, and keeps nothing for later.
            ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
            EXPECT_NE(lines[0].find(": refused, not stored: "), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
        } else {
            ASSERT_EQ(lines.size(), 1u);
            // "Insert" is the name the request passes to its base class, so the log line shows
            // which request failed.
            EXPECT_TRUE(lines[0].starts_with("TwScheduleServer: error: Insert")) << lines[0];
            EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
        }
        EXPECT_EQ(server_->GetWriteFailureCount(), failuresBefore + 1);
        // Heard once, not again at shutdown; the object waits for the next save.
        EXPECT_TRUE(server_->TakeProblems().empty());
        ASSERT_NE(Resources().FindByUid(UString(u"late")), nullptr);
        EXPECT_FALSE(Resources().GetUnsavedNumbers().empty());
        // The order matters: the blocking sub-storage goes first, so that the save can write the
        // stream, and then the user is deleted, so that the next pass can insert "late" again.
        ASSERT_EQ(root_->OpenSubStorage("Resources")->Remove(stream), tools::kStorageOk);
        ASSERT_TRUE(Resources().SaveUnsaved());
        ASSERT_TRUE(Resources().RemoveObject(Resources().FindByUid(UString(u"late")), false));
    }
}

// A write the storage could not take, which the work then counts as
// refused, reaches the caller with the storage's reason, not as a missing
// right.
TEST_F(ServerRequestTest, AStorageFailureIsToldAsItselfNotAsAMissingRight) {
    StartServer();
    auto view = NewView();
    server_->TakeProblems();
    const std::string stream = std::to_string(Resources().GetNextNumber());
    ASSERT_TRUE(root_->OpenSubStorage("Resources")->OpenSubStorage(stream));
    const std::string named = "Resources: stream \"" + stream + "\"";
    InsertingRequest request(*view, kSync, u"Rights.Resources", u"", true);
    try {
        // The work ends with AccessDeniedException, but Post has to raise the storage failure in
        // its place. The clause for the missing right stands first, so that outcome is reported
        // under its own message.
        request.Post();
        ADD_FAILURE() << "no exception";
    } catch (const binding::AccessDeniedException& e) {
        ADD_FAILURE() << "told as a missing right: " << e.what();
    } catch (const binding::DatabaseException& e) {
        EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
    server_->GetScheduler()->WaitUntilIdle();
    ASSERT_EQ(root_->OpenSubStorage("Resources")->Remove(stream), tools::kStorageOk);
    ASSERT_TRUE(Resources().SaveUnsaved());
}

// A caller writing under a commit scope of its own hears once the work is
// done, and its scope once the write is stored; a write that fails reaches
// the caller as it would without a scope.
TEST_F(ServerRequestTest, ACallerWithACommitScopeHearsTheWorkAndItsScopeTheStore) {
    StartServer();
    AddUser(u"u1", u"one");
    auto view = NewView();
    server_->TakeProblems();
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "stored");
        const std::string stream = std::to_string(Resources().GetNextNumber());
        if (blocked) ASSERT_TRUE(root_->OpenSubStorage("Resources")->OpenSubStorage(stream));
        // Each pass has a scope of its own, so the result of the blocked pass cannot mix with that
        // of the stored one.
        tools::CommitScope scope;
        const auto completion = std::make_shared<TwRequestCompletion>();
        auto request = std::make_unique<InsertingRequest>(*view, kOwned, u"Rights.Resources", u"");
        // Has to come before Post, which takes the request over. The completion is shared because
        // the test goes on waiting on it after the request has been moved away.
        request->AwaitInScope(completion, scope.Share());
        TwRequest::Post(std::move(request));
        if (blocked) {
            EXPECT_THROW(completion->Wait(), binding::DatabaseException);
        } else {
            EXPECT_NO_THROW(completion->Wait());
        }
        std::string why;
        // The scope reports success in both passes. In the blocked one the failure has already
        // reached the caller through the completion, and the scope does not tell it a second time.
        EXPECT_EQ(scope.Wait(&why), tools::kStorageOk) << why;
        server_->GetScheduler()->WaitUntilIdle();
        EXPECT_TRUE(server_->TakeProblems().empty());
        ASSERT_NE(Resources().FindByUid(UString(u"late")), nullptr);
        // Stored means nothing is left unsaved; blocked means the user exists in memory only,
        // until the sub-storage is removed and the save is repeated.
        EXPECT_EQ(Resources().GetUnsavedNumbers().empty(), !blocked);
        if (blocked) {
            ASSERT_EQ(root_->OpenSubStorage("Resources")->Remove(stream), tools::kStorageOk);
            ASSERT_TRUE(Resources().SaveUnsaved());
        }
        ASSERT_TRUE(Resources().RemoveObject(Resources().FindByUid(UString(u"late")), false));
    }
}

}  // namespace
