// The event form's recurrence and reminder pages: the start's defaults, a
// rule read from and stored into the page, the weekday and end-date
// handlers, the reminders shown and stored, the desktop-shortcut question,
// and what a store leaves alone while a page shows what was loaded.
#include "client/itemforms/TwEventFormularContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxHTabControl.h"
#include "client/forms/FmxRadioButtonControl.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "core/dataview/OccurrenceId.h"
#include "core/items/TwEvent.h"
#include "core/remote/TwResourceCodeTable.h"
#include "itemforms_test_support.h"
#include "platform/gui/check_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/date_field.h"
#include "platform/gui/list_box.h"
#include "platform/gui/numeric_field.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/radio_button.h"
#include "platform/tools/resource_body.h"

namespace itemforms_test {
namespace {

using tools::Date;

// The days go in at the end one by one, so the rule keeps the order given, and 1 is Monday up to 7
// for Sunday. Without an end, EndDate stays unset, which is how a rule that goes on for good looks
// in these cases.
TwRecurrency Weekly(std::vector<uint16_t> days, std::optional<Date> end = std::nullopt) {
    TwRecurrency rule;
    rule.Type = 2;
    for (uint16_t& day : days) (void)rule.WeekDays.Insert(rule.WeekDays.Count(), &day);
    if (end) rule.EndDate.Set(*end);
    return rule;
}

// The offset is in seconds and counted from the event's start, negative before it: 10 minutes
// before is -600. As the cases below show, the page's window switch goes with type 1, sound with 3
// and e-mail with 4.
TwReminder Reminder(uint16_t type, int32_t offset, const char16_t* action = u"") {
    TwReminder reminder;
    reminder.Type = type;
    reminder.Offset = TwDuration(offset);
    reminder.Action = UString(action);
    return reminder;
}

// Each case opens an event with Open, which points content_ at the form's content, then edits
// controls as a user would and calls StorePages. Results are read from Item(), from the updates
// recorded as sent, or from the dialog log. The helpers rely on content_, so a case must stop when
// Open returns null, hence the ASSERT_NE around each call.
class TwEventFormularContentTest : public ItemFormTest {
protected:
    void SetUp() override {
        ItemFormTest::SetUp();
        TwApplicationDispatcher::Delete();  // as a new run: the shortcut question not yet asked
        // The session installs the texts of the choices; its options stay
        // the product's defaults (the shortcut question on).
        (void)TwClientSession::Get();
        // The path table is shared by the whole process, so the desktop is moved below the test's
        // home for the case and the former path is kept for TearDown.
        gui::PathSettingsTable& paths = gui::PathSettingsTable::Get();
        savedDesktop_ = paths.GetPath(gui::kPathDesktop);
        paths.SetPath(gui::kPathDesktop, home_ + "/Desktop");
    }
    void TearDown() override {
        // Closing the form can still store what was edited in it, so this has to come before the
        // session is released.
        if (beamer_ != nullptr) beamer_->CloseComponent();
        TwClientSession::Release();
        TwApplicationDispatcher::Delete();
        // The saved value is handed back as the optional it was read as, so a path that was not
        // set before is passed on as unset too.
        gui::PathSettingsTable::Get().SetPath(gui::kPathDesktop, savedDesktop_);
        ItemFormTest::TearDown();
    }

public:  // the cases' edits and checks use them
    // An event of alice's from start at 10:00 to 11:00, opened in the beamer.
    TwEventFormularContent* Open(Date start, const std::vector<TwRecurrency>& rules = {},
                                 const std::vector<TwReminder>& reminders = {}) {
        // Each a new item: the form shows it in the same content.
        const std::u16string uid = u"ev" + std::u16string(1, static_cast<char16_t>(u'a' + opened_++));
        // The uid ends in a letter counted up by opened_: "eva", "evb" and so on. The case with
        // the most opens makes fifteen and so reaches "evo"; more than 26 in one case would run
        // past the letter z.
        TwEvent event;
        event.Uid = UString(uid);
        event.Title = UString(u"Meeting");
        event.TimeZoneUid = UString(u"UTC");
        event.StartDate = tools::DateTime(start, tools::Time(10, 0));
        event.EndDate = tools::DateTime(start, tools::Time(11, 0));
        event.Owner.ResourceUid.Set(AliceUrl());
        for (const TwRecurrency& rule : rules) (void)event.Recurrencies.Append(rule);
        for (const TwReminder& reminder : reminders) (void)event.Reminders.Append(reminder);
        // The event has to be in the view before the form is opened, since the form finds it by
        // the uid in its address.
        Insert(*viewA_, u"a", event);
        OpenInBeamer(FormUrl(u"event_norecur", uid.c_str()));
        const UString key(uid);
        // The form loads while the loop runs, and after an earlier Open it may still show the
        // previous event. Waiting for any loaded item would therefore end too soon; the uid has to
        // match the new one.
        const bool shown = RunUntil([this, &key] {
            const auto* loaded = Form() != nullptr ? dynamic_cast<const TwEvent*>(Form()->GetLoadedItem()) : nullptr;
            return loaded != nullptr && loaded->Uid == key;
        });
        content_ = shown ? dynamic_cast<TwEventFormularContent*>(Form()->GetContent()) : nullptr;
        // The form's loaded item and the content's item are asked for separately. Should the
        // content still hold another event, the edits would go to the wrong one, so the case gets
        // null and stops at its assertion.
        if (content_ != nullptr && Narrow(Item().Uid) != Narrow(key)) content_ = nullptr;
        return content_;
    }
    // Needs content_ set and showing an event; the cast is dereferenced without a check. What
    // StorePages writes is seen here at once, before anything is sent.
    TwEvent& Item() { return *dynamic_cast<TwEvent*>(content_->GetItem()); }
    // Looks through the whole content, so it suits names that occur once, such as the reminder
    // page's; names shared by several recurrence pages go through In.
    FmxControl* Control(const char16_t* name) { return content_->FindControl(UString(name)); }
    FmxHTabControl* Choice() { return dynamic_cast<FmxHTabControl*>(Control(TwEventFormularContent::kRecurChoice)); }
    // A control inside the group of a recurrence page.
    FmxControl* In(const char16_t* group, const char16_t* name) {
        // The search stays inside one group because pages share control names: "!RecurEnd" exists
        // on the daily, weekly and yearly page, among others, and a search by name alone could
        // find the wrong page's field.
        FmxControl* g = Choice()->FindChild(UString(group));
        return g != nullptr ? g->FindChild(UString(name)) : nullptr;
    }
    // A control that was not found gives an empty window instead of a null dereference, so the
    // failure shows up in the check that uses the window.
    gui::Window Window(FmxControl* control) { return control != nullptr ? control->GetWindow(true) : gui::Window(); }
    // As the user: picks a recurrence page.
    void Pick(uint16_t page) { Choice()->GetRadioButton(page)->PeekWindow().Click(); }
    // SetByName answers with an empty string when it worked, so any other text is printed as the
    // failure, together with the control's name.
    void Set(const char* name, const char* value) { EXPECT_EQ(gui::test::SetByName(content_->GetWindow(), name, value), "") << name; }
    // Types into one given control, for fields that are reached through In rather than by name
    // alone.
    void Enter(FmxControl* control, const char* text) { EXPECT_TRUE(gui::Field::From(Window(control)).Enter(text)); }
    // A control that is not found reads as unchecked rather than crashing the case.
    bool Checked(FmxControl* control) { return control != nullptr && control->IsChecked(); }
    // Reads the code behind the shown choice, not its text. The variable begins at 0 and the
    // extraction's result is dropped, so 0 can also mean that no code was read.
    uint16_t Code(FmxControl* control) {
        uint16_t code = 0;
        (void)ExtractUInt16(control->GetValue(*content_), code);
        return code;
    }
    int32_t Number(FmxControl* control) { return gui::NumericField::From(Window(control)).GetValue(); }
    // The pages into the item; then what differs goes to the server.
    void Store() {
        // Both steps are needed when a case looks at what was sent. Cases that look at Item()
        // alone call StorePages by itself.
        content_->StorePages();
        EXPECT_TRUE(Form()->StoreItemOrTell());
    }
    // Collects the property names of all recorded updates, in order and with repeats, so a case
    // can count how often a property was sent. Clear recording_->sent first to leave out what
    // earlier steps sent.
    std::vector<std::string> SentNames() {
        std::vector<std::string> names;
        for (const auto& update : recording_->sent) {
            for (uint16_t i = 0; i < update.Values.Count(); ++i) names.push_back(Narrow(update.Values.At(i)->PropertyName));
        }
        return names;
    }
    // Keeps the order in the rule and does not sort, so comparing the result also checks the order
    // in which the days were stored.
    std::vector<uint16_t> Days(const TwRecurrency& rule) {
        std::vector<uint16_t> days;
        for (uint16_t i = 0; i < rule.WeekDays.Count(); ++i) days.push_back(*static_cast<const uint16_t*>(rule.WeekDays.GetObject(i)));
        return days;
    }
    // Gives type and offset in seconds in the item's order. The action is left out; cases that
    // care about the sound or address read it from the item.
    std::vector<std::pair<uint16_t, int32_t>> Reminders() {
        std::vector<std::pair<uint16_t, int32_t>> out;
        for (uint16_t i = 0; i < Item().Reminders.Count(); ++i) {
            out.emplace_back(Item().Reminders.At(i)->Type, Item().Reminders.At(i)->Offset.GetSeconds());
        }
        return out;
    }

