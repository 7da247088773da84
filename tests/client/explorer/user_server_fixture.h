// The user dialog's tests: a real twserver with the administrator "ann" and
// the users "bob", "dan" and "dave" (the last two both named "Dan"), known
// to the configuration as "as-ann" and "as-bob" (the same server, each
// logging in as that user) and "gone" (nobody answers), with QUORHOME in
// the temporary folder. Recorded views put a recording server view below a
// local data view of their own: it keeps every change it passes on, can
// refuse the next one, and can give the resources an access mode the
// server never gives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/options/TwCalendarServerPath.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/ref.h"
#include "rox/binding/remote_connection.h"
#include "tests/client/dialogs/option_sets_fixture.h"
#include "tests/core/remote/null_data_view.h"
#include "tests/platform/gui/gui_loop.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace explorer_test {

using binding::Narrow;
using binding::Reference;
using binding::UString;

// Passes every call to a real data view; records the changes.
class RecordingServerView final : public remote_test::NullDataView {
public:
    // The reference keeps the target alive for as long as the recorder exists.
    explicit RecordingServerView(Reference<XRemoteScheduleDataView> target) : target_(std::move(target)) {}

    void login(const UString& l, const UString& p) override { target_->login(l, p); }
    void loginByUid(const UString& u, const UString& p) override { target_->loginByUid(u, p); }
    void reflectType(const UString& a, const UString& b, TwPropertyInfxList& out) override {
        target_->reflectType(a, b, out);
    }
    void setTimeZone(const UString& zone) override { target_->setTimeZone(zone); }
    uint16_t getAccessMode(const UString& a, const UString& b) override { return target_->getAccessMode(a, b); }
    // The listener is handed to the target as it is, so what a live query reports does not pass
    // through here: accessMode changes the results of query() only.
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const Reference<XQueryListener>& listener) override {
        return target_->createQuery(path, uid, query, names, listener);
    }
    void coreReleaseQuery(int32_t handle) override { target_->coreReleaseQuery(handle); }
    // The target fills the list first. With accessMode set, each record in it then carries that
    // value, whatever the path and even when the caller did not ask for AccessMode.
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override {
        target_->query(out, path, uid, query, names);
        if (!accessMode) return;
        for (uint16_t i = 0; i < out.Count(); ++i) {
            TwPropertySetUpdate* record = out.At(i);
            TwValueHolder mode;
            InsertUInt16(mode, *accessMode);
            // A value already there is replaced in place, so that a record does not end up with
            // AccessMode twice.
            if (TwValueHolder* held = FindPropertyValueByName(record->Values, UString(u"AccessMode"))) {
                *held = mode;
            } else {
                AppendPropertyValue(record->Values, UString(u"AccessMode"), mode);
            }
        }
    }
    // A refused call throws before anything is recorded or passed on. The flag is cleared before
    // the throw, so repeating the same call reaches the target.
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        if (refuseNext) {
            refuseNext = false;
            throw binding::AccessDeniedException(UString(u"refused by the test"));
        }
        // Copies are kept before the call is passed on, so sent also holds changes the target
        // itself rejects with an exception. The path and uid of the call are not kept.
        for (uint16_t i = 0; i < changes.Count(); ++i) sent.push_back(*changes.At(i));
        target_->updateContainer(path, uid, changes);
    }

    // Grows in the order of the calls and is not cleared here; a test interested in one step has
    // to clear it or remember its size.
    std::vector<TwPropertySetUpdate> sent;
    bool refuseNext = false;
    // While empty, query results stay as the target gave them.
    std::optional<uint16_t> accessMode;

private:
    Reference<XRemoteScheduleDataView> target_;
};

