// The participants page of ann's event form against a real twserver on
// 127.0.0.1 when the server cannot take the change: its disk full (a file
// size limit on its log), or ann's connection cut (a relay between them).
// What ann adds stays on the page while it is not stored, and is stored,
// with its invitation, once the server can.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "busy_view_remote_support.h"
#include "client/forms/FmxControl.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwParticipantBrowser.h"
#include "client/itemforms/TwParticipantListWindow.h"
#include "client/session/LocalDataView.h"
#include "core/items/TwParticipant.h"
#include "core/values/TwStructClass.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/message_box.h"
#include "remote_form_test.h"
#include "rox/binding/remote_connection.h"
#include "tests/support/paused_relay.h"
#include "tests/support/twserver_process.h"

namespace busy_view_test {
namespace {

using binding::Narrow;

constexpr const char16_t* kEvents = u"Client.Rights.Events";

class TwFormularParticipantsTest : public TwRemoteFormTest {
protected:
    static void SetUpTestSuite() {
        TwRemoteFormTest::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
    }

    void SetUp() override {
        // The server outlives a write past its file size limit: it is told
        // by the write's error, not killed by the signal.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        TwRemoteFormTest::SetUp();
        (void)std::signal(SIGXFSZ, handler);
        if (HasFatalFailure()) return;
        relay_ = std::make_unique<test_support::PausedRelay>(static_cast<uint16_t>(std::stoi(server_->Port())));
        ASSERT_FALSE(relay_->Port().empty());
    }

    void TearDown() override {
        CloseWindow();
        RunFor(50);
        (void)gui::test::TakeMessageBoxLog();
        EndClient();
        relay_.reset();
        TwBusyViewRemoteTest::TearDown();
    }

    // ann's client, straight to the server or through the relay.
    LocalDataViewRef AnnsClient(bool throughRelay) {
        return TwRemoteFormTest::AnnsClient(throughRelay ? relay_->Port() : server_->Port());
    }
    // ann's event E1, "Review", without participants.
    void AddReview() {
        twserver_test::Client ann = Wire(u"ann");
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Uid = UString(u"E1");
        change->Type = TwPropertySetUpdate::kInsert;
        AppendPropertyValue(change->Values, UString(u"Uid"), twserver_test::Text(UString(u"E1")));
        AppendPropertyValue(change->Values, UString(u"Title"), twserver_test::Text(UString(u"Review")));
        TwValueHolder time;
        InsertDateTime(time, At(kMonday, 10));
        AppendPropertyValue(change->Values, UString(u"StartDate"), time);
        InsertDateTime(time, At(kMonday, 11));
        AppendPropertyValue(change->Values, UString(u"EndDate"), time);
        ann.view->updateContainer(UString(kEvents), UString(u"a"), changes);
    }
    // E1's participants in calendar as the server holds them, "user@port",
    // or the name of one without a calendar; "-" when it has no E1.
    std::vector<std::string> Stored(const char16_t* calendar) {
        twserver_test::Client reader = Wire(calendar == UString(u"a") ? u"ann" : u"bob");
        TwPropertySetUpdateList found;
        reader.view->query(found, UString(kEvents), UString(calendar), twserver_test::ByUid(u"E1"),
                           twserver_test::Names({u"Participants"}));
        if (found.Count() == 0) return {"-"};
        return Describe(FindPropertyValueByName(found.At(0)->Values, UString(u"Participants")));
    }
    static std::vector<std::string> Describe(const TwValueHolder* held) {
        std::vector<std::string> out;
        if (held == nullptr || held->GetType() != TwStructSequenceType<TwParticipant>()) return out;
        const auto& list = *static_cast<const TwValueList*>(held->GetValue());
        for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Describe(*TwStructAt<TwParticipant>(list, i)));
        return out;
    }
    static std::string Describe(const TwParticipant& p) {
        UString host, port, user, path;
        const UString* url = p.ResourceUid.Get();
        if (url == nullptr || url->IsEmpty()) return Narrow(p.Name);
        return ParseScheduleUrl(*url, host, port, user, path) ? Narrow(user) + "@" + Narrow(port) : Narrow(*url);
    }
    static std::vector<std::string> Rows(TwParticipantBrowser& browser) {
        std::vector<std::string> out;
        const TwParticipantList& list = browser.GetParticipants();
        for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Describe(*list.At(i)));
        return out;
    }

    // ann's form on E1 on its participants page.
    TwEventFormularContent* OpenParticipants(const LocalDataViewRef& view) {
        OpenWindow(view);
        root_->closer_.onExecute = [this](const UString&) { (void)beamer_->CloseComponent(); };
        TwEventFormularContent* content = OpenEvent(u"a", u"E1");
        if (content == nullptr || !ShowParticipantsPage(*content, false)) return nullptr;
        RunFor(20);
        return content->GetParticipantsWindow() != nullptr ? content : nullptr;
    }
    // Types text into the page's name field and presses Return.
    static void Add(TwEventFormularContent& content, const std::string& text) {
        gui::ComboBox name = content.GetParticipantsWindow()->GetListWindow().GetNameField();
        gui::test::MoveFocus(name);
        name.SetText(text);
        gui::test::SendKey(name, gui::kKeyReturn);
        RunFor(20);
    }
    // Leaves the page for the field named to.
    static void LeaveFor(TwEventFormularContent& content, const char16_t* to) {
        gui::test::MoveFocus(content.FindControl(UString(to))->GetWindow(true));
        RunFor(20);
    }
    // The server's disk full: its log cannot grow past what it holds now.
    std::unique_ptr<test_support::FileSizeLimit> FullDisk() {
        const auto logged = std::filesystem::file_size(data() / "schedule.cal-wal");
        auto full = std::make_unique<test_support::FileSizeLimit>(server_->Pid(), static_cast<rlim_t>(logged));
        EXPECT_TRUE(full->IsSet());
        return full;
    }
    static bool RunUntilBack(LocalDataView& view, const std::function<bool()>& done) {
        const uint32_t before = view.GetReconnections();
        return RunUntil([&] {
            if (view.GetReconnections() == before) (void)view.ReconnectNow();
            return done();
        });
    }