    // Set by Open and not owned here: it belongs to the form and must not be used once the beamer
    // has been closed.
    TwEventFormularContent* content_ = nullptr;
    int opened_ = 0;
    std::optional<std::string> savedDesktop_;
};

// Checks the values the recurrence pages are preset with before anybody picks one. Week code 5
// means the last such weekday of the month, 4 the fourth. For 25 January a week later would be the
// 32nd, so it is the last; for 22 January a week later is the 29th, so it stays the fourth.
TEST_F(TwEventFormularContentTest, ANewRuleStartsFromTheEventsStart) {
    const struct {
        Date start;
        uint16_t week;
        int32_t day;
        const char16_t* box;
    } cases[] = {
        {Date(2024, 1, 30), 5, 30, u"!Day2"},  // Tuesday
        {Date(2024, 1, 25), 5, 25, u"!Day4"},  // Thursday, the last of the month
        {Date(2024, 1, 22), 4, 22, u"!Day1"},  // Monday, another on the 29th
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.GetDate());
        ASSERT_NE(Open(c.start), nullptr);
        // 30 January is both the fifth and the last Tuesday. The preset prefers "last" (5) over
        // "fifth", which has the code 10, so that the rule also finds a day in months with four
        // Tuesdays.
        EXPECT_EQ(Code(In(u"!Monthly", u"!WeekNumbers:Monthly")), c.week);
        EXPECT_EQ(Code(In(u"!Yearly", u"!WeekNumbers:Yearly")), c.week);
        EXPECT_EQ(Code(In(u"!Yearly", u"!MonthsByDate:Yearly")), 1);
        EXPECT_EQ(Number(In(u"!Monthly", u"!Day:Monthly")), c.day);
        // Goes through all seven boxes, so the case fails as well when a day other than the
        // start's is checked, for instance one left over from the event opened before.
        for (uint16_t d = 1; d <= 7; ++d) {
            const std::u16string name = u"!Day" + std::u16string(1, static_cast<char16_t>(u'0' + d));
            EXPECT_EQ(Checked(In(u"!Weekly", name.c_str())), name == c.box) << d;
        }
        // The presets must not turn the event into a repeating one: page 0, no recurrence, stays
        // chosen.
        EXPECT_EQ(Choice()->GetCurrentPage(), 0);
        // The end fields' calendars open on the start's month.
        EXPECT_EQ(gui::DateField::From(Window(In(u"!Yearly", u"!RecurEnd"))).GetReferenceDate(), c.start);
    }
}

// Each case opens an event on Tuesday 2 January 2024 with the stored rules, edits the page and
// looks at the item's list after StorePages. The page shows the first rule alone, so the cases
// settle what an edit keeps of that rule, what it replaces and what happens to the rules behind
// it.
TEST_F(TwEventFormularContentTest, AnEditedPageIsStoredAsTheFirstRule) {
    const Date tuesday(2024, 1, 2);
    TwRecurrency everyTwoYears;
    // 2 January in every second year: type 4 is the yearly rule by date, and the frequency of 2 is
    // what the edits below must keep or drop.
    everyTwoYears.Type = 4;
    everyTwoYears.Frequency = 2;
    everyTwoYears.DayOfMonth = 2;
    everyTwoYears.Month = 1;
    // The Sunday on or after 8 March, as a calendar file brings it.
    TwRecurrency onOrAfter;
    // Type 21 counts from a date instead of a week number: in 2024, 8 March is a Friday, so the
    // rule falls on Sunday 10 March. The yearly page can show its day and month.
    onOrAfter.Type = 21;
    onOrAfter.ByWeekDay = 1;
    onOrAfter.WeekDay = 7;
    onOrAfter.DayOfMonth = 8;
    onOrAfter.Month = 3;
    // The edit and check functions capture nothing and get the fixture as their argument, so the
    // table can be built once and run on a newly opened event each time.
    const struct {
        const char* what;
        std::vector<TwRecurrency> stored;
        std::function<void(TwEventFormularContentTest&)> edit;
        std::function<void(TwEventFormularContentTest&, const TwRecurrencyList&)> check;
    } cases[] = {
        {"weekly days in any order", {},
         [](TwEventFormularContentTest& t) {
             // Page numbers match the rule types here: 1 daily, 2 weekly, 3 monthly, 4 yearly, and
             // 0 is no recurrence.
             t.Pick(2);
             for (const char* day : {"!Day5", "!Day1", "!Day3"}) t.Set(day, "1");
             // Tuesday is preset from the start and has to go last. If it were switched off before
             // another day is on, it would be the only one left and the page would refuse.
             t.Set("!Day2", "0");
         },
         [](TwEventFormularContentTest& t, const TwRecurrencyList& list) {
             ASSERT_EQ(list.Count(), 1);
             EXPECT_EQ(list.At(0)->Type, 2);
             // Clicked as 5, 1, 3 but stored ascending, so the order of clicking does not show in
             // the rule.
             EXPECT_EQ(t.Days(*list.At(0)), (std::vector<uint16_t>{1, 3, 5}));
         }},
        {"every work day", {},
         [](TwEventFormularContentTest& t) {
             t.Pick(1);
             // The 4 is typed on purpose before the other choice is made: it belongs to "every n
             // days" and must not end up in the work day rule, whose frequency is expected to be
             // 1.
             t.Enter(t.In(u"!Daily", u"!Freq:Daily"), "4");
             t.Window(t.In(u"!Daily", u"!WorkDayChoice")).Click();
         },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) {
             ASSERT_EQ(list.Count(), 1);
             EXPECT_EQ(list.At(0)->Type, 1);
             EXPECT_EQ(list.At(0)->Frequency, 1);
             EXPECT_TRUE(list.At(0)->OnlyWeekDays);
         }},
        {"yearly by weekday", {},
         [](TwEventFormularContentTest& t) {
             t.Pick(4);
             // Nothing but the radio button is touched, so position, weekday and month have to
             // come from the start: 2 January 2024 is the first Tuesday of January, giving 1, 2
             // and 1.
             t.Window(t.In(u"!Yearly", u"!WeekYearly")).Click();
         },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) {
             ASSERT_EQ(list.Count(), 1);
             EXPECT_EQ(list.At(0)->Type, 4);
             EXPECT_EQ(list.At(0)->Frequency, 1);
             EXPECT_TRUE(list.At(0)->ByWeekDay);
             EXPECT_EQ(list.At(0)->WeekNumber, 1);  // the start's defaults
             EXPECT_EQ(list.At(0)->WeekDay, 2);
             EXPECT_EQ(list.At(0)->Month, 1);
         }},
        {"no recurrence", {Weekly({2})},
         [](TwEventFormularContentTest& t) { t.Pick(0); },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) { EXPECT_EQ(list.Count(), 0); }},
        {"three rules, the first edited", {Weekly({2}), Weekly({3}), Weekly({4})},
         [](TwEventFormularContentTest& t) { t.Enter(t.In(u"!Weekly", u"!Freq"), "3"); },
         [](TwEventFormularContentTest& t, const TwRecurrencyList& list) {
             // The two the page does not show stay, after it.
             ASSERT_EQ(list.Count(), 3);
             EXPECT_EQ(list.At(0)->Frequency, 3);
             EXPECT_EQ(t.Days(*list.At(0)), std::vector<uint16_t>{2});
             EXPECT_EQ(t.Days(*list.At(1)), std::vector<uint16_t>{3});
             EXPECT_EQ(t.Days(*list.At(2)), std::vector<uint16_t>{4});
             // Weekly sets no frequency, so 1 is the rule's own default; the 3 typed for the first
             // rule must not spread to the others.
             EXPECT_EQ(list.At(1)->Frequency, 1);
         }},
        {"three rules, no recurrence", {Weekly({2}), Weekly({3}), Weekly({4})},
         [](TwEventFormularContentTest& t) { t.Pick(0); },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) { EXPECT_EQ(list.Count(), 0); }},
        {"every 2 years, the day edited", {everyTwoYears},
         [](TwEventFormularContentTest& t) { t.Enter(t.In(u"!Yearly", u"!Day:Yearly"), "3"); },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) {
             ASSERT_EQ(list.Count(), 1);
             EXPECT_EQ(list.At(0)->Type, 4);
             // The 2 was not touched by the edit and survives, because the rule stays on the page
             // it was loaded into. The next case shows that it does not move along to another
             // page.
             EXPECT_EQ(list.At(0)->Frequency, 2);
             EXPECT_EQ(list.At(0)->DayOfMonth, 3);
             EXPECT_EQ(list.At(0)->Month, 1);
         }},
        {"every 2 years, made monthly", {everyTwoYears},
         [](TwEventFormularContentTest& t) { t.Pick(3); },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) {
             ASSERT_EQ(list.Count(), 1);
             EXPECT_EQ(list.At(0)->Type, 3);
             EXPECT_EQ(list.At(0)->Frequency, 1);  // what the monthly page shows
         }},
        {"on or after a date, the day edited", {onOrAfter},
         [](TwEventFormularContentTest& t) { t.Enter(t.In(u"!Yearly", u"!Day:Yearly"), "15"); },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) {
             ASSERT_EQ(list.Count(), 1);
             // Editing the day must not turn the rule into a plain yearly one: it stays "on or
             // after", now from 15 March, which in 2024 gives Sunday 17 March.
             EXPECT_EQ(list.At(0)->Type, 21);
             EXPECT_TRUE(list.At(0)->ByWeekDay);
             EXPECT_EQ(list.At(0)->WeekDay, 7);
             EXPECT_EQ(list.At(0)->DayOfMonth, 15);
             EXPECT_EQ(list.At(0)->Month, 3);
         }},
        {"on or after a date, made a weekday of the month", {onOrAfter},
         [](TwEventFormularContentTest& t) { t.Window(t.In(u"!Yearly", u"!WeekYearly")).Click(); },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) {
             ASSERT_EQ(list.Count(), 1);
             // Choosing the weekday of the month leaves the "on or after" form for the plain
             // yearly type, and so the position and weekday start from the event's start again
             // instead of the old Sunday.
             EXPECT_EQ(list.At(0)->Type, 4);
             EXPECT_TRUE(list.At(0)->ByWeekDay);
             EXPECT_EQ(list.At(0)->WeekNumber, 1);  // the start's defaults
             EXPECT_EQ(list.At(0)->WeekDay, 2);
         }},
        {"an end without occurrences is dropped", {Weekly({1}, Date(2024, 1, 8))},
         [](TwEventFormularContentTest& t) {
             t.Pick(3);
             t.Enter(t.In(u"!Monthly", u"!Day:Monthly"), "30");
         },
         [](TwEventFormularContentTest&, const TwRecurrencyList& list) {
             ASSERT_EQ(list.Count(), 1);
             EXPECT_EQ(list.At(0)->Type, 3);
             EXPECT_EQ(list.At(0)->DayOfMonth, 30);
             // The weekly rule ended on 8 January, its first Monday after the start. Made monthly
             // on the 30th, it first occurs on 30 January, after that end, so keeping the end
             // would leave a rule with no occurrence at all.
             EXPECT_FALSE(list.At(0)->EndDate.IsSet());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Open(tuesday, c.stored), nullptr);
        c.edit(*this);
        // The pages go into the item without being sent, which is enough here, as the checks read
        // the item.
        content_->StorePages();
        c.check(*this, Item().Recurrencies);
    }
}

