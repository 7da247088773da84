// What the sender of an invitation is shown of its delivery, against a real
// twserver whose peer does not answer: while the server retries, the
// connection's note for the status line says so with the reason (heard by
// the state listeners, seen by nobody else); once the server gives up, a
// posted box says so, once. One sender's many deliveries leave another's
// shown, and those past what the server lists are counted; a queue file
// damaged while the server was stopped is told to its sender.
#include "client/session/TwDeliveryNotices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "client/session/TwServerStateListener.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/items/TwParticipant.h"
#include "core/protocols/DescribeDeliveryProblem.h"
#include "core/protocols/TwSendQueue.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "rox/binding/remote_connection.h"
#include "tests/client/session/server_session_test.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/core/dataview/retry_options.h"
#include "tests/support/server_with_users.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;
using test_support::ServerProcess;

constexpr auto kLimit = std::chrono::seconds(30);

class NoteListener final : public TwServerStateListener {
public:
    void ServerStateChanged(bool) override {}
    void DeliveryNoteChanged() override { ++heard; }
    int heard = 0;
};

class TwDeliveryNoticesTest : public test_support::ServerSessionTest {
protected:
    TwDeliveryNoticesTest() : ServerSessionTest("tw_deliveries") {}

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        // The peer's port: listed, but nobody listens there.
        peer_ = test_support::FreePort();
        ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"PeerServers", "127.0.0.1:" + peer_}}));
        ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {{"ann", "-admin"}, {"bob"}}));
        ASSERT_NO_FATAL_FAILURE(StartServer());
        UseClientFolder();
    }

    std::string BobAtPeer() const { return ".schedule://bob@127.0.0.1:" + peer_ + "/"; }

    // ann's connection context, logged in.
    std::shared_ptr<TwServerConnection> Ann() {
        ConfigureServer(server_->Url(), u"ann", u"ann-secret");
        std::shared_ptr<TwServerConnection> context = ServerContext();
        const LocalDataViewRef view = context ? context->GetDataView(false) : LocalDataViewRef();
        return view.object != nullptr ? context : nullptr;
    }

    // Events with the calendars at urls (bob, on the peer, when none are
    // given) invited: uid and title each.
    TwPropertySetUpdateList Invitations(const std::vector<std::pair<std::u16string, std::u16string>>& events,
                                        std::vector<std::string> urls = {}) const {
        if (urls.empty()) urls.push_back(BobAtPeer());
        TwParticipantList list;
        for (const std::string& url : urls) {
            TwParticipant invited;
            invited.ResourceUid.Set(binding::Wide(url));
            invited.Role = TwParticipantRole::kAttendee;
            invited.UpdateCalendar = 1;
            list.Append(invited);
        }
        TwValueHolder participants;
        InsertParticipantList(participants, list);
        TwPropertySetUpdateList changes;
        for (const auto& [uid, title] : events) {
            const TwPropertySetUpdateList one = test_support::TitledInsert(uid.c_str(), title.c_str());
            TwPropertySetUpdate* change = changes.Append();
            *change = *one.At(0);
            AppendPropertyValue(change->Values, UString(u"Participants"), participants);
        }
    return changes;
    }

    // The user's events of the connection's login, as Invitations makes them.
    void Invite(TwServerConnection& context,
                const std::vector<std::pair<std::u16string, std::u16string>>& events = {{u"e1", u"Dentist"}},
                const std::vector<std::string>& urls = {}) const {
        const LocalDataViewRef view = context.GetDataView(false);
        ASSERT_NE(view.object, nullptr);
        const std::shared_ptr<const TwResource> user = view.object->GetUser();
        ASSERT_TRUE(user);
        view.object->updateContainer(UString(u"Client.Rights.Events"), user->Uid, Invitations(events, urls));
    }

    // Another connection context (after Ann), of login at the server's URL now.
    std::shared_ptr<TwServerConnection> Context(const char16_t* uid, const char16_t* login, const char16_t* password) {
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        *path = *TwClientSession::Get().GetOptions().FindCalendarServer(kServerUid);
        path->Uid = uid;
        path->ServerURL = binding::Wide(server_->Url());
        path->Login = login;
        path->Password = password;
        std::shared_ptr<TwServerConnection> context = TwClientSession::Get().GetServerConnection(*path);
        return context && context->GetDataView(false).object != nullptr ? context : nullptr;
    }

    // Gives up after the first failure (ann is an administrator).
    static void GiveUpAtOnce(TwServerConnection& ann) {
        const LocalDataViewRef view = ann.GetDataView(false);
        ASSERT_NE(view.object, nullptr);
        ASSERT_TRUE(test_support::SetRetries(*view.object, 3600, 0));
    }

    // Looks at the deliveries, as the timer does, and runs what that posted,
    // until done holds.
    static bool LookUntil(TwServerConnection& context, const std::function<bool()>& done,
                          std::chrono::seconds limit = kLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            context.CheckDeliveries();
            RunPosted();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // The boxes shown by the time a look, as LookUntil makes them, shows one.
    std::vector<gui::test::MessageBoxRecord> LookUntilABox(TwServerConnection& context) const {
        std::vector<gui::test::MessageBoxRecord> boxes;
        EXPECT_TRUE(LookUntil(context, [&] {
            for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
            return !boxes.empty();
        })) << server_->Output();
        return boxes;
    }
    // Runs the events posted so far (boxes log themselves).
    static void RunPosted() {
        bool ran = false;
        if (gui::Application::PostUserEvent([&ran](uint32_t) { ran = true; }) != 0) {
            gui::Application::RunUntil([&] { return ran; });
        }
    }

    // The server's records of the user of context (each listed once).
    static uint16_t Records(TwServerConnection& context) {
        const LocalDataViewRef view = context.GetDataView(false);
        TwPropertySetUpdateList found;
        if (view.object != nullptr) {
            view.object->query(found, UString(TwDeliveryProblems::kPath), UString(), TwPropertySetQuery(),
                               TwPropertyNameList());
        }
        return found.Count();
    }
    static bool AwaitRecords(TwServerConnection& context, uint16_t count) {
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (Records(context) != count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    // The boxes posted so far that tell of a delivery.
    static std::vector<std::string> DeliveryBoxes() {
        std::vector<std::string> texts;
        for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) {
            if (box.text.find("could not be delivered") != std::string::npos) texts.push_back(box.text);
        }
        return texts;
    }

    std::string peer_;
};

TEST_F(TwDeliveryNoticesTest, ARetriedInvitationIsNotedForItsSenderAlone) {
    const std::shared_ptr<TwServerConnection> ann = Ann();
    ASSERT_TRUE(ann);
    NoteListener listener;
    ann->AddStateListener(&listener);
    ASSERT_NO_FATAL_FAILURE(Invite(*ann));
    EXPECT_TRUE(LookUntil(*ann, [&] { return !ann->GetDeliveryNote().empty(); })) << server_->Output();
    EXPECT_EQ(ann->GetDeliveryNote(), "The invitation \"Dentist\" has not reached bob at 127.0.0.1:" + peer_ +
                                          " yet (the server could not be reached); the server tries again in 3600 s.");
    EXPECT_EQ(listener.heard, 1);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // Looked at again, nothing new is said.
    ann->CheckDeliveries();
    RunPosted();
    EXPECT_EQ(listener.heard, 1);
    ann->RemoveStateListener(&listener);

    // bob, on the same server, sees nothing of ann's.
    const binding::Reference<binding::XConnection> connection = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    ASSERT_TRUE(connection && connection->connect(binding::Wide(server_->Url()), u"", u""));
    binding::Reference<XRemoteScheduleDataView> bob;
    QueryXRemoteScheduleDataView(bob, connection->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    ASSERT_TRUE(bob);
    bob->login(u"bob", u"bob-secret");
    TwPropertySetUpdateList found;
    bob->query(found, UString(TwDeliveryProblems::kPath), UString(), TwPropertySetQuery(), TwPropertyNameList());
    EXPECT_EQ(found.Count(), 0);
    bob.Clear();
}

TEST_F(TwDeliveryNoticesTest, AnInvitationGivenUpIsShownInABoxOnce) {
    const std::shared_ptr<TwServerConnection> ann = Ann();
    ASSERT_TRUE(ann);
    ASSERT_NO_FATAL_FAILURE(GiveUpAtOnce(*ann));
    ASSERT_NO_FATAL_FAILURE(Invite(*ann));
    const std::vector<gui::test::MessageBoxRecord> boxes = LookUntilABox(*ann);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The invitation \"Dentist\" could not be delivered to bob at 127.0.0.1:" + peer_ +
                                 ": the server could not be reached. The server gave up after 1 attempt(s).");
    EXPECT_EQ(ann->GetDeliveryNote(), "");
    ann->CheckDeliveries();
    RunPosted();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// An invitation to many calendars of a server this one may not send to is
// given up for each at once: its sender sees one box that counts them and
// names a few, not a box each.
TEST_F(TwDeliveryNoticesTest, AnInvitationGivenUpForManyRecipientsIsOneBox) {
    const std::shared_ptr<TwServerConnection> ann = Ann();
    ASSERT_TRUE(ann);
    const std::string unlisted = test_support::FreePort();
    std::vector<std::string> urls;
    for (int i = 0; i < 50; ++i) urls.push_back(".schedule://u" + std::to_string(i) + "@127.0.0.1:" + unlisted + "/");
    ASSERT_NO_FATAL_FAILURE(Invite(*ann, {{u"e1", u"Dentist"}}, urls));
    const std::vector<gui::test::MessageBoxRecord> boxes = LookUntilABox(*ann);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string at = " at 127.0.0.1:" + unlisted;
    EXPECT_EQ(boxes[0].text, "The invitation \"Dentist\" could not be delivered to 50 recipients (u49" + at + ", u48" + at +
                                 ", u47" + at + " and 47 more): that server is not among PeerServers. The server "
                                 "gave up after 1 attempt(s) each.");
    ann->CheckDeliveries();
    RunPosted();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// One sender's failed deliveries never take another's away: bob's
// invitation, given up, is still told after 520 of ann's wait, and ann's
// note counts those the server does not list.
TEST_F(TwDeliveryNoticesTest, ManyWaitingInvitationsOfOneUserLeaveAnothersShownAndAreCounted) {
    const std::shared_ptr<TwServerConnection> ann = Ann();
    ASSERT_TRUE(ann);
    ASSERT_NO_FATAL_FAILURE(GiveUpAtOnce(*ann));
    const std::shared_ptr<TwServerConnection> bob = Context(u"srv-bob", u"bob", u"bob-secret");
    ASSERT_TRUE(bob);
    ASSERT_NO_FATAL_FAILURE(Invite(*bob, {{u"b1", u"Lunch"}}));
    ASSERT_TRUE(AwaitRecords(*bob, 1)) << server_->Output();

    ASSERT_TRUE(test_support::SetRetries(*ann->GetDataView(false).object, 3600, 5));
    constexpr size_t kMany = TwDeliveryProblems::kMaxRecordsPerSender + 8;
    std::vector<std::pair<std::u16string, std::u16string>> many;
    for (size_t i = 0; i < kMany; ++i) {
        many.emplace_back(u"m" + std::u16string(binding::Wide(std::to_string(i)).View()), u"Review");
    }
    ASSERT_NO_FATAL_FAILURE(Invite(*ann, many));
    const std::string note = "The invitation \"Review\" has not reached bob at 127.0.0.1:" + peer_ +
                             " yet (the server could not be reached); the server tries again in 3600 s. (511 more "
                             "not delivered yet) 8 more failed deliveries are not listed: the server lists the "
                             "latest 512 of each sender.";
    EXPECT_TRUE(LookUntil(*ann, [&] { return ann->GetDeliveryNote() == note; }, std::chrono::seconds(180)))
        << ann->GetDeliveryNote();

    // A client that looks now still tells bob of his.
    (void)DeliveryBoxes();
    TwDeliveryNotices notices;
    ASSERT_TRUE(notices.Check(*bob->GetDataView(false).object));
    RunPosted();
    const std::vector<std::string> boxes = DeliveryBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "The invitation \"Lunch\" could not be delivered to bob at 127.0.0.1:" + peer_ +
                                ": the server could not be reached. The server gave up after 1 attempt(s).");
}

// Queue files damaged while the server was stopped (cut, a bit flipped in a
// value, emptied, overwritten): each one whose head and organiser can still
// be read is told to its sender as given up at the next start, the others
// only in the log; all four are set aside.
TEST_F(TwDeliveryNoticesTest, ADamagedQueuedInvitationIsToldToItsSender) {
    const std::shared_ptr<TwServerConnection> ann = Ann();
    ASSERT_TRUE(ann);
    ASSERT_NO_FATAL_FAILURE(
        Invite(*ann, {{u"e1", u"Cut"}, {u"e2", u"Flipped"}, {u"e3", u"Emptied"}, {u"e4", u"Overwritten"}}));
    // Each has failed once, and its file says so.
    ASSERT_TRUE(AwaitRecords(*ann, 4)) << server_->Output();
    const std::string port = server_->Port();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();

    const fs::path queue = data() / TwSendQueue::kFolderName;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(queue)) {
        if (entry.path().extension() == ".msg") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());  // in the order posted
    ASSERT_EQ(files.size(), 4u);
    const auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<std::string> damaged;
    for (const fs::path& file : files) damaged.push_back(read(file));
    // Cut in its last value.
    damaged[0].resize(damaged[0].size() - 3);
    // The top bit of the length of the last value's name flipped.
    {
        TwCoreSendMessage whole;
        std::string why;
        ASSERT_TRUE(TwSendQueue::Parse(damaged[1], whole, why)) << why;
        ASSERT_GT(whole.Values->Length(), 0u);
        const std::string name =
            binding::Narrow(whole.Values->Element<binding::PropertyValue>(whole.Values->Length() - 1).name);
        const std::string prefix = {static_cast<char>(name.size()), '\0'};
        const size_t at = damaged[1].rfind(prefix + name);
        ASSERT_NE(at, std::string::npos);
        damaged[1][at + 1] = static_cast<char>(damaged[1][at + 1] ^ 0x80);
    }
    damaged[2].clear();
    std::mt19937 random(4711);
    damaged[3].assign(300, '\0');
    for (char& c : damaged[3]) c = static_cast<char>(random());
    for (size_t i = 0; i < files.size(); ++i) {
        std::ofstream(files[i], std::ios::binary | std::ios::trunc) << damaged[i];
        // What the server finds: refused whole, and the first two still name
        // their organiser.
        TwCoreSendMessage message;
        std::string why;
        EXPECT_FALSE(TwSendQueue::Parse(damaged[i], message, why)) << i;
        const bool named = TwSendQueue::ParseDamaged(damaged[i], message) &&
                           !DescribeDeliveryProblem(*message.Values, message.Container, message.Method, message.Uid,
                                                    message.Url)
                                .SenderUrl.IsEmpty();
        EXPECT_EQ(named, i < 2) << i;
    }

    server_ = std::make_unique<ServerProcess>(config(), data(), port);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    const std::string to = " to " + BobAtPeer() + " cannot be read and is set aside: the queue file ";
    for (const char* uid : {"e1", "e2"}) {
        EXPECT_TRUE(server_->ReadUntil(std::string("a queued notification about ") + uid + " from .schedule://ann@",
                                       kLimit))
            << server_->Output();
    }
    EXPECT_TRUE(server_->ReadUntilCount(to, 2, kLimit)) << server_->Output();
    EXPECT_TRUE(server_->ReadUntilCount("a queued notification cannot be read and is set aside: the queue file ", 2,
                                        kLimit))
        << server_->Output();

    // A client that looks now is told of the two it can be told of.
    (void)DeliveryBoxes();
    TwDeliveryNotices notices;
    ASSERT_TRUE(notices.Check(*ann->GetDataView(false).object));
    RunPosted();
    // What one look finds given up comes in one box, a paragraph each.
    std::set<std::string> told;
    for (const std::string& box : DeliveryBoxes()) {
        for (size_t at = 0; at <= box.size();) {
            const size_t end = std::min(box.find("\n\n", at), box.size());
            told.insert(box.substr(at, end - at));
            at = end + 2;
        }
    }
    const std::string why = ": its queued copy on the server was damaged and set aside. The server gave up after 1 "
                            "attempt(s).";
    EXPECT_EQ(told, (std::set<std::string>{
                        "The invitation \"Cut\" could not be delivered to bob at 127.0.0.1:" + peer_ + why,
                        "The invitation \"Flipped\" could not be delivered to bob at 127.0.0.1:" + peer_ + why}));
    size_t setAside = 0;
    for (const auto& entry : fs::directory_iterator(queue / TwSendQueue::kFailedFolder)) {
        setAside += entry.path().extension() == ".msg" ? 1 : 0;
    }
    EXPECT_EQ(setAside, 4u);
}

}  // namespace