    std::unique_ptr<test_support::PausedRelay> relay_;
};

// bob's calendar added on a full disk: the box says the change stays in the
// form, and so it does; the next time ann leaves a field, with room again,
// bob is stored and invited.
TEST_F(TwFormularParticipantsTest, AParticipantRefusedOnAFullDiskStaysInTheFormAndIsStoredOnceTheDiskHasRoom) {
    AddReview();
    const LocalDataViewRef view = AnnsClient(false);
    ASSERT_NE(view.object, nullptr);
    TwEventFormularContent* content = OpenParticipants(view);
    ASSERT_NE(content, nullptr);
    TwParticipantBrowser& browser = content->GetParticipantsWindow()->GetBrowser();
    const std::string bob = "bob@" + server_->Port();
    {
        const auto full = FullDisk();
        Add(*content, Narrow(UrlOf(u"bob", server_->Port())));
        ASSERT_EQ(Rows(browser), std::vector<std::string>{bob});
        LeaveFor(*content, u"Title");
        const std::vector<gui::test::MessageBoxRecord> failed = Boxes(TwFormular::kStoreFailedText);
        ASSERT_FALSE(failed.empty());
        EXPECT_NE(failed[0].text.find("could not be stored"), std::string::npos) << failed[0].text;
        RunFor(100);
        EXPECT_EQ(Rows(browser), std::vector<std::string>{bob});
        EXPECT_EQ(Stored(u"a"), std::vector<std::string>{});
    }
    ASSERT_TRUE(ShowParticipantsPage(*content, false));
    RunFor(20);
    EXPECT_EQ(Rows(browser), std::vector<std::string>{bob});
    gui::test::MoveFocus(content->GetParticipantsWindow()->GetListWindow().GetNameField());
    LeaveFor(*content, u"Location");
    EXPECT_TRUE(RunUntil([&] { return Stored(u"a") == std::vector<std::string>{bob}; }))
        << testing::PrintToString(Stored(u"a"));
    EXPECT_TRUE(RunUntil([&] { return Stored(u"b") == std::vector<std::string>{bob}; }))
        << testing::PrintToString(Stored(u"b"));
}

// ann's connection cut, she types a name and Return, and leaves the page: the
// name waits on the page unresolved. Once the server answers again it is
// looked up before it is stored: bob's calendar is stored and invited; a
// name the server does not know is stored as typed, and ann is told.
TEST_F(TwFormularParticipantsTest, ANameTypedWhileCutOffIsLookedUpOnceTheServerAnswers) {
    const std::string bob = "bob@" + server_->Port();
    const struct {
        const char* typed;
        std::string stored;
        bool told;
    } cases[] = {
        {"bob", bob, false},
        {"zed", "zed", true},
    };
    const LocalDataViewRef view = AnnsClient(true);
    ASSERT_NE(view.object, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        AddReview();
        TwEventFormularContent* content = OpenParticipants(view);
        ASSERT_NE(content, nullptr);
        TwParticipantBrowser& browser = content->GetParticipantsWindow()->GetBrowser();

        relay_->Cut();
        Add(*content, c.typed);
        ASSERT_EQ(Rows(browser), std::vector<std::string>{c.typed});
        LeaveFor(*content, u"Title");
        const std::vector<gui::test::MessageBoxRecord> failed = Boxes(TwFormular::kStoreFailedText);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_NE(failed[0].text.find("cannot be reached"), std::string::npos) << failed[0].text;
        EXPECT_EQ(Stored(u"a"), std::vector<std::string>{});

        relay_->Restore();
        now_ += 2000;
        EXPECT_TRUE(RunUntilBack(*view.object, [&] { return Stored(u"a") == std::vector<std::string>{c.stored}; }))
            << testing::PrintToString(Stored(u"a"));
        EXPECT_EQ(Rows(browser), std::vector<std::string>{c.stored});
        const std::vector<gui::test::MessageBoxRecord> told =
            c.told ? Boxes(TwParticipantBrowser::kUnknownNamesText) : std::vector<gui::test::MessageBoxRecord>{};
        if (c.told) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].text.find("\"zed\""), std::string::npos) << told[0].text;
        } else {
            EXPECT_TRUE(RunUntil([&] { return Stored(u"b") == std::vector<std::string>{bob}; }))
                << testing::PrintToString(Stored(u"b"));
        }
        CloseWindow();
        RunFor(20);
        (void)gui::test::TakeMessageBoxLog();
        twserver_test::Client ann = Wire(u"ann");
        TwPropertySetUpdateList removal;
        removal.Append()->Uid = UString(u"E1");
        removal.At(0)->Type = TwPropertySetUpdate::kRemove;
        ann.view->updateContainer(UString(kEvents), UString(u"a"), removal);
    }
}

}  // namespace
}  // namespace busy_view_test