// Two rules of the weekly page: at least one weekday stays checked, and an end before the first
// occurrence is emptied. Each refusal is one beep, so the beep count tells a refused entry from
// one that merely left the field empty.
TEST_F(TwEventFormularContentTest, OneWeekdayStaysSetAndAnEndWithoutOccurrencesIsRefused) {
    ASSERT_NE(Open(Date(2024, 1, 2), {Weekly({1})}), nullptr);
    ASSERT_EQ(Choice()->GetCurrentPage(), 2);
    uint32_t beeps = gui::test::GetBeepCount();
    Set("!Day1", "0");
    // Monday was the only day on, so switching it off is taken back with a beep. With Wednesday on
    // as well, the same click below goes through silently.
    EXPECT_TRUE(Checked(In(u"!Weekly", u"!Day1")));
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    Set("!Day3", "1");
    Set("!Day1", "0");
    EXPECT_FALSE(Checked(In(u"!Weekly", u"!Day1")));
    EXPECT_TRUE(Checked(In(u"!Weekly", u"!Day3")));
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    // Back to Monday alone, because the end dates below are worked out for it. Monday goes on
    // first; the other way round, switching off Wednesday would be refused.
    Set("!Day1", "1");
    Set("!Day3", "0");

    gui::DateField end = gui::DateField::From(Window(In(u"!Weekly", u"!RecurEnd")));
    // The event starts on Tuesday 2 January 2024, so the first Monday it can occur on is 8
    // January. Any end up to the 7th leaves no occurrence; the 8th itself is accepted. An empty
    // entry is no error and must not beep.
    const struct {
        const char* entry;
        uint32_t shown;  // 0: emptied
        bool beeped;
    } cases[] = {
        {"20240107", 0, true},         // the Sunday before the first Monday
        {"20240101", 0, true},         // before the start
        {"20240108", 20240108, false},  // the first Monday
        {"", 0, false},                // no end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        beeps = gui::test::GetBeepCount();
        (void)end.Enter(c.entry);
        // An emptied field gives a date of 0, which lets one column hold both outcomes.
        EXPECT_EQ(end.GetDate().GetDate(), c.shown);
        EXPECT_EQ(gui::test::GetBeepCount(), beeps + (c.beeped ? 1 : 0));
    }
    // A day picked from the calendar is checked as well.
    end.DropDown();
    (void)end.PickDate(Date(2024, 1, 7));
    EXPECT_TRUE(end.IsEmpty());
    // Asked directly, the check accepts 15 January while the Monday rule is shown. After the
    // switch to page 0 the same date is refused, because there is no rule it could end.
    EXPECT_TRUE(content_->CheckRecurrenceEnd(Date(2024, 1, 15)));
    Pick(0);
    EXPECT_FALSE(content_->CheckRecurrenceEnd(Date(2024, 1, 15)));  // no rule shown
}

