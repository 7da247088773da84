// A calendar of more events than one value list holds (65,535), on a real
// twserver filled through its own calls: a live query hears every one of
// them and then its completion, and keeps hearing of changes to those past
// the first 65,535; a one-shot query, whose one answer cannot carry them, is
// refused with the count and the limit and the server logs it, while one
// that fits still answers whole.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/exceptions.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using test_support::QueryRecorder;
using twserver_test::Text;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kOwner = u"u1";
constexpr size_t kEventCount = 70000;
// Two calls: each list of changes holds at most 65,535.
constexpr size_t kPerCall = kEventCount / 2;

UString EventUid(size_t i) { return binding::Wide("ev" + std::to_string(i)); }

class TwServerLargeCalendarTest : public ::testing::Test {
protected:
    // The fill is the costly part: one server with its events serves every
    // case of the suite.
    static void SetUpTestSuite() {
        (void)binding::RemoteConnection::RegisterService();
        scratch_ = new test_support::TempFolder("tw_large");
        ASSERT_TRUE(scratch_->IsValid());
        const fs::path config = scratch_->Path() / "config";
        const fs::path data = scratch_->Path() / "data";
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config, data));
        ASSERT_NO_FATAL_FAILURE(twserver_test::AddUsers(data, {{UString(kOwner), u"alice", u"secret", {}}}));
        server_ = new test_support::ServerProcess(config, data);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        twserver_test::Client writer = twserver_test::Connect(server_->Url());
        ASSERT_TRUE(writer.view);
        writer.view->login(u"alice", u"secret");
        for (size_t first = 0; first < kEventCount; first += kPerCall) {
            TwPropertySetUpdateList changes;
            for (size_t i = first; i < first + kPerCall; ++i) {
                TwPropertySetUpdate* change = changes.Append();
                ASSERT_NE(change, nullptr);
                change->Uid = EventUid(i);
                change->Type = TwPropertySetUpdate::kInsert;
                AppendPropertyValue(change->Values, UString(u"Uid"), Text(change->Uid));
                AppendPropertyValue(change->Values, UString(u"Title"), Text(u"Event"));
            }
            writer.view->updateContainer(UString(kEvents), UString(kOwner), changes);
        }
    }

    static void TearDownTestSuite() {
        if (server_ != nullptr) EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        delete server_;
        server_ = nullptr;
        delete scratch_;
        scratch_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(server_, nullptr);
        client_ = twserver_test::Connect(server_->Url());
        ASSERT_TRUE(client_.view);
        client_.view->login(u"alice", u"secret");
    }

    static test_support::TempFolder* scratch_;
    static test_support::ServerProcess* server_;
    twserver_test::Client client_;
};

test_support::TempFolder* TwServerLargeCalendarTest::scratch_ = nullptr;
test_support::ServerProcess* TwServerLargeCalendarTest::server_ = nullptr;

TEST_F(TwServerLargeCalendarTest, ALiveQueryHearsEveryEventThenItsCompletionAndLaterChanges) {
    Reference<QueryRecorder> listener(new QueryRecorder());
    const int32_t handle =
        client_.view->createQuery(UString(kEvents), UString(kOwner), TwPropertySetQuery(),
                                  twserver_test::Names({u"Title"}), Reference<XQueryListener>(listener.get()));
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(listener->WaitFor({TwContainerLayer::UpdateComplete}, std::nullopt, std::chrono::seconds(240)));

    const std::vector<TwPropertySetUpdate> first = listener->Received();
    std::unordered_set<std::string> seen;
    size_t completions = 0;
    for (const TwPropertySetUpdate& entry : first) {
        if (entry.Type == TwContainerLayer::UpdateAdded) seen.insert(binding::Narrow(entry.Uid));
        if (entry.Type == TwContainerLayer::UpdateComplete) ++completions;
    }
    EXPECT_EQ(seen.size(), kEventCount);
    EXPECT_EQ(first.size(), kEventCount + 1);
    EXPECT_EQ(completions, 1u);
    EXPECT_EQ(first.back().Type, TwContainerLayer::UpdateComplete);

    // The last event is past the first 65,535: its change and its removal
    // still reach the query.
    const UString last = EventUid(kEventCount - 1);
    client_.view->updateContainer(UString(kEvents), UString(kOwner),
                                  twserver_test::Change(TwPropertySetUpdate::kUpdate, last, {{u"Title", Text(u"Moved")}}));
    EXPECT_TRUE(listener->WaitFor({TwContainerLayer::UpdateChanged, binding::Narrow(last)}));
    client_.view->updateContainer(UString(kEvents), UString(kOwner),
                                  twserver_test::Change(TwPropertySetUpdate::kRemove, last, {}));
    EXPECT_TRUE(listener->WaitFor({TwContainerLayer::UpdateRemoved, binding::Narrow(last)}));
    client_.view->coreReleaseQuery(handle);

    // Put back for the other cases.
    client_.view->updateContainer(UString(kEvents), UString(kOwner),
                                  twserver_test::Change(TwPropertySetUpdate::kInsert, last, {{u"Title", Text(u"Event")}}));
}

TEST_F(TwServerLargeCalendarTest, AOneShotQueryTooLargeForItsAnswerIsRefusedWithTheCountAndTheLimit) {
    TwPropertySetUpdateList out;
    std::string reason = "(answered with " + std::to_string(kEventCount) + " cut short)";
    try {
        client_.view->query(out, UString(kEvents), UString(kOwner), TwPropertySetQuery(),
                            twserver_test::Names({u"Title"}));
        reason = "(answered with " + std::to_string(out.Count()) + ")";
    } catch (const binding::IndexOutOfBoundsException& refusal) {
        reason = binding::Narrow(refusal.Message());
    }
    EXPECT_NE(reason.find(std::to_string(kEventCount)), std::string::npos) << reason;
    EXPECT_NE(reason.find("65535"), std::string::npos) << reason;
    EXPECT_TRUE(server_->ReadUntil("refused: the result holds " + std::to_string(kEventCount)))
        << server_->Output();

    // A query whose result fits answers whole, on the same view.
    TwPropertySetQuery one;
    TwPropertyQuery* term = one.Query.Append();
    term->PropertyName = UString(u"Uid");
    term->Operator = TwMatchOp::kEqual;
    InsertUString(term->Value, EventUid(kEventCount - 1));
    client_.view->query(out, UString(kEvents), UString(kOwner), one, twserver_test::Names({u"Title"}));
    ASSERT_EQ(out.Count(), 1);
    EXPECT_EQ(out.At(0)->Uid, EventUid(kEventCount - 1));
}

}  // namespace