// The suite prepares one template of server folders; each test copies them into its own folder and
// runs its own server there, so what a test changes does not reach the next one. SetUp then adds
// the server paths and looks up the uids, which the helpers below rely on.
class UserServerTest : public dialogs_test::OptionSetDialogsFixture {
protected:
    static void SetUpTestSuite() {
        OptionSetDialogsFixture::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
        // The users are added once into a template each test copies:
        // adding one takes a run of twserver and a password hash.
        template_ = std::make_unique<test_support::TempFolder>("twusers");
        // Each early return here leaves templateReady_ false, and SetUp turns that into a failure
        // of each test with a message.
        if (!template_->IsValid() || !std::filesystem::exists(test_support::ServerProgram())) return;
        const std::filesystem::path config = template_->Path() / "server-config";
        const std::filesystem::path data = template_->Path() / "server-data";
        std::filesystem::create_directories(config);
        {
            // The server runs once on the empty folders and is gone again before the -adduser runs
            // use them.
            test_support::ServerProcess first(config, data);
            if (!first.Ready() || first.Stop() != 0) return;
        }
        const std::vector<std::vector<std::string>> users = {{"ann", "-admin", "-name", "Ann"},
                                                             {"bob", "-name", "Bob"},
                                                             {"dan", "-name", "Dan"},
                                                             {"dave", "-name", "Dan"}};
        for (const auto& user : users) {
            std::vector<std::string> args = {"-c", config.string(), "-d", data.string(), "-adduser"};
            args.insert(args.end(), user.begin(), user.end());
            // The password line is login + "-secret", for example "bob-secret". AddServer builds
            // the same text for the client, so the two must change together.
            if (test_support::RunServerToEnd(args, user[0] + "-secret\n").code != 0) return;
        }
        templateReady_ = true;
    }
    // The statics are shared by all suites built on this fixture. Were the flag left true, a later
    // suite whose preparation failed would go on to copy from a template that is not ready.
    static void TearDownTestSuite() {
        template_.reset();
        templateReady_ = false;
    }
    void SetUp() override {
        OptionSetDialogsFixture::SetUp();
        TwHookRegistry::Get().InstallProviders();
        const char* old = std::getenv("QUORHOME");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned. An
        // empty optional means the variable was not set, which differs from an empty value.
        if (old != nullptr) savedHome_ = old;
        setenv("QUORHOME", folder.Text().c_str(), 1);
        // Comes after the environment is saved: GoogleTest runs TearDown even when SetUp fails
        // here, and TearDown restores from savedHome_.
        ASSERT_TRUE(templateReady_) << "the server with its users could not be made";
        std::error_code error;
        for (const char* name : {"server-config", "server-data"}) {
            std::filesystem::copy(template_->Path() / name, std::filesystem::path(folder.Text()) / name,
                                  std::filesystem::copy_options::recursive, error);
            ASSERT_FALSE(error) << error.message();
        }
        server_ = std::make_unique<test_support::ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        TwCalendarServerPathList& servers = Options().CalendarServers;
        servers.Clear();
        // The paths can be added only now, since the port is known from the running server.
        AddServer(u"as-ann", u"Office", server_->Port(), u"ann");
        AddServer(u"as-bob", u"Office (Bob)", server_->Port(), u"bob");
        AddServer(u"gone", u"Gone", test_support::FreePort(), u"ann");
        const LocalDataViewRef ann = ViewOf(u"as-ann");
        ASSERT_NE(ann.object, nullptr);
        // The order of the logins fixes the indexes that Ann(), Bob(), Dan() and Dave() read.
        for (const char* login : {"ann", "bob", "dan", "dave"}) uids_.push_back(FindUid(ann, login));
        for (const UString& uid : uids_) ASSERT_FALSE(uid.IsEmpty());
    }
    void TearDown() override {
        // The local views are let go before the recorders below them. Clearing the vector alone
        // would drop each pair's recorder first, as a pair destroys its second member before its
        // first. All this happens while the server still runs.
        for (auto& view : recorded_) view.first.Clear();
        recorded_.clear();
        OptionSetDialogsFixture::TearDown();
        TwHookRegistry::Get().RemoveProviders();
        // Null when SetUp failed before starting the server.
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
        if (savedHome_) {
            setenv("QUORHOME", savedHome_->c_str(), 1);
        } else {
            unsetenv("QUORHOME");
        }
    }

    static void AddServer(const char16_t* uid, const char16_t* name, const std::string& port, const char16_t* login) {
        TwCalendarServerPath* path = Options().CalendarServers.Append();
        path->Uid = uid;
        path->Name = name;
        path->ServerURL = binding::Wide("rox://127.0.0.1:" + port);
        path->Login = login;
        path->Password = UString(login) + UString(u"-secret");
    }
    // The uid must be one that is configured, as the result is dereferenced. The reference points
    // into the options, so do not keep it across a Clear() of the server list.
    static TwCalendarServerPath& Path(const char16_t* uid) { return *Options().FindCalendarServer(UString(uid)); }

    // The session's view of the server path uid, its user known.
    static LocalDataViewRef ViewOf(const char16_t* uid) {
        LocalDataViewRef view;
        // Without a connection the view stays empty, so callers check object before using it.
        if (std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(Path(uid))) {
            view = connection->GetDataView(false);
        }
        if (view.object != nullptr) WaitForUser(*view.object);
        return view;
    }
    // The user arrives through the GUI loop, so the wait has to run that loop; false means it did
    // not arrive in time.
    static bool WaitForUser(LocalDataView& view) {
        return test_support::Settle([&view] { return view.GetUser() != nullptr; });
    }

