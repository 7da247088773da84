// twserver -adduser as a newcomer meets it: refused while a server holds
// the storage, accepted once it stopped; the user then logs in from a
// remote client, writes into the own calendar and reads it back, and is
// found among the schedulable resources by name with the calendar URL.
// Administrators only with -admin; a login in use, no password or an
// empty one end with one line and exit code 1. Users added to a new folder
// before any start invite each other, and an answer comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/items/TwParticipant.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "daemons/twserver/AddUserCommand.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "rox/binding/remote_connection.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using test_support::RunServerToEnd;
using test_support::ServerProcess;
using test_support::ProgramRun;

// Drives twserver as separate processes over one scratch folder. AddUser runs it to its end with
// the password on standard input, while ServerProcess keeps it serving the same config and data
// folders; the tests then log in over a remote connection and check what the command stored. Users
// have to be added while no server runs, because a running one holds the storage. Each test lets
// go of its views and connections before it stops the server they lead to.
constexpr const char16_t* kResources = u"Rights.Resources";

// One record of a query result as texts: property name, value.
using Record = std::vector<std::pair<std::string, std::string>>;

// Tries text first, then a truth value. Any other type becomes "(other)", so a property of an
// unexpected type shows up as a failed comparison with readable output.
std::string Text(const TwValueHolder& value) {
    UString text;
    if (ExtractUString(value, text)) return binding::Narrow(text);
    bool flag = false;
    if (ExtractBool(value, flag)) return flag ? "true" : "false";
    return "(other)";
}

// A missing property gives "(none)" and not an empty text, which keeps it apart from a property
// that is present but empty.
std::string ValueOf(const Record& record, const std::string& name) {
    for (const auto& [key, value] : record) {
        if (key == name) return value;
    }
    return "(none)";
}

// A failed ASSERT leaves the test body early; the server object local to that body is then
// destroyed before TearDown drops the connection.
class AddUserTest : public ::testing::Test {
protected:
    // Runs once for the suite, before any Connect asks the service manager for a connection.
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no program is started on an
        // unusable folder.
        ASSERT_TRUE(scratch_.IsValid());
        // Only the config folder is made. The data folder is left to twserver, which has to cope
        // with a new one both as a server and under -adduser.
        fs::create_directories(config());
    }
    void TearDown() override { Disconnect(); }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    // The input is all that the program can read: "secret\n" is a password line, "\n" an empty
    // password, and "" no line at all.
    ProgramRun AddUser(const std::vector<std::string>& extra, const std::string& input) {
        std::vector<std::string> args{"-c", config().string(), "-d", data().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunServerToEnd(args, input);
    }

    // A failure: one line on standard error holding part, exit code 1.
    static void ExpectRefused(const ProgramRun& run, const std::string& part) {
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_TRUE(run.err.starts_with("twserver: error: ")) << run.err;
        // Exactly one newline, together with the prefix at the start, means one complete line and
        // nothing after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    }

    // Gives an empty reference when any step fails, so callers must test the view before using it.
    // The view is not logged in yet. Connection and provider stay in the fixture, where a second
    // call would replace them and Disconnect can release them.
    Reference<XRemoteScheduleDataView> Connect(const ServerProcess& server) {
        connection_ = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
        if (!connection_ || !connection_->connect(binding::Wide(server.Url()), u"", u"")) return {};
        provider_ = connection_->getInstanceProvider();
        if (!provider_) return {};
        Reference<XRemoteScheduleDataView> view;
        QueryXRemoteScheduleDataView(view, provider_->getInstance(u"kelvarn.schedule.DataView").get());
        return view;
    }
    void Disconnect() {
        // The provider came from the connection, so it is released first.
        provider_.Clear();
        connection_.Clear();
    }

    // The records of "Rights.Resources" whose property equals the value.
    static std::vector<Record> Resources(XRemoteScheduleDataView& view, const char16_t* property,
                                         const TwValueHolder& value, std::initializer_list<const char16_t*> names) {
        // The query has a single term, property equals value; the names list then limits which
        // properties come back for each match.
        TwPropertySetQuery query;
        TwPropertyQuery* term = query.Query.Append();
        term->PropertyName = UString(property);
        term->Operator = TwMatchOp::kEqual;
        term->Value = value;
        TwPropertyNameList wanted;
        for (const char16_t* name : names) wanted.Append()->PropertyName = UString(name);
        TwPropertySetUpdateList found;
        view.query(found, UString(kResources), UString(), query, wanted);
        std::vector<Record> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            Record record;
            const TwPropertyValueList& values = found.At(i)->Values;
            for (uint16_t j = 0; j < values.Count(); ++j) {
                const auto* entry = static_cast<const TwPropertyValue*>(values.GetObject(j));
                record.emplace_back(binding::Narrow(entry->PropertyName), Text(entry->Value));
            }
            // Sorting by property name makes records comparable whatever order the server answers
            // in. Expected records must therefore be written in that order: CalendarURL comes
            // before Name even where Name was asked for first.
            std::sort(record.begin(), record.end());
            out.push_back(std::move(record));
        }
        return out;
    }
    static std::vector<Record> ByLogin(XRemoteScheduleDataView& view, const char* login,
                                       std::initializer_list<const char16_t*> names) {
        TwValueHolder value;
        InsertUString(value, binding::Wide(login));
        return Resources(view, u"Login", value, names);
    }

    // Each test gets its own fixture object and so its own folder. Declared first, it is destroyed
    // last, after the references below it.
    test_support::TempFolder scratch_{"tw_adduser"};
    Reference<binding::XConnection> connection_;
    Reference<binding::XInstanceProvider> provider_;
};

