// The reminder manager over the local calendar with a clock of the test's:
// how it arms its alarm timer, what each re-query finds (windows joined end
// to end, rows found twice raised once), which rows and snoozes it keeps
// after a firing, and what removals and resets do to the pending list.
#include "client/reminders/TwReminderManager.h"

#include <filesystem>
#include <memory>

#include "client/reminders/TwMissedReminderQuery.h"
#include "core/values/TwTypeRegistry.h"
#include "reminder_test_support.h"

namespace reminder_test {
namespace {

using TwReminderManagerTest = ReminderTest;

TEST_F(TwReminderManagerTest, ArmsTheEarliestEntryLessThanTenHoursAhead) {
    struct Case {
        const char* what;
        std::vector<tools::DateTime> pending;
        bool active;
        uint32_t timeout;
    };
    const Case cases[] = {
        {"in 90 s", {At(10, 1, 30)}, true, 90000},
        {"earliest of two", {At(10, 5), At(10, 2)}, true, 120000},
        {"passed", {At(9, 59)}, true, 0},
        {"a second short of ten hours", {At(19, 59, 59)}, true, 35999000},
        {"ten hours", {At(20, 0)}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        managers_.clear();
        clock_.now = At(9, 0);
        TwReminderManager& manager = Start();
        uint16_t n = 0;
        for (const tools::DateTime& alarm : c.pending) {
            manager.Notify(UString(std::u16string(u"row") + char16_t(u'a' + n++) + u"|"), alarm, 4);
        }
        clock_.now = At(10, 0);
        manager.ArmNext();
        EXPECT_EQ(manager.GetAlarmTimer().IsActive(), c.active);
        if (c.active) {
            EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), c.timeout);
        }
    }
}

TEST_F(TwReminderManagerTest, RowUidsAreReadFromTheirEnd) {
    struct Case {
        std::u16string row;
        const char* item;
        uint16_t index;
    };
    const Case cases[] = {
        {u"e|", "e", 0},
        {std::u16string(u"e|") + char16_t(3), "e", 3},
        {u"e", "e", TwReminderManager::kNoIndex},
        {u"a|b|", "a|b", 0},
        {std::u16string(u"a|b|") + char16_t(1), "a|b", 1},
    };
    for (const Case& c : cases) {
        UString item;
        uint16_t index = 0;
        TwReminderManager::SplitRowUid(UString(c.row), item, index);
        EXPECT_EQ(binding::Narrow(item), c.item);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(TwReminderManagerTest, ARowFoundByTwoReQueriesRaisesOnce) {
    AddEvent(u"now", u"At the start", At(10, 0), {{TwReminderType::kWindow, 0}});
    AddEvent(u"noon", u"At noon", At(12, 0), {{TwReminderType::kWindow, 0}});
    TwReminderManager& manager = Start(At(8, 0));
    // The start moment is the missed search's; the end of the window is in.
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"noon|@12:00:00"});
    EXPECT_TRUE(manager.GetAlarmTimer().IsActive());
    EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), 7200000u);
    EXPECT_EQ(manager.GetQueriedUntil(), At(12, 0));

    // A re-query at noon before the timer fired finds the row again.
    clock_.now = At(12, 0);
    Requery(manager);
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"noon|@12:00:00"});
    EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), 0u);
    Fire(manager);
    EXPECT_TRUE(manager.GetPending().empty());
    EXPECT_EQ(gui::test::GetOpenDialogs().size(), 1u);
    EXPECT_EQ(manager.GetLastFired(), At(12, 0));
}

TEST_F(TwReminderManagerTest, AnAlarmBetweenTwoLateReQueriesIsRaisedAtOnce) {
    AddEvent(u"noon", u"At noon", At(12, 0), {{TwReminderType::kWindow, 0}});
    AddEvent(u"late", u"Just after noon", At(12, 0, 2), {{TwReminderType::kWindow, 0}});
    TwReminderManager& manager = Start(At(8, 0));
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"noon|@12:00:00"});
    // Both timers run late.
    clock_.now = At(12, 0, 3);
    Fire(manager);
    EXPECT_EQ(gui::test::GetOpenDialogs().size(), 1u);
    Requery(manager);
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"late|@12:00:02"});
    EXPECT_TRUE(manager.GetAlarmTimer().IsActive());
    EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), 0u);
    Fire(manager);
    EXPECT_EQ(gui::test::GetOpenDialogs().size(), 2u);
    EXPECT_TRUE(manager.GetPending().empty());
}

