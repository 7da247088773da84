// The reminders layer: one record per reminder that fires inside the
// AlarmDate window (ends included), found through a range widened by 15
// days, named "<id>|" plus the reminder's index, and the alarms of a changed
// series counted from each occurrence's own start.
#include "core/dataview/TwRemindersLayer.h"

#include <algorithm>

#include "core/items/TwReminder.h"
#include "layer_test_support.h"
#include "recurring_test_support.h"

namespace rights_test {
namespace {

// Offsets are seconds from the event's start, negative for before: -900 is a quarter of an hour
// early. A reminder's place in the argument list is the index that later shows up in its record's
// name.
TwValueHolder Reminders(std::initializer_list<int32_t> offsets) {
    TwReminderList list;
    for (int32_t offset : offsets) list.Append()->Offset = offset;
    TwValueHolder h;
    InsertReminderList(h, list);
    return h;
}

// "<uid> <alarm>" with the item uid written as "U" and a reminder index as "#n".
std::string Alarm(const TwPropertySetUpdate& entry, const UString& uid) {
    std::u16string id(entry.Uid.View());
    const std::u16string_view u = uid.View();
    // Replacing only a leading match keeps what follows the uid, so an occurrence prints as
    // "U\20240305\9000000|". An empty uid would match any id and put a "U" in front of it.
    if (id.compare(0, u.size(), u) == 0) id = u"U" + id.substr(u.size());
    std::string text;
    // An index is stored as a raw character, so 1 prints as "#1". The expected strings show
    // nothing after the bar for the first reminder, whose index is 0.
    for (char16_t c : id) text += c < 32 ? "#" + std::to_string(int(c)) : std::string(1, static_cast<char>(c));
    return std::to_string(entry.Type) + " " + text + " " + TimeOf(entry.Values, u"AlarmDate");
}

// Records every entry of every list.
class AlarmListener final : public dataview_test::QueryListenerBase {
public:
    void updateQuery(const TwPropertySetUpdateList& changes) override {
        // Entries pile up over several notifications until a test takes them out. The uid has to
        // be set before the first one arrives, because the text is built here and not when it is
        // compared.
        for (uint16_t i = 0; i < changes.Count(); ++i) entries.push_back(Alarm(*changes.At(i), uid));
    }
    UString uid;
    std::vector<std::string> entries;
};

class RemindersLayerTest : public RecurringFixture {
protected:
    // The event lasts 1800 seconds, and its reminders are set by a separate update once it exists.
    // Without rules it is a single event.
    TwObject* AddWithReminders(tools::DateTime start, TwValueHolder reminders, TwValueHolder rules = Rules({}),
                               const char16_t* zone = u"utc") {
        TwObject* event = AddEvent(u"Call", start, AddDurationToDateTime(start, 1800), rules, zone);
        stack_->Update(stack_->client, event, Values({{u"Reminders", reminders}}));
        return event;
    }
    std::unique_ptr<TwContainerLayer> Open(uint32_t from, int32_t fromTime, uint32_t to, int32_t toTime) {
        // Times are written as hours, minutes, seconds and two more digits, so 11300000 is
        // 11:30:00. Both AlarmDate terms must hold for a reminder to be found.
        auto layer = CreateQueryLayer(levels_, UString(u"Reminders.Client.Rights"), Names({u"Uid", u"AlarmDate"}),
                                      Query({{u"AlarmDate", kAfter, Time(from, fromTime)},
                                             {u"AlarmDate", kBefore, Time(to, toTime)}}));
        // The class name in the query decides which layer is made, so this catches a test that
        // would run against another one. It is EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_NE(dynamic_cast<TwRemindersLayer*>(layer.get()), nullptr);
        return layer;
    }
};

TEST_F(RemindersLayerTest, AlarmsInsideTheWindowEndsIncluded) {
    // The alarms fall at 11:15 and 10:30, both within 10:00 to 12:00. The next two events land
    // exactly on the ends: 12:30 less 1800 seconds is 12:00, and 10:00 with offset 0 stays 10:00.
    TwObject* call = AddWithReminders(At(20240305, 11300000), Reminders({-900, -3600}));
    TwObject* atEnd = AddWithReminders(At(20240305, 12300000), Reminders({-1800}));
    TwObject* atStart = AddWithReminders(At(20240305, 10000000), Reminders({0}));
    AddWithReminders(At(20240305, 12300000), Reminders({60}));            // 12:31: after the window
    // This alarm would fall on 5 March at 11:00, inside the window, but the event starts on 25
    // March and the widened range ends on 20 March, so it is not expected.
    AddWithReminders(At(20240325, 11000000), Reminders({-20 * 86400}));  // beyond the widened range
    auto layer = Open(20240305, 10000000, 20240305, 12000000);
    TwPropertySetUpdateList result;
    layer->Run(result);
    std::vector<std::string> got;
    for (uint16_t i = 0; i < result.Count(); ++i) got.push_back(Alarm(*result.At(i), UidOf(call)));
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected = {"2 U| 20240305 11150000", "2 U|#1 20240305 10300000",
                                         "2 " + Narrow(UidOf(atEnd)) + "| 20240305 12000000",
                                         "2 " + Narrow(UidOf(atStart)) + "| 20240305 10000000"};
    // The other two uids are known only at run time, so the expected lines need sorting as well
    // before the lists can be compared.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

class FixedClock final : public tools::Clock {
public:
    explicit FixedClock(tools::DateTime now) : now_(now) {}
    tools::DateTime Now() const override { return now_; }
    tools::DateTime NowUtc() const override { return now_; }

private:
    tools::DateTime now_;
};

// Without AlarmDate terms the window is the moment the layer was made,
// both ends included: only an alarm at that very moment is found.
TEST_F(RemindersLayerTest, AQueryWithoutAlarmTermsTakesTheMomentOfConstruction) {
    // The three alarms fall at 11:14, 11:15 and 11:16, one minute either side of the clock's time,
    // so just index 1 may match.
    TwObject* due = AddWithReminders(At(20240305, 11300000), Reminders({-960, -900, -840}));
    // This event starts at the clock's time but its alarm comes at 11:16, which shows that the
    // alarm counts and not the start.
    AddWithReminders(At(20240305, 11150000), Reminders({60}));
    const FixedClock clock(At(20240305, 11150000));
    tools::SetClock(&clock);
    auto layer = CreateQueryLayer(levels_, UString(u"Reminders.Client.Rights"), Names({u"Uid", u"AlarmDate"}), Query({}));
    // The clock is put back before Run, so the layer can find the 2024 alarm only if it kept the
    // time from its construction. It also happens before the ASSERT, which could leave the test
    // while the local clock was still set.
    tools::ResetClock();
    ASSERT_NE(dynamic_cast<TwRemindersLayer*>(layer.get()), nullptr);
    TwPropertySetUpdateList result;
    layer->Run(result);
    std::vector<std::string> got;
    for (uint16_t i = 0; i < result.Count(); ++i) got.push_back(Alarm(*result.At(i), UidOf(due)));
    EXPECT_EQ(got, (std::vector<std::string>{"2 U|#1 20240305 11150000"}));
}

TEST_F(RemindersLayerTest, ChangedSeriesCountsEachOccurrenceFromItsOwnStart) {
    // The series starts on 4 March at 09:00, so that day's alarm at 08:50 lies before the window
    // and two occurrences remain, on 5 and 6 March.
    TwObject* daily = AddWithReminders(At(20240304, 9000000), Reminders({-600}), Rules({Rule(1)}));
    auto layer = Open(20240305, 0, 20240306, 23000000);
    binding::Reference<AlarmListener> listener(tools::Make<AlarmListener>().get());
    listener->uid = UidOf(daily);
    // The listener is attached before Run because the first records are checked through it; the
    // list handed to Run is not looked at.
    layer->SetQueryListener(listener->AsListener());
    TwPropertySetUpdateList first;
    layer->Run(first);
    // Taking the entries out empties the listener, so the next check sees just what the update
    // caused.
    std::vector<std::string> got = std::exchange(listener->entries, {});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"2 U\\20240305\\9000000| 20240305 8500000",
                                             "2 U\\20240306\\9000000| 20240306 8500000", "4  -"}));