TEST_F(AddUserTest, TheFirstUserLogsInFromAfarAndWritesTheOwnCalendar) {
    {
        // A fresh folder: the server makes the storage and holds it.
        ServerProcess running(config(), data());
        ASSERT_TRUE(running.Ready()) << running.ReadAll();
        // The same command succeeds once the server has stopped. That shows that the refusal came
        // from the held storage and that it left no "ann" behind, since a login in use would be
        // refused.
        ExpectRefused(AddUser({"-adduser", "ann", "-admin"}, "ann-secret\n"), "in use");
        ASSERT_EQ(running.Stop(), 0) << running.Output();
    }
    const ProgramRun added = AddUser({"-adduser", "ann", "-admin"}, "ann-secret\n");
    ASSERT_EQ(added.code, 0) << added.out << added.err;
    EXPECT_EQ(added.out, "twserver: user ann added as an administrator\n");
    EXPECT_TRUE(added.err.empty()) << added.err;

    ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    Reference<XRemoteScheduleDataView> view = Connect(server);
    ASSERT_TRUE(view);
    // The failed login must leave the view usable, because the next line logs in on the same one.
    EXPECT_THROW(view->login(u"ann", u"wrong"), binding::AccessDeniedException);
    view->login(u"ann", u"ann-secret");
    const std::vector<Record> ann =
        ByLogin(*view, "ann", {u"Uid", u"Name", u"IsAdministrator", u"IsSuperAdministrator", u"MayRemoveForeignItems"});
    ASSERT_EQ(ann.size(), 1u);
    // The uid is not known beforehand, so it is copied from the record into the expected one. The
    // comparison still fails if Uid is missing, because the record would then lack that entry.
    const std::string uid = ValueOf(ann[0], "Uid");
    EXPECT_EQ(ann[0], (Record{{"IsAdministrator", "true"},
                              {"IsSuperAdministrator", "true"},
                              {"MayRemoveForeignItems", "true"},
                              {"Name", "ann"},
                              {"Uid", uid}}));

    // The user's uid from the resource record names the calendar to write into.
    view->updateContainer(UString(u"Client.Rights.Events"), binding::Wide(uid),
                          test_support::TitledInsert(u"e1", u"Dentist"));
    TwPropertyNameList title;
    title.Append()->PropertyName = UString(u"Title");
    TwPropertySetUpdateList found;
    // The empty query sets no condition, so a count of 1 means that the calendar holds the new
    // event and nothing else.
    view->query(found, UString(u"Client.Rights.Events"), binding::Wide(uid), TwPropertySetQuery(), title);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(binding::Narrow(found.At(0)->Uid), "e1");
    const TwValueHolder* dentist = FindPropertyValueByName(found.At(0)->Values, UString(u"Title"));
    ASSERT_NE(dentist, nullptr);
    EXPECT_EQ(Text(*dentist), "Dentist");
    // The view is a local reference that Disconnect does not reach, so it is cleared separately,
    // before the connection goes.
    view.Clear();
    Disconnect();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

TEST_F(AddUserTest, OthersFindAUserByNameAndOnlyAdminMakesAnAdministrator) {
    ASSERT_EQ(AddUser({"-adduser", "ann", "-admin"}, "ann-secret\n").code, 0);
    const ProgramRun bob = AddUser({"-adduser", "bob"}, "bob-secret\n");
    ASSERT_EQ(bob.code, 0) << bob.err;
    EXPECT_EQ(bob.out, "twserver: user bob added\n");
    // Covers a password line that ends in a carriage return and newline, and a display name that
    // differs from the login.
    ASSERT_EQ(AddUser({"-adduser", "cy", "-name", "Cy Young"}, "cy-secret\r\n").code, 0);

    // Refusals leave the storage as it was.
    ExpectRefused(AddUser({"-adduser", "ann"}, "other\n"), "\"ann\" is in use");
    ExpectRefused(AddUser({"-adduser", "dee"}, "\n"), "password is empty");
    ExpectRefused(AddUser({"-adduser", "dee"}, ""), "no password");
    // One character over the limit, the shortest password that has to be refused for its length.
    ExpectRefused(AddUser({"-adduser", "dee"}, std::string(AddUserCommand::kLongestPassword + 1, 'x') + "\n"), "longer");

    ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    Reference<XRemoteScheduleDataView> view = Connect(server);
    ASSERT_TRUE(view);
    view->login(u"bob", u"bob-secret");
    TwValueHolder yes;
    InsertBool(yes, true);
    const std::vector<Record> schedulable = Resources(*view, u"IsScheduleableResource", yes, {u"Name", u"CalendarURL"});
    const std::string url = ".schedule://bob@127.0.0.1:" + server.Port() + "/";
    // Searches the list and does not compare it whole, since other users may be schedulable too.
    EXPECT_NE(std::find(schedulable.begin(), schedulable.end(), Record{{"CalendarURL", url}, {"Name", "bob"}}),
              schedulable.end())
        << url;
    EXPECT_NE(std::find(schedulable.begin(), schedulable.end(),
                        Record{{"CalendarURL", ".schedule://cy@127.0.0.1:" + server.Port() + "/"}, {"Name", "Cy Young"}}),
              schedulable.end());
    // His own record in full: no administrator, but one who may take other
    // organisers' invitations out of his own calendar.
    EXPECT_EQ(ByLogin(*view, "bob", {u"IsAdministrator", u"IsSuperAdministrator", u"MayRemoveForeignItems"}),
              (std::vector<Record>{{{"IsAdministrator", "false"},
                                    {"IsSuperAdministrator", "false"},
                                    {"MayRemoveForeignItems", "true"}}}));
    // None of the three refused attempts for "dee" may have left a record.
    EXPECT_TRUE(ByLogin(*view, "dee", {u"Uid"}).empty());
    // The refused second -adduser for ann must not have changed her password: "other" fails here
    // and the first one still works on the next line.
    EXPECT_THROW(view->login(u"ann", u"other"), binding::AccessDeniedException);
    view->login(u"ann", u"ann-secret");
    view.Clear();
    Disconnect();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

// The state of the participant whose calendar is url in the first event
// of login's calendar uid on server; -1 without such an event or entry.
int ParticipantState(const ServerProcess& server, const char16_t* login, const UString& uid, const UString& url) {
    // Opens a connection of its own on every call, so polling leaves the sessions of the test
    // alone. The password is the login followed by "-secret", which the users must have been added
    // with.
    twserver_test::Client client = twserver_test::Connect(server.Url());
    if (!client.view) return -1;
    client.view->login(UString(login), UString(login) + UString(u"-secret"));
    TwPropertySetUpdateList found;
    client.view->query(found, UString(u"Client.Rights.Events"), uid, TwPropertySetQuery(),
                       twserver_test::Names({u"Participants"}));
    // A calendar that the event has not reached yet gives -1, which AwaitState takes as a reason
    // to ask again.
    if (found.Count() == 0) return -1;
    const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Participants"));
    const auto* list = held != nullptr ? static_cast<const TwValueList*>(held->GetValue()) : nullptr;
    for (uint16_t i = 0; list != nullptr && i < list->Count(); ++i) {
        const auto* p = static_cast<const TwParticipant*>(list->GetObject(i));
        // The url is compared as exact text, so it must be the CalendarURL as the server reports
        // it. An entry without a ResourceUid is passed over.
        if (p != nullptr && p->ResourceUid.IsSet() && *p->ResourceUid.Get() == url) return p->State;
    }
    return -1;
}

// What server said so far, read for a moment without waiting for its end.
std::string Said(ServerProcess& server) {
    (void)server.ReadUntil("\x01", std::chrono::milliseconds(300));
    return server.Output();
}

// Polls until state reads want (deliveries take their turn on the server).
bool AwaitState(const std::function<int()>& state, int want) {
    // Up to 100 tries with 100 ms between them, so about ten seconds plus the time the calls take.
    // The check after the loop catches a change that came during the last sleep.
    for (int i = 0; i < 100; ++i) {
        if (state() == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return state() == want;
}

// The README's order turned round: both users added to a new folder before
// the server ever started. ann's invitation still reaches bob, and his
// answer reaches ann's copy.
TEST_F(AddUserTest, UsersAddedBeforeTheFirstStartInviteEachOtherAndAnswer) {
    for (const char* login : {"ann", "bob"}) {
        // ParticipantState logs in with this same password pattern.
        const ProgramRun added = AddUser({"-adduser", login}, std::string(login) + "-secret\n");
        ASSERT_EQ(added.code, 0) << added.out << added.err;
    }
    ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();
    // This client carries its own connection, so two users can be logged in side by side; the
    // fixture has room for one connection only.
    twserver_test::Client ann = twserver_test::Connect(server.Url());
    ASSERT_TRUE(ann.view);
    ann.view->login(u"ann", u"ann-secret");
    const std::vector<Record> annRecord = ByLogin(*ann.view, "ann", {u"Uid"});
    // Both values are needed: the uid names bob's calendar in queries and updates, the URL names
    // him as a participant.
    const std::vector<Record> bobRecord = ByLogin(*ann.view, "bob", {u"Uid", u"CalendarURL"});
    ASSERT_EQ(annRecord.size(), 1u);
    ASSERT_EQ(bobRecord.size(), 1u);
    const UString annUid = binding::Wide(ValueOf(annRecord[0], "Uid"));
    const UString bobUid = binding::Wide(ValueOf(bobRecord[0], "Uid"));
    const UString bobUrl = binding::Wide(ValueOf(bobRecord[0], "CalendarURL"));

    TwPropertySetUpdateList invite = test_support::TitledInsert(u"e1", u"Dentist");
    // At(0) is the single insert of e1, so the participant list travels in the same update as the
    // title.
    AppendPropertyValue(invite.At(0)->Values, UString(u"Participants"),
                        twserver_test::Attendees({bobUrl}, TwParticipantState::kNeedsAction));
    ann.view->updateContainer(UString(u"Client.Rights.Events"), annUid, invite);
    // ann wrote only to her own calendar. Finding bob's entry in his calendar shows that the
    // server delivered the invitation.
    EXPECT_TRUE(AwaitState([&] { return ParticipantState(server, u"bob", bobUid, bobUrl); },
                           TwParticipantState::kNeedsAction))
        << Said(server);

    // bob accepts in his copy: ann's copy shows it.
    twserver_test::Client bob = twserver_test::Connect(server.Url());
    ASSERT_TRUE(bob.view);
    bob.view->login(u"bob", u"bob-secret");
    TwPropertySetUpdateList answer;
    TwPropertySetUpdate* change = answer.Append();
    // bob's copy goes by the same uid as ann's event, so his answer is a change to e1 that sends
    // the participant list alone.
    change->Uid = UString(u"e1");
    change->Type = TwContainerLayer::UpdateChanged;
    AppendPropertyValue(change->Values, UString(u"Participants"), twserver_test::Attendees({bobUrl}, TwParticipantState::kAccepted));
    bob.view->updateContainer(UString(u"Client.Rights.Events"), bobUid, answer);
    // ann's copy already lists bob as kNeedsAction, so the poll has to wait for the new state and
    // not merely for an entry.
    EXPECT_TRUE(AwaitState([&] { return ParticipantState(server, u"ann", annUid, bobUrl); },
                           TwParticipantState::kAccepted))
        << Said(server);

    // Assigning empty clients releases both sessions before the server is asked to stop.
    ann = twserver_test::Client();
    bob = twserver_test::Client();
    Disconnect();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
    // Checked after the stop, when the output is complete: no delivery may have needed a second
    // attempt.
    EXPECT_EQ(server.Output().find("trying again"), std::string::npos) << server.Output();
}

}  // namespace