// The page has one set of switches for each kind, so of two window reminders the later one in the
// list is shown: -900 seconds as 15 minutes, not -600 as 10.
TEST_F(TwEventFormularContentTest, TheLastReminderOfEachKindIsShownAtTheNearestDistance) {
    ASSERT_NE(Open(Date(2024, 1, 2), {}, {Reminder(1, -600), Reminder(1, -900), Reminder(4, 900, u"me@example.org")}),
              nullptr);
    EXPECT_TRUE(Checked(Control(u"!ShowDialog")));
    EXPECT_EQ(Code(Control(u"!ReminderDistance:Dialog")), 15);
    EXPECT_TRUE(Checked(Control(u"!SendEMail")));
    // This reminder is 15 minutes after the start, but the page shows the bare distance. The sign
    // is therefore kept in the item until the distance is changed.
    EXPECT_EQ(Number(Control(u"!ReminderDistance:EMail")), 15);
    EXPECT_TRUE(Checked(Control(u"!UseAddress")));
    EXPECT_EQ(Window(Control(u"!EMailAddress")).GetText(), "me@example.org");

    content_->StorePages();  // unchanged: all three stay
    // Storing a page nobody edited must leave the list as it is, also the earlier window reminder
    // that the page does not show.
    EXPECT_EQ(Reminders(), (std::vector<std::pair<uint16_t, int32_t>>{{1, -600}, {1, -900}, {4, 900}}));
    Set("!PlaySound", "1");
    content_->StorePages();  // edited: one of each, the e-mail first, the distances kept
    // Now the page is written out: the hidden -600 goes, and the window reminder with sound
    // becomes a single one of type 3 instead of two. The untouched distances keep their exact
    // offsets, including the mail's +900.
    EXPECT_EQ(Reminders(), (std::vector<std::pair<uint16_t, int32_t>>{{4, 900}, {3, -900}}));
    EXPECT_EQ(Narrow(Item().Reminders.At(0)->Action), "me@example.org");
    Set("!ReminderDistance:EMail", "30");
    Set("!ReminderDistance:Dialog", "1 hour");
    content_->StorePages();
    // A changed distance is stored as time before the start: 30 minutes gives -1800, also for the
    // mail that was after the start, and 1 hour gives -3600.
    EXPECT_EQ(Reminders(), (std::vector<std::pair<uint16_t, int32_t>>{{4, -1800}, {3, -3600}}));
    Set("!ShowDialog", "0");
    Set("!SendEMail", "0");
    content_->StorePages();
    EXPECT_TRUE(Item().Reminders.Count() == 0);
}

// The distance list holds fixed codes in minutes, but an offset from elsewhere can lie between
// them. Showing the nearest one must not by itself change the stored offset.
TEST_F(TwEventFormularContentTest, AnOffsetBetweenCodesIsShownNearestAndKeptUntilItsDistanceChanges) {
    ASSERT_NE(Open(Date(2024, 1, 2), {}, {Reminder(1, -420)}), nullptr);
    // 420 seconds are 7 minutes: 2 away from the code 5 and 3 away from 10, so 5 is shown.
    EXPECT_EQ(Code(Control(u"!ReminderDistance:Dialog")), 5);
    Set("!SendEMail", "1");
    content_->StorePages();
    // The edit was the mail switch, so the window reminder keeps its -420 rather than the shown 5
    // minutes, -300. The new mail reminder takes its own distance, still at 0.
    EXPECT_EQ(Reminders(), (std::vector<std::pair<uint16_t, int32_t>>{{4, 0}, {1, -420}}));

    // Tables of their own: the nearest code, the first of equal distances.
    const auto table = [](std::vector<uint16_t> codes) {
        tools::ResourceBodyWriter out;
        out.Put16(1 | 2 | 4 | 8);
        out.PutString("ReminderDistance");
        out.PutString("");
        out.Put16(static_cast<uint16_t>(codes.size()));
        for (uint16_t code : codes) out.PutString(std::to_string(code));
        out.Put16(static_cast<uint16_t>(codes.size()));
        for (uint16_t code : codes) out.Put16(code);
        const std::vector<uint8_t> body = out.Take();
        return TwResourceCodeTable(body, nullptr);
    };
    // At 7 minutes, 5 wins over 10 by 2 to 3. Between 5 and 9 both are 2 away and the one listed
    // first wins, so swapping them changes the answer. 70000 minutes do not fit in 16 bits and
    // still end at the largest code, 1440. An empty table finds nothing.
    const struct {
        std::vector<uint16_t> codes;
        uint32_t minutes;
        std::optional<uint16_t> shown;
    } cases[] = {
        {{5, 10}, 7, 5}, {{5, 9}, 7, 5}, {{9, 5}, 7, 9}, {{0, 1440}, 70000, 1440}, {{}, 7, std::nullopt},
    };
    for (const auto& c : cases) {
        uint16_t code = 0;
        const bool found = TwEventFormularContent::FindNearestCode(table(c.codes), c.minutes, code);
        // The code is looked at only when one was found; otherwise the result is compared as "no
        // value", so a leftover 0 cannot pass for a real code of 0.
        EXPECT_EQ(found ? std::optional<uint16_t>(code) : std::nullopt, c.shown) << c.minutes;
    }
}