TEST_F(TwReminderManagerTest, AfterAFiringOnlyLaterRowsAndNotEarlierSnoozesAreKept) {
    TwReminderManager& manager = Start();
    manager.Notify(u"gone|", At(10, 30), 4);  // no such event: raises nothing
    clock_.now = At(10, 30);
    manager.Fire();
    Drain();
    ASSERT_EQ(manager.GetLastFired(), At(10, 30));
    EXPECT_TRUE(manager.GetPending().empty());

    manager.Notify(u"row|", At(10, 30), 4);
    manager.InsertSnoozed(u"kept", At(10, 30));
    manager.InsertSnoozed(u"early", At(10, 29));
    manager.Notify(u"later|", At(10, 31), 4);
    EXPECT_EQ(Pending(manager), (std::vector<std::string>{"~kept@10:30:00", "later|@10:31:00"}));
    EXPECT_EQ(manager.GetArmed(), At(10, 30));
}

TEST_F(TwReminderManagerTest, ARemovalDeletesOneRowNeverASnooze) {
    TwReminderManager& manager = Start();
    manager.Notify(u"e|", At(11, 0), 4);
    manager.Notify(u"e|", At(11, 30), 4);
    manager.InsertSnoozed(u"e|", At(11, 15));
    manager.Notify(u"e|", At(11, 30), 32);
    EXPECT_EQ(Pending(manager), (std::vector<std::string>{"e|@11:00:00", "~e|@11:15:00"}));
    manager.Notify(u"e|", At(11, 0), 32);
    manager.Notify(u"e|", At(11, 0), 32);
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"~e|@11:15:00"});
    // The snooze is armed once the armed row went.
    EXPECT_EQ(manager.GetArmed(), At(11, 15));
    EXPECT_TRUE(manager.GetAlarmTimer().IsActive());
}

TEST_F(TwReminderManagerTest, AResetKeepsSnoozesAndReSentRowsRaiseOnce) {
    TwReminderManager& manager = Start();
    manager.Notify(u"a|", At(10, 10), 4);
    manager.InsertSnoozed(u"s", At(10, 20));
    // A row sent twice is kept once.
    manager.Notify(u"a|", At(10, 10), 4);
    EXPECT_EQ(Pending(manager), (std::vector<std::string>{"a|@10:10:00", "~s@10:20:00"}));
    manager.Notify(UString(), tools::DateTime(), 64);
    EXPECT_FALSE(manager.GetAlarmTimer().IsActive());
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"~s@10:20:00"});
    // A reconnection sends its rows again, then completes.
    manager.Notify(u"a|", At(10, 10), 4);
    manager.Notify(UString(), tools::DateTime(), 128);
    EXPECT_EQ(Pending(manager), (std::vector<std::string>{"~s@10:20:00", "a|@10:10:00"}));
    EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), 600000u);
}