    // No second Run is needed: the update itself brings a type 1 entry for each old alarm and a
    // type 2 entry under the same name, now at 09:00 less 1800 seconds, 08:30.
    stack_->Update(stack_->client, daily, Values({{u"Reminders", Reminders({-1800})}}));
    got = std::exchange(listener->entries, {});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1 U\\20240305\\9000000| -", "1 U\\20240306\\9000000| -",
                                             "2 U\\20240305\\9000000| 20240305 8300000",
                                             "2 U\\20240306\\9000000| 20240306 8300000"}));

    Items(u"alice").RemoveObject(UString(), daily);
    EXPECT_EQ(listener->entries.size(), 2u);  // one removal each
}

// A lead is real time: the alarm is that long before the start's moment,
// whether the clocks change between them or not. Times are the view's.
TEST_F(RemindersLayerTest, ALeadIsRealTimeAcrossAChangeOfClocks) {
    struct Case {
        const char* what;
        bool berlin;  // else the fixed zone "utc"
        uint32_t date;
        int32_t start;
        int32_t lead;
        const char* alarm;
    };
    // The day before the spring change shows the rule: 12:00 CEST is 10:00 UTC, 86400 seconds
    // earlier is 10:00 UTC on the 27th, and that is 11:00 CET. Alarm texts carry no leading zeros,
    // so 00:30 is "300000".
    const Case cases[] = {
        {"spring: 03:30 CEST less two hours is 00:30 CET", true, 20270328, 3300000, -7200, "20270328 300000"},
        {"autumn: 02:30 CET less two hours is 01:30 CEST", true, 20271031, 2300000, -7200, "20271031 1300000"},
        {"a day before a spring change", true, 20270328, 12000000, -86400, "20270327 11000000"},
        {"three hours after the start, across autumn's change", true, 20271031, 300000, 10800, "20271031 2300000"},
        {"summer, no change between", true, 20270610, 12000000, -7200, "20270610 10000000"},
        {"fixed zone on the same day", false, 20270328, 3300000, -7200, "20270328 1300000"},
    };
    ASSERT_NE(AddBerlinZone(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.berlin) {
            MakeBerlin(view_);
        } else {
            // The view is shared by all cases, so the Berlin zone left by the earlier ones has to
            // go before the fixed zone is added.
            view_.TimeZoneInfos.Clear();
            MakeZone(view_, u"utc", 0);
        }
        const tools::DateTime start = At(c.date, c.start);
        TwObject* event = AddWithReminders(start, Reminders({c.lead}), Rules({}), c.berlin ? u"berlin" : u"utc");
        // Subtracting 1 from the date number gives the day before only because no case falls on
        // the first of a month: 20270328 becomes 20270327.
        auto layer = Open(c.date - 1, 0, c.date, 23595900);
        TwPropertySetUpdateList result;
        layer->Run(result);
        std::vector<std::string> got;
        for (uint16_t i = 0; i < result.Count(); ++i) {
            const TwPropertySetUpdate& entry = *result.At(i);
            if (entry.Uid.View().starts_with(UidOf(event).View())) got.push_back(Alarm(entry, UidOf(event)));
        }
        EXPECT_EQ(got, (std::vector<std::string>{std::string("2 U| ") + c.alarm}));
        // Two cases use 31 October 2027, so the event is removed to keep it out of the next case's
        // window.
        Items(u"alice").RemoveObject(UString(), event);
    }
}

}  // namespace
}  // namespace rights_test