// The sounds offered are the files in the share path's sounds folder, listed without their
// extension: gong.wav becomes "gong", which is also how a reminder names it in its action.
TEST_F(TwEventFormularContentTest, AFullLoadOffersTheSoundsAndShowsTheReminderOfThem) {
    const std::filesystem::path share = std::filesystem::path(home_) / "share";
    std::filesystem::create_directories(share / "sounds");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the form looks for it. Its content does not matter, as nothing is played.
    std::ofstream(share / "sounds" / "gong.wav") << "x";
    gui::PathSettingsTable& paths = gui::PathSettingsTable::Get();
    const std::optional<std::string> saved = paths.GetPath(gui::kPathShare);
    // Has to be set before Open, since the list of sounds is filled while the form loads.
    paths.SetPath(gui::kPathShare, share.string());
    TwEventFormularContent* content = Open(Date(2024, 1, 2), {}, {Reminder(3, -300, u"gong")});
    // Put back before the first assertion: a failing ASSERT returns from the case at once and
    // would leave the changed path to the tests that follow.
    paths.SetPath(gui::kPathShare, saved);
    ASSERT_NE(content, nullptr);
    gui::ComboBox box = gui::ComboBox::From(Window(Control(u"!Sound")));
    ASSERT_EQ(box.GetEntryCount(), 1);
    EXPECT_EQ(box.GetText(), "gong");
    EXPECT_TRUE(Checked(Control(u"!UseChosenSound")));
    EXPECT_TRUE(Checked(Control(u"!PlaySound")));
}

// The rule and the reminder are added to the item directly, behind the pages. What a page shows
// afterwards thus tells whether LoadPages reloaded it.
TEST_F(TwEventFormularContentTest, APartialLoadReloadsOnlyThePagesWhoseListsChanged) {
    ASSERT_NE(Open(Date(2024, 1, 2)), nullptr);
    (void)Item().Recurrencies.Append(Weekly({3}));
    (void)Item().Reminders.Append(Reminder(1, -1800));
    const auto names = [](std::vector<const char16_t*> list) {
        TwPropertyNameList out;
        for (const char16_t* name : list) out.Append()->PropertyName = UString(name);
        return out;
    };
    // The name list tells which properties changed. The title belongs to neither page, so both
    // keep showing the old state although the item's lists already differ.
    content_->LoadPages(names({u"Title"}), false);
    EXPECT_EQ(Choice()->GetCurrentPage(), 0);
    EXPECT_FALSE(Checked(Control(u"!ShowDialog")));
    // The recurrence page now follows, while the reminder page must stay as it was. Reloading it
    // needlessly would throw away switches the user has set but not yet stored.
    content_->LoadPages(names({u"Recurrencies", u"Title"}), false);
    EXPECT_EQ(Choice()->GetCurrentPage(), 2);
    EXPECT_TRUE(Checked(In(u"!Weekly", u"!Day3")));
    EXPECT_FALSE(Checked(Control(u"!ShowDialog")));
    content_->LoadPages(names({u"Title", u"Reminders"}), false);
    EXPECT_TRUE(Checked(Control(u"!ShowDialog")));
    EXPECT_EQ(Code(Control(u"!ReminderDistance:Dialog")), 30);
}

// The next event shown in the same form, without reminders, shows the
// page's switches at their start, not the last event's: a window or mail
// reminder then set on it takes no sound or address nobody chose for it.
TEST_F(TwEventFormularContentTest, AnEventWithoutRemindersShowsNoneOfTheLastEventsSwitches) {
    ASSERT_NE(Open(Date(2024, 1, 2), {}, {Reminder(3, -300, u"gong"), Reminder(4, -600, u"me@example.org")}), nullptr);
    // These must hold first: unless the first event has really switched sound and address on, the
    // checks after the second Open would prove nothing.
    ASSERT_TRUE(Checked(Control(u"!PlaySound")));
    ASSERT_TRUE(Checked(Control(u"!UseChosenSound")));
    ASSERT_TRUE(Checked(Control(u"!UseAddress")));
    ASSERT_NE(Open(Date(2024, 1, 3)), nullptr);
    EXPECT_FALSE(Checked(Control(u"!ShowDialog")));
    EXPECT_FALSE(Checked(Control(u"!PlaySound")));
    EXPECT_TRUE(Checked(Control(u"!UseStandardSound")));
    EXPECT_FALSE(Checked(Control(u"!UseChosenSound")));
    EXPECT_FALSE(Checked(Control(u"!SendEMail")));
    EXPECT_TRUE(Checked(Control(u"!UseOutBoxAddress")));
    EXPECT_FALSE(Checked(Control(u"!UseAddress")));
    EXPECT_EQ(Window(Control(u"!EMailAddress")).GetText(), "");
    // Setting reminders brings up the shortcut question. Its answer is prepared, the loop gets its
    // turn and the log is emptied, so the dialog does not reach into the checks.
    gui::test::ScriptDialog({"!Cancel"});
    Set("!ShowDialog", "1");
    Set("!SendEMail", "1");
    content_->StorePages();
    RunFor(10);
    (void)gui::test::TakeDialogLog();
    ASSERT_EQ(Item().Reminders.Count(), 2);
    for (uint16_t i = 0; i < 2; ++i) {
        const TwReminder& stored = *Item().Reminders.At(i);
        SCOPED_TRACE(stored.Type);
        EXPECT_TRUE(stored.Type == TwReminderType::kWindow || stored.Type == TwReminderType::kMail);
        // An action left from the first event would show here as "gong" or the mail address.
        EXPECT_EQ(Narrow(stored.Action), "");
    }
}

// A chosen sound without a name is stored with an empty action, which is also how the standard
// sound is stored. The two cannot be told apart afterwards, so loading shows the standard sound.
TEST_F(TwEventFormularContentTest, AChosenSoundWithoutANameLoadsAsTheStandardSound) {
    ASSERT_NE(Open(Date(2024, 1, 2)), nullptr);
    EXPECT_EQ(Code(Control(u"!ReminderDistance:Dialog")), 0);
    Set("!ShowDialog", "1");
    Set("!UseChosenSound", "1");
    Set("!Sound", "");
    content_->StorePages();
    ASSERT_EQ(Item().Reminders.Count(), 1);
    EXPECT_EQ(Narrow(Item().Reminders.At(0)->Action), "");
    // Reads the switches again from the item just stored; without it the page would still show
    // what was clicked.
    content_->LoadReminderPage();
    EXPECT_TRUE(Checked(Control(u"!UseStandardSound")));
    EXPECT_FALSE(Checked(Control(u"!UseChosenSound")));
}