// The timer comes hours late after the computer slept: what fell due
// meanwhile (pending, snoozed, or not yet queried) is listed in the one box
// of missed reminders, and what is still due is raised as ever.
TEST_F(TwReminderManagerTest, RemindersThatFellDueInASleepAreListedInOneBox) {
    TwMissedReminderQuery::ForgetSearches();
    const struct {
        const char16_t* uid;
        const char16_t* title;
        tools::DateTime start;
    } events[] = {
        {u"a", u"Half past ten", At(10, 30)}, {u"b", u"Eleven", At(11, 0)},   {u"c", u"Half past eleven", At(11, 30)},
        {u"d", u"Half past twelve", At(12, 30)}, {u"e", u"Five past one", At(13, 5)},
    };
    for (const auto& e : events) AddEvent(e.uid, e.title, e.start, {{TwReminderType::kWindow, 0}});
    TwReminderManager& manager = Start();
    manager.InsertSnoozed(u"b", At(10, 45));
    EXPECT_EQ(Pending(manager).size(), 4u);
    EXPECT_EQ(manager.GetArmed(), At(10, 30));

    clock_.now = At(13, 5);
    Fire(manager);
    EXPECT_TRUE(Settle([] { return TwMissedReminderQuery::GetLiveCount() == 0; }));
    // The late timer queries again at once: the reminder still due rings
    // alone, without waiting for the re-query timer.
    EXPECT_TRUE(Settle([] { return !gui::test::GetOpenDialogs().empty(); }));
    Drain();
    EXPECT_EQ(gui::test::GetOpenDialogs().size(), 1u);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, TwMissedReminderQuery::kBoxStyle);
    for (const char* title : {"Half past ten", "Eleven", "Half past eleven", "Half past twelve"}) {
        EXPECT_NE(boxes[0].text.find(title), std::string::npos) << title;
    }
    // The snooze of "Eleven" and its row: two lines.
    const std::string& text = boxes[0].text;
    EXPECT_NE(text.find("Eleven"), text.rfind("Eleven"));
    EXPECT_EQ(text.find("Five past one"), std::string::npos);
    EXPECT_TRUE(manager.GetPending().empty());
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// A sleep while no alarm was armed: the watch sees the wall clock run ahead
// of the awake clock, lists what fell due in one box and queries at once,
// so an alarm beyond the last window is armed on time.
TEST_F(TwReminderManagerTest, TheWatchSeesASleepListsWhatFellDueAndArmsLaterAlarmsOnTime) {
    TwMissedReminderQuery::ForgetSearches();
    // Held by the clock: it may still be read as the fixture tears down.
    const auto awake = std::make_shared<int64_t>(5000000);
    TwReminderManager::SetAwakeClock([awake] { return *awake; });
    AddEvent(u"one", u"One o'clock", At(13, 0), {{TwReminderType::kWindow, 0}});
    AddEvent(u"later", u"Twenty to three", At(14, 40), {{TwReminderType::kWindow, 0}});
    TwReminderManager& manager = Start();
    EXPECT_TRUE(manager.GetPending().empty());
    EXPECT_FALSE(manager.GetAlarmTimer().IsActive());
    EXPECT_TRUE(manager.GetWatchTimer().IsActive());

    // Awake for a minute: the clocks agree and nothing is asked again.
    clock_.now = At(10, 1);
    *awake += 60000;
    manager.WatchClocks();
    EXPECT_EQ(manager.GetQueriedUntil(), At(12, 0));

    // Asleep from 10:01 to 14:30: the awake clock stood still.
    clock_.now = At(14, 30);
    manager.WatchClocks();
    EXPECT_TRUE(Settle([&] { return manager.IsQueryComplete() && TwMissedReminderQuery::GetLiveCount() == 0; }));
    Drain();
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("One o'clock"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("Twenty to three"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"later|@14:40:00"});
    EXPECT_TRUE(manager.GetAlarmTimer().IsActive());
    EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), 600000u);
    EXPECT_EQ(manager.GetQueriedUntil(), At(16, 30));
    EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
}

TEST_F(TwReminderManagerTest, AReQueryWithoutRowsArmsTheSnoozeLeft) {
    TwReminderManager& manager = Start();
    manager.InsertSnoozed(u"s", At(10, 5));
    EXPECT_TRUE(manager.GetAlarmTimer().IsActive());
    clock_.now = At(10, 1);
    Requery(manager);
    EXPECT_TRUE(manager.GetAlarmTimer().IsActive());
    EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), 240000u);
    EXPECT_TRUE(manager.GetRequeryTimer().IsActive());
    EXPECT_EQ(manager.GetRequeryTimer().GetTimeout(), TwReminderManager::kRequeryPeriod);
}

// A local calendar that holds the shipped zones, the client in New York
// while the system's clock runs in UTC.
class TwReminderManagerZoneTest : public ReminderTest {
protected:
    void SetUp() override {
        std::filesystem::copy_file(std::string(TW_TEST_DATA_DIR) + "/../../../resources/defcal.txt",
                                   folder_.In("defcal.txt"));
        ReminderTest::SetUp();
        view_.object->setTimeZone(u"ET(America/New_York)");
    }
};

