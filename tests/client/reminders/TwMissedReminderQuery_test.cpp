// Reminders missed while the client was not running, found when a manager
// starts: their mails go at once, window reminders are listed in one box,
// sounds are not played; the window is (last finish, start]; the finish
// time is saved; a restart of the reminders searches nothing again.
#include "client/reminders/TwMissedReminderQuery.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/values/TwResId.h"

#include "platform/binding/service_manager.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"
#include "reminder_test_support.h"

namespace reminder_test {
namespace {

using binding::Reference;

class TwMissedReminderQueryTest : public ReminderTest {
protected:
    void SetUp() override {
        ReminderTest::SetUp();
        TwMissedReminderQuery::ForgetSearches();
        mail::RegisterMailServices();
        const auto system =
            mail::QueryMailSystem(binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        ASSERT_TRUE(system);
        const Reference<binding::XInterface> made =
            system->openFolder(u"file:///tmp/tw-missed/")->createContent(mail::kOutBoxType);
        outBox_ = Reference<mail::OutBox>(dynamic_cast<mail::OutBox*>(mail::QueryFolder(made.get()).get()));
        ASSERT_TRUE(outBox_);
        address_ = mail::PublishOutBox(outBox_, u"file:///tmp/tw-missed/");
        std::ofstream(folder_.In("tidewell.ini")) << "[Client]\nUserEMail=ann@example.org\n";
    }
    void TearDown() override {
        ReminderTest::TearDown();
        mail::WithdrawContent(address_);
        outBox_.Clear();
        mail::UnregisterMailServices();
    }
    // Starts a manager missing from from and waits for the search to end.
    void StartMissing(const tools::DateTime& from) {
        Start(from);
        EXPECT_TRUE(Settle([] { return TwMissedReminderQuery::GetLiveCount() == 0; }));
        Drain();
    }

    Reference<mail::OutBox> outBox_;
    UString address_;
};

TEST_F(TwMissedReminderQueryTest, MailsGoAndWindowRemindersAreListedInOneBox) {
    AddEvent(u"a", u"Standup", At(9, 0), {{TwReminderType::kWindow | TwReminderType::kMail, 0}});
    AddEvent(u"b", u"Call", At(9, 30), {{TwReminderType::kMail, 0}});
    AddEvent(u"c", u"Music", At(9, 40), {{TwReminderType::kSound, 0}});
    StartMissing(At(8, 0));
    EXPECT_EQ(outBox_->GetFiled().size(), 2u);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, TwMissedReminderQuery::kBoxStyle);
    const std::string header = binding::Narrow(TwResId(TwMissedReminderQuery::kHeaderText).LoadUString());
    EXPECT_EQ(boxes[0].text.rfind(header + "\n\n", 0), 0u);
    EXPECT_NE(boxes[0].text.find("Standup"), std::string::npos);
    EXPECT_EQ(boxes[0].text.find("Call"), std::string::npos);
    EXPECT_EQ(boxes[0].text.find("Music"), std::string::npos);
    EXPECT_TRUE(gui::test::TakeSoundLog().empty());
    // The finish is saved.
    ASSERT_TRUE(TwClientSession::Get().GetOptions().ScheduleFinish.IsSet());
    EXPECT_EQ(*TwClientSession::Get().GetOptions().ScheduleFinish.Get(), At(10, 0));
}

TEST_F(TwMissedReminderQueryTest, TheLastFinishIsOutAndTheStartIn) {
    AddEvent(u"early", u"At the finish", At(8, 0), {{TwReminderType::kWindow, 0}});
    AddEvent(u"start", u"At the start", At(10, 0), {{TwReminderType::kWindow, 0}});
    StartMissing(At(8, 0));
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.find("At the finish"), std::string::npos);
    EXPECT_NE(boxes[0].text.find("At the start"), std::string::npos);
    // Not raised again by the manager.
    EXPECT_TRUE(managers_.back()->GetPending().empty());
}

TEST_F(TwMissedReminderQueryTest, WithoutAFinishNothingIsSearched) {
    AddEvent(u"a", u"Standup", At(9, 0), {{TwReminderType::kWindow | TwReminderType::kMail, 0}});
    StartMissing(clock_.now);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_TRUE(outBox_->GetFiled().empty());
    EXPECT_FALSE(TwClientSession::Get().GetOptions().ScheduleFinish.IsSet());
}

TEST_F(TwMissedReminderQueryTest, TwoCalendarsGiveTwoBoxes) {
    AddCalendar(u"bob");
    AddEvent(u"a", u"Standup", At(9, 0), {{TwReminderType::kWindow, 0}});
    AddEvent(u"b", u"Planning", At(9, 30), {{TwReminderType::kWindow, 0}}, u"", u"bob");
    Start(At(8, 0));
    Start(At(8, 0), u"bob");
    EXPECT_TRUE(Settle([] { return TwMissedReminderQuery::GetLiveCount() == 0; }));
    Drain();
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    std::vector<std::string> listed;
    for (const gui::test::MessageBoxRecord& box : boxes) {
        EXPECT_EQ(box.style, TwMissedReminderQuery::kBoxStyle);
        const bool standup = box.text.find("Standup") != std::string::npos;
        const bool planning = box.text.find("Planning") != std::string::npos;
        EXPECT_NE(standup, planning) << box.text;  // each box lists its own calendar's
        listed.push_back(standup ? "Standup" : "Planning");
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Planning", "Standup"}));
}

TEST_F(TwMissedReminderQueryTest, RestartedRemindersSearchNothingAgain) {
    AddEvent(u"a", u"Standup", At(9, 0), {{TwReminderType::kWindow | TwReminderType::kMail, 0}});
    StartMissing(At(8, 0));
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
    EXPECT_EQ(outBox_->GetFiled().size(), 1u);
    // An options change restarts the reminders with the finish read before.
    managers_.clear();
    StartMissing(At(8, 0));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_EQ(outBox_->GetFiled().size(), 1u);
}

// A reminder raised while the client ran is never listed as missed at the
// next start, also when the client ended without a word (killed, crashed):
// the file then holds what it held at that moment.
TEST_F(TwMissedReminderQueryTest, AReminderRaisedWhileRunningIsNotListedAtTheNextStart) {
    AddEvent(u"a", u"Standup", At(10, 30), {{TwReminderType::kWindow, 0}});
    AddEvent(u"b", u"Review", At(11, 30), {{TwReminderType::kWindow, 0}});
    // The run before ended at nine.
    TwClientSession::Get().GetOptions().ScheduleFinish.Set(At(9, 0));
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    StartMissing(At(9, 0));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    clock_.now = At(10, 30);
    Fire(*managers_.back());
    ASSERT_EQ(gui::test::GetOpenDialogs().size(), 1u);
    const std::string file = TwClientSession::GetConfigFilePath();
    const std::string kept = folder_.In("killed.cfg");
    ASSERT_TRUE(std::filesystem::copy_file(file, kept));

    managers_.clear();
    for (const gui::Window& window : gui::test::GetOpenDialogs()) (void)gui::test::RequestClose(window);
    ASSERT_TRUE(Settle([] { return TwReminderAlarm::GetLiveCount() == 0; }));
    view_ = LocalDataViewRef();
    connection_.reset();
    TwClientSession::Release();
    std::filesystem::rename(kept, file);

    // The next run, after the review fell due.
    TwMissedReminderQuery::ForgetSearches();
    clock_.now = At(12, 0);
    connection_ = TwClientSession::Get().GetDefaultServerConnection();
    ASSERT_TRUE(connection_);
    view_ = connection_->GetDataView(false);
    ASSERT_NE(view_.object, nullptr);
    ASSERT_TRUE(TwClientSession::Get().GetOptions().ScheduleFinish.IsSet());
    StartMissing(*TwClientSession::Get().GetOptions().ScheduleFinish.Get());
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Review"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("Standup"), std::string::npos) << boxes[0].text;
}

}  // namespace
}  // namespace reminder_test