// Follows the conditions for the question one at a time: the reminders must have changed, some
// must be set, the shortcut must be missing and the option must be on. The steps build on each
// other, so their order matters.
TEST_F(TwEventFormularContentTest, TheShortcutQuestionIsAskedOnceWhenRemindersAreSet) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    // The question is posted: it shows once the loop has its turn.
    const auto asked = [] {
        RunFor(10);
        return gui::test::TakeDialogLog().size();
    };
    ASSERT_NE(Open(Date(2024, 1, 2)), nullptr);

    // Unchanged reminders, or with the shortcut present: nothing is asked.
    options.WarnReminders = 1;
    content_->StorePages();
    EXPECT_EQ(asked(), 0u);
    ASSERT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(true));
    Set("!ShowDialog", "1");
    content_->StorePages();
    EXPECT_EQ(asked(), 0u);
    // The shortcut is removed again so that the next step, clearing the reminders, is the only
    // reason left for not asking.
    ASSERT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(false));

    Set("!ShowDialog", "0");
    content_->StorePages();  // cleared: asks nothing
    EXPECT_EQ(asked(), 0u);
    gui::test::ScriptDialog({"DontAsk=1", "!Ok"});
    Set("!SendEMail", "1");
    content_->StorePages();
    content_->StorePages();  // asked once, also when stored again before it shows
    RunFor(10);
    const std::vector<gui::test::DialogRecord> log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Reminders");
    EXPECT_TRUE(TwApplicationDispatcher::HasDesktopShortcut());
    EXPECT_EQ(options.WarnReminders, 0);
    // With the shortcut gone again and another reminder set, the option turned off by "DontAsk" is
    // all that keeps the question away.
    ASSERT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(false));
    Set("!ShowDialog", "1");
    content_->StorePages();
    EXPECT_EQ(asked(), 0u);
}

// Each answer of the shortcut question: OK makes the shortcut, "Do not
// ask again" ends the question with either button, and a plain Cancel asks
// again at the next reminder set, never twice for one.
TEST_F(TwEventFormularContentTest, EachAnswerOfTheShortcutQuestion) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    const auto asked = [] {
        RunFor(10);
        return gui::test::TakeDialogLog().size();
    };
    struct Case {
        const char* name;
        std::vector<std::string> answer;
        // Whether the shortcut exists after the answer.
        bool shortcut;
        // Whether the next changed reminder brings the question back. After a plain OK it does
        // not, because the shortcut now exists, even though the option is still on.
        bool askedAgain;
    };
    const Case cases[] = {
        {"OK", {"!Ok"}, true, false},
        {"do not ask again, OK", {"DontAsk=1", "!Ok"}, true, false},
        {"do not ask again, Cancel", {"DontAsk=1", "!Cancel"}, false, false},
        {"Cancel", {"!Cancel"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case: an earlier answer may have turned the option off or made the
        // shortcut, and either would suppress the question.
        options.WarnReminders = 1;
        ASSERT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(false));
        ASSERT_NE(Open(Date(2024, 1, 2)), nullptr);
        gui::test::ScriptDialog(c.answer);
        Set("!ShowDialog", "1");
        content_->StorePages();
        EXPECT_EQ(asked(), 1u);
        EXPECT_EQ(TwApplicationDispatcher::HasDesktopShortcut(), c.shortcut);
        // Stored again unchanged: not asked twice for one reminder.
        content_->StorePages();
        EXPECT_EQ(asked(), 0u);
        // The next reminder set.
        Set("!SendEMail", "1");
        content_->StorePages();
        EXPECT_EQ(asked(), c.askedAgain ? 1u : 0u);
        // The first question must have used the prepared answer. The second one, in the Cancel
        // case, comes up without a script of its own.
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    }
    options.WarnReminders = 1;
    ASSERT_TRUE(TwApplicationDispatcher::SetDesktopShortcut(false));
}

