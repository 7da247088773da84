// What the sender of an invitation is shown of its delivery, against a real
// twserver whose peer does not answer: while the server retries, the
// connection's note for the status line says so with the reason (heard by
// the state listeners, seen by nobody else); once the server gives up, a
// posted box says so, once.
#include "client/session/TwDeliveryNotices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "client/session/TwServerStateListener.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/items/TwParticipant.h"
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

    // ann's event "Dentist" with bob, on the peer, invited.
    void Invite(TwServerConnection& ann) const { Invite(ann, {BobAtPeer()}); }
    // The same with the calendars at urls invited.
    static void Invite(TwServerConnection& ann, const std::vector<std::string>& urls) {
        const LocalDataViewRef view = ann.GetDataView(false);
        ASSERT_NE(view.object, nullptr);
        const std::shared_ptr<const TwResource> user = view.object->GetUser();
        ASSERT_TRUE(user);
        TwPropertySetUpdateList invite = test_support::TitledInsert(u"e1", u"Dentist");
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
        AppendPropertyValue(invite.At(0)->Values, UString(u"Participants"), participants);
        view.object->updateContainer(UString(u"Client.Rights.Events"), user->Uid, invite);
    }

    // Gives up after the first failure (ann is an administrator).
    static void GiveUpAtOnce(TwServerConnection& ann) {
        const LocalDataViewRef view = ann.GetDataView(false);
        ASSERT_NE(view.object, nullptr);
        ASSERT_TRUE(test_support::SetRetries(*view.object, 3600, 0));
    }

    // Looks at the deliveries, as the timer does, and runs what that posted,
    // until done holds.
    static bool LookUntil(TwServerConnection& context, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kLimit;
        for (;;) {
            context.CheckDeliveries();
            RunPosted();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Runs the events posted so far (boxes log themselves).
    static void RunPosted() {
        bool ran = false;
        if (gui::Application::PostUserEvent([&ran](uint32_t) { ran = true; }) != 0) {
            gui::Application::RunUntil([&] { return ran; });
        }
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
    std::vector<gui::test::MessageBoxRecord> boxes;
    EXPECT_TRUE(LookUntil(*ann, [&] {
        for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
        return !boxes.empty();
    })) << server_->Output();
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
    ASSERT_NO_FATAL_FAILURE(Invite(*ann, urls));
    std::vector<gui::test::MessageBoxRecord> boxes;
    EXPECT_TRUE(LookUntil(*ann, [&] {
        for (gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
        return !boxes.empty();
    })) << server_->Output();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string at = " at 127.0.0.1:" + unlisted;
    EXPECT_EQ(boxes[0].text, "The invitation \"Dentist\" could not be delivered to 50 recipients (u49" + at + ", u48" + at +
                                 ", u47" + at + " and 47 more): that server is not among PeerServers. The server "
                                 "gave up after 1 attempt(s) each.");
    ann->CheckDeliveries();
    RunPosted();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

}  // namespace