// The alarm goes off at its instant: 10:30 in New York is 15:30 UTC, half an
// hour after the clock's 15:00 UTC, however far the system's own zone is.
TEST_F(TwReminderManagerZoneTest, AnAlarmGoesOffAtItsInstantInTheCalendarsZone) {
    AddEvent(u"a", u"Call", At(10, 30), {{TwReminderType::kWindow, 0}});
    clock_.now = At(15, 0);  // UTC, and the system's local time
    TwReminderManager& manager = Start();
    EXPECT_EQ(manager.Now(), At(10, 0));
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"a|@10:30:00"});
    ASSERT_TRUE(manager.GetAlarmTimer().IsActive());
    EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), 30u * 60 * 1000);

    clock_.now = At(15, 30);
    Fire(manager);
    EXPECT_EQ(gui::test::GetOpenDialogs().size(), 1u);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// A lead is real time, and so are the wait for the alarm and the time a
// query looks ahead: a change of the calendar's clocks between now, the
// alarm and the start moves none of them.
TEST_F(TwReminderManagerZoneTest, AlarmsKeepTheirMomentAcrossAChangeOfClocks) {
    using tools::Date;
    using tools::DateTime;
    using tools::Time;
    struct Case {
        const char* what;
        const char16_t* zone;
        DateTime start;  // on the calendar's clock
        int32_t lead;
        DateTime nowUtc;
        const char* alarm;  // on the calendar's clock
        uint32_t waitMinutes;
    };
    const Case cases[] = {
        // 04:00 EDT is 08:00 UTC; clocks went forward at 07:00 UTC.
        {"lead across spring's change", u"ET(America/New_York)", DateTime(Date(20240310), Time(4, 0)), -7200,
         DateTime(Date(20240310), Time(5, 0)), "01:00:00", 60},
        // 03:30 EDT is 07:30 UTC: an hour and a half after 01:00 EST, inside
        // the two hours a query looks ahead.
        {"wait across spring's change", u"ET(America/New_York)", DateTime(Date(20250309), Time(3, 30)), 0,
         DateTime(Date(20250309), Time(6, 0)), "03:30:00", 90},
        // 02:30 EST is 07:30 UTC; clocks went back at 06:00 UTC, so 01:30
        // comes twice: the alarm is the first.
        {"lead and wait across autumn's change", u"ET(America/New_York)", DateTime(Date(20241103), Time(2, 30)),
         -7200, DateTime(Date(20241103), Time(4, 0)), "01:30:00", 90},
        {"fixed zone", u"-05(America/Bogota)", DateTime(Date(20240601), Time(4, 0)), -7200,
         DateTime(Date(20240601), Time(5, 0)), "02:00:00", 120},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        managers_.clear();
        view_.object->setTimeZone(c.zone);
        const std::u16string uid = u"e" + std::u16string(1, char16_t(u'a' + n++));
        AddEvent(uid.c_str(), u"Call", c.start, {{TwReminderType::kWindow, c.lead}});
        clock_.now = c.nowUtc;
        TwReminderManager& manager = Start();
        EXPECT_EQ(Pending(manager), std::vector<std::string>{binding::Narrow(UString(uid)) + "|@" + c.alarm});
        ASSERT_TRUE(manager.GetAlarmTimer().IsActive());
        EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), c.waitMinutes * 60 * 1000);
    }
}

}  // namespace
}  // namespace reminder_test

namespace reminder_test {
namespace {

TEST_F(TwReminderManagerTest, RegistrationMakesAManagerPerAlarmCalendar) {
    RegisterReminders();
    EXPECT_NE(FindNamedObject(u"TwShortReminderInfo"), nullptr);
    EXPECT_NE(FindNamedObject(u"TwShortEventInfo"), nullptr);
    TwOptions& options = TwClientSession::Get().GetOptions();
    TwCalendarServerPath* local = options.FindCalendarServer(UString());
    ASSERT_NE(local, nullptr);
    ASSERT_GT(local->Calendars.Count(), 0u);
    local->Calendars.At(0)->ShowAlarms = 1;
    local->Calendars.At(0)->CalendarUid = u"";
    TwClientSession::Get().UpdateServerConnections();
    connection_->StartReminders();
    EXPECT_EQ(connection_->GetReminderCount(), 1u);
    const LocalDataViewRef view = connection_->GetDataView(false);
    EXPECT_NE(TwReminderManager::FindLive(view.object, UString()), nullptr);
    UnregisterReminders();
    connection_->StartReminders();
    EXPECT_EQ(connection_->GetReminderCount(), 0u);
    EXPECT_EQ(TwReminderManager::FindLive(view.object, UString()), nullptr);
}

}  // namespace
}  // namespace reminder_test