    // A local data view of its own over a recording view of the session's
    // view of the server path uid, logged in as that path's user.
    std::pair<LocalDataViewRef, RecordingServerView*> Recorded(const char16_t* uid) {
        // Calls travel from the new local view through the recorder to the session's view. Changes
        // made directly on the session's view are therefore not recorded.
        const LocalDataViewRef inner = ViewOf(uid);
        EXPECT_NE(inner.object, nullptr);
        Reference<RecordingServerView> recorder =
            tools::Make<RecordingServerView>(Reference<XRemoteScheduleDataView>(inner.ref.get()));
        Reference<LocalDataView> local = tools::Make<LocalDataView>();
        local->Attach(Reference<XRemoteScheduleDataView>(recorder.get()), {});
        local->login(Path(uid).Login, Path(uid).Password);
        EXPECT_TRUE(WaitForUser(*local));
        // Keeps a reference to both, so the raw pointers returned stay valid until TearDown.
        recorded_.emplace_back(local, recorder);
        LocalDataViewRef view;
        // ref and object must name the same view: one is the counted interface, the other the
        // plain pointer to the class.
        view.ref = Reference<XScheduleDataView>(static_cast<XScheduleDataView*>(local.get()));
        view.object = local.get();
        return {view, recorder.get()};
    }

    // Searches by Login, because "dan" and "dave" share the name "Dan". Anything but exactly one
    // match gives an empty uid, which SetUp treats as a failure.
    static UString FindUid(const LocalDataViewRef& view, const char* login) {
        TwPropertySetQuery filter;
        TwPropertyQuery* term = filter.Query.Append();
        term->PropertyName = UString(u"Login");
        term->Operator = 2;
        InsertUString(term->Value, binding::Wide(login));
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Login");
        TwPropertySetUpdateList found;
        view.ref->query(found, UString(u"Rights.Resources"), UString(), filter, names);
        return found.Count() == 1 ? found.At(0)->Uid : UString();
    }

    // Every resource as "uid login name admin super remove", sorted: what the
    // server holds.
    static std::vector<std::string> Snapshot(const LocalDataViewRef& view) {
        TwPropertyNameList names;
        for (const char16_t* name :
             {u"Login", u"Name", u"IsAdministrator", u"IsSuperAdministrator", u"MayRemoveForeignItems"}) {
            names.Append()->PropertyName = UString(name);
        }
        TwPropertySetUpdateList found;
        // The query carries no term, so it does not narrow the resources.
        view.ref->query(found, UString(u"Rights.Resources"), UString(), TwPropertySetQuery(), names);
        std::vector<std::string> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            const TwPropertySetUpdate& record = *found.At(i);
            std::string line = Narrow(record.Uid);
            for (const char16_t* name : {u"Login", u"Name"}) {
                UString text;
                if (const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(name))) {
                    (void)ExtractUString(*held, text);
                }
                line += " " + Narrow(text);
            }
            for (const char16_t* name : {u"IsAdministrator", u"IsSuperAdministrator", u"MayRemoveForeignItems"}) {
                // A flag the record lacks counts as false, and a missing text leaves its field
                // empty. A record with Login "dan", Name "Dan" and no flags gives its uid followed
                // by " dan Dan 0 0 0".
                bool flag = false;
                if (const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(name))) {
                    (void)ExtractBool(*held, flag);
                }
                line += flag ? " 1" : " 0";
            }
            out.push_back(line);
        }
        // Sorting makes two snapshots comparable without relying on the order in which the server
        // returns records.
        std::sort(out.begin(), out.end());
        return out;
    }

    // These four are valid only after SetUp has filled uids_.
    const UString& Ann() const { return uids_[0]; }
    const UString& Bob() const { return uids_[1]; }
    const UString& Dan() const { return uids_[2]; }
    const UString& Dave() const { return uids_[3]; }

    std::filesystem::path config() const { return std::filesystem::path(folder.Text()) / "server-config"; }
    std::filesystem::path data() const { return std::filesystem::path(folder.Text()) / "server-data"; }

    std::unique_ptr<test_support::ServerProcess> server_;
    std::vector<UString> uids_;  // ann, bob, dan, dave
    std::vector<std::pair<Reference<LocalDataView>, Reference<RecordingServerView>>> recorded_;
    std::optional<std::string> savedHome_;
    static inline std::unique_ptr<test_support::TempFolder> template_;
    static inline bool templateReady_ = false;
};

}  // namespace explorer_test