// A dialog opened inside a focus handler would take the focus while it is still being moved. The
// store happens at once, the question is posted, and the case checks both sides of that.
TEST_F(TwEventFormularContentTest, TheShortcutQuestionWaitsUntilLeavingTheFieldHasReturned) {
    // Both conditions are asserted first, since a missing question would otherwise look the same
    // as a delayed one.
    ASSERT_EQ(TwClientSession::Get().GetOptions().WarnReminders, 1);
    ASSERT_FALSE(TwApplicationDispatcher::HasDesktopShortcut());
    ASSERT_NE(Open(Date(2024, 1, 2)), nullptr);
    // Drops what opening and earlier steps may have sent, so the count below covers leaving the
    // field alone.
    recording_->sent.clear();
    const auto storedReminders = [this] {
        const std::vector<std::string> names = SentNames();
        return std::count(names.begin(), names.end(), "Reminders");
    };

    // Leaving the form's field stores the reminders; the question is not
    // asked inside the focus handler but after it.
    gui::test::MoveFocus(Window(Control(u"Title")));
    Set("!ShowDialog", "1");
    mainArea_.Show();
    gui::test::MoveFocus(mainArea_);
    ASSERT_FALSE(content_->GetWindow().ContainsFocus());
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
    // Checked before the loop runs: the store is finished when the focus call returns, and just
    // once.
    EXPECT_EQ(storedReminders(), 1);
    RunFor(10);
    std::vector<gui::test::DialogRecord> log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Reminders");
    // No message box means the store met no error it had to tell the user about.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// Here the question outlives the form that caused it: it is posted before the form goes and shown
// after, so it must not reach back to the form or its content.
TEST_F(TwEventFormularContentTest, TheShortcutQuestionComesAfterClosingTheFormHasReturned) {
    ASSERT_NE(Open(Date(2024, 1, 2)), nullptr);
    recording_->sent.clear();
    // Closing the form stores the change made in it, the focus still there;
    // the question comes after the form has gone.
    gui::test::MoveFocus(Window(Control(u"Title")));
    Set("!SendEMail", "1");
    ASSERT_TRUE(content_->GetWindow().ContainsFocus());
    // From here on content_ points to a content that is gone; the rest of the case uses the
    // recorded updates and the logs.
    ASSERT_TRUE(beamer_->CloseComponent());
    EXPECT_EQ(Form(), nullptr);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
    const std::vector<std::string> names = SentNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Reminders"), 1);
    RunFor(10);
    const std::vector<gui::test::DialogRecord> log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Reminders");
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

// Losing the focus to the form's own list is not leaving the form. A question shown at that point
// would close the list under the user's hand, so it has to wait through every move inside the
// form.
TEST_F(TwEventFormularContentTest, TheShortcutQuestionLetsAListOfTheFormOpenAndWaitsUntilTheFormIsLeft) {
    ASSERT_NE(Open(Date(2024, 1, 2)), nullptr);
    // The person checks the reminder window, then opens the distance list:
    // its open list takes the focus out of the form's window, which stores
    // the page, but the list stays open for the pick.
    gui::test::MoveFocus(Window(Control(u"!ShowDialog")));
    Set("!ShowDialog", "1");
    const gui::ListBox distances = gui::ListBox::From(Window(Control(u"!ReminderDistance:Dialog")));
    gui::test::MoveFocus(distances);
    gui::test::DropDownShown shown;
    ASSERT_TRUE(gui::test::ShowDropDown(distances, shown));
    // The loop gets its turn after each step, because a posted question would only show then;
    // without it the empty log would prove nothing.
    RunFor(10);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
    ASSERT_TRUE(gui::test::ClickShownEntry(distances, 1));  // "5 minutes"
    RunFor(10);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
    // On to another page: the pane itself holds the focus meanwhile; then
    // into a field of the page.
    gui::test::MoveFocus(Form()->GetWindow());
    RunFor(10);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
    gui::test::MoveFocus(Window(Control(u"Title")));

    // Back in the view: the reminder is stored as picked, and then asked about.
    mainArea_.Show();
    gui::test::MoveFocus(mainArea_);
    // Entry 1 is "5 minutes", so -300 shows that the pick made in the open list reached the item
    // and not the distance of 0 the page began with.
    EXPECT_EQ(Reminders(), (std::vector<std::pair<uint16_t, int32_t>>{{TwReminderType::kWindow, -300}}));
    RunFor(10);
    const std::vector<gui::test::DialogRecord> log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Reminders");
}

// What brings the question back is a change of the reminders since the last store, not the store
// itself; otherwise a user who cancelled would be asked at each leaving of the form.
TEST_F(TwEventFormularContentTest, ACancelledShortcutQuestionComesBackOnlyWithAnotherReminderChange) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    ASSERT_NE(Open(Date(2024, 1, 2)), nullptr);
    gui::test::ScriptDialog({"!Cancel"});
    Set("!ShowDialog", "1");
    content_->StorePages();
    RunFor(10);
    ASSERT_EQ(gui::test::TakeDialogLog().size(), 1u);
    EXPECT_EQ(options.WarnReminders, 1);  // not "don't ask again": the next change asks

    // The same reminders stored again: no second question.
    content_->StorePages();
    RunFor(10);
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
    // Another reminder: asked once more.
    gui::test::ScriptDialog({"!Cancel"});
    Set("!SendEMail", "1");
    content_->StorePages();
    RunFor(10);
    EXPECT_EQ(gui::test::TakeDialogLog().size(), 1u);
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
}

// The pages show less than a rule can hold. Storing after an unrelated edit must therefore leave
// such a rule exactly as it was loaded instead of writing back the page's simpler reading of it.
TEST_F(TwEventFormularContentTest, AStoreKeepsWhatThePageCannotShow) {
    TwRecurrency excepted = Weekly({1});
    // A Monday, so it is a day on which the weekly Monday rule would really occur.
    const Date exception(2024, 1, 15);
    (void)excepted.Exceptions.Insert(0, &exception);
    TwRecurrency before;
    // Type 20 is the counterpart of 21, on or before a date, here 5 March. The page can show the
    // date but has no choice for the "on or before".
    before.Type = 20;
    before.DayOfMonth = 5;
    before.Month = 3;
    const struct {
        const char* what;
        TwRecurrency rule;
    } cases[] = {{"exceptions", excepted}, {"a yearly rule on or before a date", before}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Open(Date(2024, 1, 1), {c.rule}), nullptr);
        recording_->sent.clear();  // the previous item's pending edit
        Set("Title", "Retitled");
        content_->ControlChanged(*Control(u"Title"));
        Store();
        // The recurrences missing from this list prove that the store did not touch them; a
        // rewritten rule would be sent along with the title.
        EXPECT_EQ(SentNames(), std::vector<std::string>{"Title"});
        ASSERT_EQ(Item().Recurrencies.Count(), 1);
        EXPECT_TRUE(Item().Recurrencies.At(0)->Equals(c.rule));
    }
    // The yearly page shows the date of such a rule.
    ASSERT_NE(Open(Date(2024, 1, 1), {before}), nullptr);
    EXPECT_EQ(Choice()->GetCurrentPage(), 4);
    EXPECT_EQ(Number(In(u"!Yearly", u"!Day:Yearly")), 5);
    EXPECT_EQ(Code(In(u"!Yearly", u"!MonthsByDate:Yearly")), 3);

    // An edit keeps the rule's exceptions.
    ASSERT_NE(Open(Date(2024, 1, 1), {excepted}), nullptr);
    Enter(In(u"!Weekly", u"!Freq"), "2");
    content_->StorePages();
    ASSERT_EQ(Item().Recurrencies.Count(), 1);
    EXPECT_EQ(Item().Recurrencies.At(0)->Frequency, 2);
    // The page has no field for exceptions, so they have to be carried over from the loaded rule
    // when the edited one is built.
    EXPECT_EQ(Item().Recurrencies.At(0)->Exceptions.Count(), 1);
}

// The position codes go on past 5, the last: 6 to 9 count further back from the end and 10 is the
// fifth. The start, 22 March 2024, is the fourth Friday, so the preset would be 4, and none of the
// five positions can be met by a default.
TEST_F(TwEventFormularContentTest, PositionsFromTheEndAndTheFifthAreShownChosenAndKept) {
    const struct {
        uint16_t weekNumber;
        const char* text;
    } positions[] = {{6, "second last"}, {7, "third last"}, {8, "fourth last"}, {9, "fifth last"}, {10, "fifth"}};
    for (const auto& p : positions) {
        SCOPED_TRACE(p.text);
        TwRecurrency monthly;
        monthly.Type = 3;
        monthly.ByWeekDay = 1;
        monthly.WeekDay = 5;
        monthly.WeekNumber = p.weekNumber;
        TwRecurrency yearly = monthly;
        yearly.Type = 4;
        yearly.Month = 3;

        // Shown, and kept when another field of the page is edited.
        ASSERT_NE(Open(Date(2024, 3, 22), {monthly}), nullptr);
        EXPECT_EQ(Code(In(u"!Monthly", u"!WeekNumbers:Monthly")), p.weekNumber);
        // An edit of another field makes the page write the rule anew, so the position has to be
        // read back from its list. A position missing from the list would be lost here.
        Enter(In(u"!Monthly", u"!FreqByDay:Monthly"), "2");
        content_->StorePages();
        ASSERT_EQ(Item().Recurrencies.Count(), 1);
        EXPECT_EQ(Item().Recurrencies.At(0)->WeekNumber, p.weekNumber);
        EXPECT_EQ(Item().Recurrencies.At(0)->Frequency, 2);

        ASSERT_NE(Open(Date(2024, 3, 22), {yearly}), nullptr);
        EXPECT_EQ(Code(In(u"!Yearly", u"!WeekNumbers:Yearly")), p.weekNumber);
        Set("!MonthsByDay:Yearly", "April");
        content_->StorePages();
        ASSERT_EQ(Item().Recurrencies.Count(), 1);
        EXPECT_EQ(Item().Recurrencies.At(0)->WeekNumber, p.weekNumber);
        EXPECT_EQ(Item().Recurrencies.At(0)->Month, 4);

        // Chosen by the user on a new rule.
        ASSERT_NE(Open(Date(2024, 3, 22)), nullptr);
        Pick(3);
        // Switches from the day of the month to the weekday first, since the position counts in
        // that choice only.
        Window(In(u"!Monthly", u"!WeekMonthly")).Click();
        Set("!WeekNumbers:Monthly", p.text);
        content_->StorePages();
        ASSERT_EQ(Item().Recurrencies.Count(), 1);
        EXPECT_EQ(Item().Recurrencies.At(0)->WeekNumber, p.weekNumber);
    }
}

// The recurrence page as a user in Tokyo fills it: Daily, "18 Dec 2026"
// typed into "Ends on" and left (for the next control, or the view beside
// the form). The form stays on the event, and the event repeats up to the
// end of 18 December in Tokyo, also when it was written in another zone.
TEST_F(TwEventFormularContentTest, ATypedRecurrenceEndKeepsTheFormAndEndsWithTheUsersDay) {
    // Nine hours ahead with no summer time, so the occurrences stay at 08:00 local and at 23:00
    // UTC of the day before.
    AddFixedZone(u"Asia/Tokyo", 9 * 3600);
    local_->setTimeZone(UString(u"Asia/Tokyo"));
    for (gui::Window window : {root_->GetWindow(), mainArea_, beamerArea_}) window.Show();
    // The UTC case is the hard one. 19 December 08:00 in Tokyo is 18 December 23:00 in UTC, so an
    // end taken as the whole UTC day of the 18th would let in a sixth occurrence.
    const struct {
        const char16_t* uid;
        const char16_t* zone;  // the event's own
        bool toView;           // left for the view, else for the next control
    } cases[] = {{u"tokyo", u"Asia/Tokyo", true}, {u"utc", u"UTC", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.uid)));
        // Monday 14 December 2026, 08:00 to 09:00 in Tokyo (23:00 UTC the day before).
        TwEvent event;
        event.Uid = UString(c.uid);
        event.Title = UString(u"Standup");
        event.TimeZoneUid = UString(c.zone);
        event.StartDate = tools::DateTime(Date(2026, 12, 14), tools::Time(8, 0));
        event.EndDate = tools::DateTime(Date(2026, 12, 14), tools::Time(9, 0));
        event.Owner.ResourceUid.Set(AliceUrl());
        Insert(*viewA_, u"a", event);  // times in the view's zone, Tokyo
        OpenInBeamer(FormUrl(u"event", c.uid));
        const UString key(c.uid);
        // The same wait as in Open, which is not used here because this event needs its own times,
        // zone and form.
        ASSERT_TRUE(RunUntil([this, &key] {
            const auto* loaded = Form() != nullptr ? dynamic_cast<const TwEvent*>(Form()->GetLoadedItem()) : nullptr;
            return loaded != nullptr && loaded->Uid == key;
        }));
        TwFormular* form = Form();
        content_ = dynamic_cast<TwEventFormularContent*>(form->GetContent());
        ASSERT_NE(content_, nullptr);

        ASSERT_EQ(gui::test::SetByName(content_->GetWindow(), "!Chooser", "3"), "");
        Pick(1);
        const gui::Window end = Window(In(u"!Daily", u"!RecurEnd"));
        gui::test::MoveFocus(end);
        // Sent key by key like typing, so the field has to read the text itself when it is left,
        // and the end is checked and stored on that path.
        for (const char letter : std::string("18 Dec 2026")) gui::test::SendKey(end, 0, static_cast<char32_t>(letter));
        gui::test::MoveFocus(c.toView ? mainArea_ : Window(In(u"!Daily", u"!Freq:Daily")));

        // Stored, and the form goes on with the repeated event.
        EXPECT_TRUE(RunUntil([&] {
            const auto* stored = dynamic_cast<const TwEvent*>(Stored(u"a", key));
            return stored != nullptr && stored->Recurrencies.Count() == 1 && stored->Recurrencies.At(0)->EndDate.IsSet();
        }));
        // Form() is compared first, so the old pointer is dereferenced only while that form is
        // still the one shown. The content must be the same object too: a form rebuilt after the
        // store would lose the user's place.
        EXPECT_TRUE(RunUntil([&] {
            const auto* shown = Form() == form ? dynamic_cast<const TwEvent*>(form->GetLoadedItem()) : nullptr;
            return shown != nullptr && shown->Uid == key && shown->Recurrencies.Count() == 1 && form->GetContent() == content_;
        }));
        EXPECT_EQ(gui::DateField::From(end).GetDate(), Date(2026, 12, 18));
        EXPECT_TRUE(TakeShownBoxes().empty());
        // Loaded again from the stored rule, the page shows the user's day.
        content_->LoadRecurrencePage();
        // The field showed the typed text's date before; now the day comes from the stored end,
        // turned back into the user's zone. A slip in either direction would show the 17th or
        // 19th.
        EXPECT_EQ(gui::DateField::From(end).GetDate(), Date(2026, 12, 18));

        // The occurrences as the user sees them: 14 to 18 December at 08:00.
        TwPropertySetQuery range;
        range.Type = 2;
        // The dates reach from 1 December to 1 January, well past the expected days on both sides,
        // so an occurrence too early or too late would be found as well.
        for (const auto& [name, op, date] : {std::tuple{u"EndDate", uint16_t{1}, Date(2026, 12, 1)},
                                             std::tuple{u"StartDate", uint16_t{0x4010}, Date(2027, 1, 1)}}) {
            TwPropertyQuery* term = range.Query.Append();
            term->PropertyName = UString(name);
            term->Operator = op;
            InsertDateTime(term->Value, tools::DateTime(date, tools::Time(0)));
        }
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"StartDate");
        TwPropertySetUpdateList found;
        viewA_->query(found, UString(u"Recurring.Client.Rights.Events"), UString(u"a"), range, names);
        std::vector<uint32_t> starts;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            UString uid;
            (void)ParseOccurrenceId(found.At(i)->Uid, uid);
            // The query gives one entry for each occurrence, whose id contains the event's uid. In
            // the second case the first case's event still repeats on the same days, so other uids
            // have to be skipped.
            if (uid != key) continue;
            const TwPropertyValueList& values = found.At(i)->Values;
            for (uint16_t v = 0; v < values.Count(); ++v) {
                tools::DateTime start;
                if (values.At(v)->PropertyName != UString(u"StartDate") || !ExtractDateTime(values.At(v)->Value, start)) continue;
                EXPECT_EQ(start.GetTime(), tools::Time(8, 0));
                starts.push_back(start.GetDate().GetDate());
            }
        }
        // The order of the answers is not relied on. Duplicates are kept, so a day delivered twice
        // fails the comparison just as a missing one does.
        std::sort(starts.begin(), starts.end());
        EXPECT_EQ(starts, (std::vector<uint32_t>{20261214, 20261215, 20261216, 20261217, 20261218}));
    }
}

}  // namespace
}  // namespace itemforms_test
