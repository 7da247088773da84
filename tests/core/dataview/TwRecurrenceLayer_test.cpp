// The occurrences layer: repeated events answered occurrence by occurrence
// inside a range under occurrence ids, single events under their uid, the
// next and previous searches, occurrence ids as texts, and the live result
// following changes.
#include "core/dataview/TwRecurrenceLayer.h"

#include <algorithm>

#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwOccurrenceSink.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/items/TwEvent.h"
#include "layer_test_support.h"
#include "platform/binding/exceptions.h"
#include "recurring_test_support.h"
#include "request_test_support.h"

namespace rights_test {
namespace {

// Without a time the value is 00:00 of the date, so a pair of such bounds spans whole days.
TwValueHolder DateTimeValue(uint32_t date, int32_t time = 0) { return Time(date, time); }

TwValueHolder Bool(bool value) {
    TwValueHolder h;
    InsertBool(h, value);
    return h;
}

// Date and time are written as plain numbers without padding: 09:05 becomes 9050000 and midnight a
// single 0.
TEST(OccurrenceIdTest, BuildAndParse) {
    EXPECT_EQ(Narrow(BuildOccurrenceId(UString(u"abc"), tools::DateTime(tools::Date(20240305), tools::Time(9050000)))),
              "abc\\20240305\\9050000");
    EXPECT_EQ(Narrow(BuildOccurrenceId(UString(u"abc"), tools::DateTime(tools::Date(20240305), tools::Time(0)))),
              "abc\\20240305\\0");

    struct Case {
        const char16_t* id;
        bool parses;
        const char* uid;
        uint32_t date;
        int32_t time;
    };
    // An id parses only with exactly two backslashes; one or three are refused, and the uid then
    // receives the whole text unchanged. The parts are not checked for sense: an empty uid, date 1
    // and time 2 still parse.
    const Case cases[] = {
        {u"abc\\20240305\\14300000", true, "abc", 20240305, 14300000},
        {u"abc\\20240305\\0", true, "abc", 20240305, 0},
        {u"\\1\\2", true, "", 1, 2},
        {u"abc", false, "abc", 0, 0},
        {u"abc\\20240305", false, "abc\\20240305", 0, 0},
        {u"a\\b\\20240305\\0", false, "a\\b\\20240305\\0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.id)));
        UString uid;
        tools::DateTime start;
        EXPECT_EQ(ParseOccurrenceId(UString(c.id), uid, &start), c.parses);
        EXPECT_EQ(Narrow(uid), c.uid);
        // The start is compared only after a successful parse; what a refused id leaves in it is
        // not laid down here.
        if (c.parses) {
            EXPECT_EQ(TimeText(start), TimeText(tools::DateTime(tools::Date(c.date), tools::Time(c.time))));
        }
    }
}

class RecurrenceLayerTest : public RecurringFixture {};

// The series began on Monday 1 January, and Rule(2, {1}) repeats it weekly on Mondays. The first
// range covers 4 March only, the second Tuesday 5 March to Sunday 10 March, since "before 11
// March" shuts out the next Monday.
TEST_F(RecurrenceLayerTest, WeeklyMondayGivesOneOccurrenceThatDayAndNoneTheRestOfTheWeek) {
    // 2024-03-04 is a Monday.
    TwObject* series = AddEvent(u"Standup", At(20240101, 9000000), At(20240101, 10000000), Rules({Rule(2, {1})}));
    const UString uid = UidOf(series);
    const auto monday = Query({{u"EndDate", kAfter, DateTimeValue(20240304)},
                               {u"StartDate", kBefore, DateTimeValue(20240305)}});
    // In these texts U stands in for the uid handed to Run, because uids differ from run to run;
    // the leading 2 marks an entry of the result, followed by the id, the start and the end.
    EXPECT_EQ(Run(monday, uid), std::vector<std::string>{"2 U\\20240304\\9000000 20240304 9000000-20240304 10000000"});

    const auto rest = Query({{u"EndDate", kAfter, DateTimeValue(20240305)},
                             {u"StartDate", kBefore, DateTimeValue(20240311)}});
    EXPECT_TRUE(Run(rest).empty());
}

TEST_F(RecurrenceLayerTest, FridaysCountedFromTheEndOrTheFifthShowInTheirMonthsOnly) {
    // Fridays of April 2026: 3, 10, 17, 24; of May: 1, 8, 15, 22, 29.
    const auto byPosition = [](uint16_t weekNumber) {
        // A monthly rule by weekday position, with weekday 5 for Friday. The tests below use
        // position 6 for the second last and 10 for the fifth.
        TwRecurrency rule = Rule(3);
        rule.ByWeekDay = 1;
        rule.WeekDay = 5;
        rule.WeekNumber = weekNumber;
        return rule;
    };
    // Both series start on a day their own rule gives: the Fridays of January 2026 are 2, 9, 16,
    // 23 and 30, so 23 is the second last and 30 the fifth.
    TwObject* secondLast = AddEvent(u"Review", At(20260123, 9000000), At(20260123, 10000000), Rules({byPosition(6)}));
    TwObject* fifth = AddEvent(u"Party", At(20260130, 9000000), At(20260130, 10000000), Rules({byPosition(10)}));
    const std::string review = "2 " + Narrow(UidOf(secondLast));
    const std::string party = "2 " + Narrow(UidOf(fifth));
    // April has four Fridays, so the fifth-Friday series must stay out rather than fall back to
    // the 24th or slip into May. The second last is the 17th.
    EXPECT_EQ(Run(Query({{u"EndDate", kAfter, DateTimeValue(20260401)},
                         {u"StartDate", kBefore, DateTimeValue(20260501)}})),
              std::vector<std::string>{review + "\\20260417\\9000000 20260417 9000000-20260417 10000000"});
    EXPECT_EQ(Run(Query({{u"EndDate", kAfter, DateTimeValue(20260501)},
                         {u"StartDate", kBefore, DateTimeValue(20260601)}})),
              (std::vector<std::string>{review + "\\20260522\\9000000 20260522 9000000-20260522 10000000",
                                        party + "\\20260529\\9000000 20260529 9000000-20260529 10000000"}));
}

// A repeated event may go on without end, so a range query has to be limited by an EndDate term or
// name a uid. A start bound, a title or no term at all is refused when the layer is made, before
// anything runs.
TEST_F(RecurrenceLayerTest, RangeQueryNeedsAnEndTermOrAUid) {
    const TwPropertySetQuery refused[] = {
        Query({{u"StartDate", kBefore, DateTimeValue(20240305)}}),
        Query({{u"Title", 2, Text(u"x")}}),
        Query({}),
    };
    for (const TwPropertySetQuery& query : refused) {
        try {
            Layer(query);
            ADD_FAILURE() << "no exception";
        } catch (const binding::IllegalArgumentException& e) {
            // The exception carries no text and position 0; both are part of what callers get to
            // see.
            EXPECT_TRUE(e.Message().IsEmpty());
            EXPECT_EQ(e.ArgumentPosition(), 0);
        }
    }
    // Either term is enough alone: a uid without dates, or an EndDate term without a StartDate
    // term.
    EXPECT_NE(Layer(Query({{u"Uid", 2, Text(u"x")}})), nullptr);
    EXPECT_NE(Layer(Query({{u"EndDate", kAfter, DateTimeValue(20240305)}})), nullptr);
    // A search has its own end.
    EXPECT_NE(Layer(Query({{u"StartDate", kAtOrAfter, DateTimeValue(20240305)}}, 2 | 16)), nullptr);
}

// An occurrence belongs to a range when it overlaps it, not only when it starts inside. From 01:00
// to 03:00 on 10 March nothing starts, but the occurrence from 22:00 on 9 March runs four hours,
// until 02:00, so starts must be looked for that much earlier than the range.
TEST_F(RecurrenceLayerTest, RangeBoundsAndTheWindowWidenedByTheLength) {
    // Daily 22:00 to 02:00 the next day.
    TwObject* night = AddEvent(u"Night", At(20240301, 22000000), At(20240302, 2000000), Rules({Rule(1)}));
    const UString uid = UidOf(night);
    // The one starting the day before ends inside the range.
    EXPECT_EQ(Run(Query({{u"EndDate", kAfter, DateTimeValue(20240310, 1000000)},
                         {u"StartDate", kBefore, DateTimeValue(20240310, 3000000)}}),
                  uid),
              std::vector<std::string>{"2 U\\20240309\\22000000 20240309 22000000-20240310 2000000"});
    // An occurrence starting right at the end: left out by "before", kept by "at or before".
    EXPECT_TRUE(Run(Query({{u"EndDate", kAfter, DateTimeValue(20240310, 3000000)},
                           {u"StartDate", kBefore, DateTimeValue(20240310, 22000000)}}))
                    .empty());
    // Same range as above, but a start equal to the bound now counts. The occurrence of the night
    // before is still out, having ended at 02:00, before the lower bound of 03:00.
    EXPECT_EQ(Run(Query({{u"EndDate", kAfter, DateTimeValue(20240310, 3000000)},
                         {u"StartDate", kAtOrBefore, DateTimeValue(20240310, 22000000)}}),
                  uid),
              std::vector<std::string>{"2 U\\20240310\\22000000 20240310 22000000-20240311 2000000"});
    // A Date operand counts from 00:00, of the next day for "at or before".
    EXPECT_EQ(Run(Query({{u"EndDate", kAfter, DateTimeValue(20240310, 3000000)},
                         {u"StartDate", kAtOrBefore, [] {
                              // Read as 00:00 of 10 March, this bound would find nothing. Read as
                              // 00:00 of 11 March it lets in the 22:00 start, and just that one,
                              // as the occurrence before it ended ahead of 03:00.
                              TwValueHolder h;
                              InsertDate(h, tools::Date(20240310));
                              return h;
                          }()}}),
                  uid)
                  .size(),
              1u);
}

// The rule is worked out in the event's own zone and only the resulting times are turned into the
// view's, so the id also carries view time: 09:00 in plus2 gives \7000000.
TEST_F(RecurrenceLayerTest, SeriesExpandsInItsOwnZoneAndShowsInTheViewsOnce) {
    // Mondays 09:00 in a zone two hours ahead: 07:00 in the view.
    TwObject* series =
        AddEvent(u"Remote", At(20240101, 9000000), At(20240101, 10000000), Rules({Rule(2, {1})}), u"plus2");
    // A single event is shifted the same way but keeps its plain uid, without date and time.
    TwObject* single = AddEvent(u"Call", At(20240305, 9000000), At(20240305, 9300000), Rules({}), u"plus2");
    EXPECT_EQ(Run(Query({{u"EndDate", kAfter, DateTimeValue(20240304)},
                         {u"StartDate", kBefore, DateTimeValue(20240306)}})),
              (std::vector<std::string>{
                  "2 " + Narrow(UidOf(series)) + "\\20240304\\7000000 20240304 7000000-20240304 8000000",
                  "2 " + Narrow(UidOf(single)) + " 20240305 7000000-20240305 7300000"}));
}

// An all-day event keeps its dates in every viewer's zone: made in a zone
// ahead of the view's (fixed, or keeping daylight saving), it shows on its
// own day from 00:00 to 00:00, is not found on the day before, and a write
// from the view stores the dates it shows. A timed event moves as before.
TEST_F(RecurrenceLayerTest, AllDayEventsKeepTheirDatesInEveryZone) {
    // The cases below name this zone, so the test stops here if it could not be added.
    ASSERT_NE(AddBerlinZone(), nullptr);
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        const char16_t* zone;
        bool allDay;
        uint32_t first;  // the item's (or series') day
        uint32_t date;
        TwValueHolder rules;
        Lines shown;  // found on the date
        Lines dayBefore;
    };
    // The timed cases show the contrast: 00:00 on 18 December in plus2 is 22:00 on the 17th in the
    // view, so the event overlaps both days and is found on each. The weekly case starts on 25
    // March 2024, before the change of 31 March, and is looked up on 1 April, after it, so the
    // offset at the series' start differs from the one at the occurrence.
    const Case cases[] = {
        {"all day, fixed zone", u"plus2", true, 20241218, 20241218, Rules({}), {"2 U 20241218 0-20241219 0"}, {}},
        {"all day, summer in a daylight-saving zone", u"berlin", true, 20240701, 20240701, Rules({}),
         {"2 U 20240701 0-20240702 0"}, {}},
        {"weekly all day, after the spring change", u"berlin", true, 20240325, 20240401, Rules({Rule(2, {1})}),
         {"2 U\\20240401\\0 20240401 0-20240402 0"}, {}},
        {"timed, fixed zone", u"plus2", false, 20241218, 20241218, Rules({}),
         {"2 U 20241217 22000000-20241218 22000000"}, {"2 U 20241217 22000000-20241218 22000000"}},
        {"timed, daylight-saving zone", u"berlin", false, 20240701, 20240701, Rules({}),
         {"2 U 20240630 22000000-20240701 22000000"}, {"2 U 20240630 22000000-20240701 22000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The event runs from midnight to midnight; adding 1 to a Date steps the calendar, so the
        // end is right across a month's end as well.
        TwObject* event =
            AddEvent(u"Birthday", At(c.first), At((tools::Date(c.first) + 1).GetDate()), c.rules, c.zone);
        // The flag goes straight to the stored items; stack_->client, which stands for a viewer,
        // is kept for the write further down.
        stack_->Update(*stack_->stored, event, Values({{u"DayEvent", Bool(c.allDay)}}));
        // Asks for one day: ending after its 00:00 and starting before the next day's. An event
        // that ends exactly at 00:00 of the day is therefore not found on it.
        const auto on = [&](tools::Date day) {
            return Run(Query({{u"EndDate", kAfter, DateTimeValue(day.GetDate())},
                              {u"StartDate", kBefore, DateTimeValue((day + 1).GetDate())}}),
                       UidOf(event));
        };
        EXPECT_EQ(on(tools::Date(c.date)), c.shown);
        EXPECT_EQ(on(tools::Date(c.date) - 1), c.dayBefore);
        // The queries carry no uid term, so an event left over would show up in the next case's
        // lines.
        Items(u"alice").RemoveObject(UString(), event);
    }

    // Moved a day on by a viewer in the view's zone: stored on the dates shown.
    TwObject* birthday = AddEvent(u"Birthday", At(20241218), At(20241219), Rules({}), u"plus2");
    stack_->Update(*stack_->stored, birthday, Values({{u"DayEvent", Bool(true)}}));
    // This write comes from the viewer's side. Converted like a timed event, 00:00 in the view
    // would be stored as 02:00 in plus2; an all-day event must keep 00:00 and its dates, and its
    // zone stays plus2.
    stack_->Update(stack_->client, birthday,
                   Values({{u"StartDate", Time(20241219, 0)}, {u"EndDate", Time(20241220, 0)}}));
    const auto* stored = dynamic_cast<const TwEvent*>(birthday);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->StartDate, At(20241219));
    EXPECT_EQ(stored->EndDate, At(20241220));
    EXPECT_EQ(Narrow(stored->TimeZoneUid), "plus2");
}

// A uid term needs no date range. For a repeated event it must be a full occurrence id, since a
// plain uid would not say which occurrence is meant; for a single event the plain uid is the id.
TEST_F(RecurrenceLayerTest, UidTermSelectsOneOccurrenceOrOneSingleItem) {
    TwObject* series = AddEvent(u"Daily", At(20240301, 14300000), At(20240301, 15000000), Rules({Rule(1)}));
    TwObject* single = AddEvent(u"Once", At(20240305, 14300000), At(20240305, 15000000));
    const UString id = UidOf(series) + UString(u"\\20240305\\14300000");
    EXPECT_EQ(Run(Query({{u"Uid", 2, Text(id.Data())}}), UidOf(series)),
              std::vector<std::string>{"2 U\\20240305\\14300000 20240305 14300000-20240305 15000000"});
    EXPECT_EQ(Run(Query({{u"Uid", 2, Text(UidOf(single).Data())}}), UidOf(single)),
              std::vector<std::string>{"2 U 20240305 14300000-20240305 15000000"});
    // A plain uid never selects a repeated item.
    EXPECT_TRUE(Run(Query({{u"Uid", 2, Text(UidOf(series).Data())}})).empty());
}

// After 5 March the weekly series next comes on Monday 11 March at 09:00, the same start as "Tie",
// so both are kept although they end at different times. "Late" on 20 March loses to them, and
// "Past" on 1 March is outside the search.
TEST_F(RecurrenceLayerTest, NextSearchKeepsTheEarliestAndItsTies) {
    AddEvent(u"Late", At(20240320, 9000000), At(20240320, 10000000));
    TwObject* weekly = AddEvent(u"Weekly", At(20240101, 9000000), At(20240101, 10000000), Rules({Rule(2, {1})}));
    TwObject* tie = AddEvent(u"Tie", At(20240311, 9000000), At(20240311, 9300000));
    AddEvent(u"Past", At(20240301, 9000000), At(20240301, 10000000));
    // The 16 in the flags asks for the next occurrence, the 8 further down for the previous one.
    const auto next = Query({{u"StartDate", kAfter, DateTimeValue(20240305)}}, 2 | 16);
    std::vector<std::string> found = Run(next);
    std::vector<std::string> expected{
        "2 " + Narrow(UidOf(tie)) + " 20240311 9000000-20240311 9300000",
        "2 " + Narrow(UidOf(weekly)) + "\\20240311\\9000000 20240311 9000000-20240311 10000000"};
    // The two share a start and their uids vary, so their order is not fixed; both lists are
    // sorted before comparing.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    // The latest before a point.
    const auto previous = Query({{u"StartDate", kBefore, DateTimeValue(20240305)}}, 2 | 8);
    // The weekly occurrence of 4 March is later than "Past" on 1 March, so it alone is kept.
    EXPECT_EQ(Run(previous, UidOf(weekly)),
              std::vector<std::string>{"2 U\\20240304\\9000000 20240304 9000000-20240304 10000000"});
}

// A search whose only passing occurrence lies fifty years on steps through
// every day before it; a cancelled request stops inside that walk and
// delivers nothing.
TEST_F(RecurrenceLayerTest, ACancelledSearchStopsBetweenOccurrences) {
    TwObject* daily = AddEvent(u"Daily", At(20240101, 9000000), At(20240101, 10000000), Rules({Rule(1)}));
    // The start term lets in every day after 5 March 2024, while the end term fits only the
    // occurrence ending on 5 March 2074 at 10:00. The search has to pass some 18,000 daily
    // occurrences to get there.
    const auto far = Query({{u"StartDate", kAfter, DateTimeValue(20240305)},
                            {u"EndDate", 2, DateTimeValue(20740305, 10000000)}},
                           2 | 16);
    // Run without a cancel first, to show that the search does find its match; otherwise the empty
    // result below would prove nothing.
    EXPECT_EQ(Run(far, UidOf(daily)),
              std::vector<std::string>{"2 U\\20740305\\9000000 20740305 9000000-20740305 10000000"});

    TwRequestScheduler scheduler;
    auto layer = Layer(far);
    ASSERT_NE(layer, nullptr);
    TwPropertySetUpdateList updates;
    test_support::Count finished;
    // The request cancels itself and then runs the layer, so the walk starts with the cancel
    // already set and no timing is involved.
    scheduler.Post(reqtest::MakeOwned(scheduler, reqtest::Shape{}, [&](reqtest::LambdaRequest& self) {
        scheduler.Cancel(&self);
        layer->Run(updates);
    }, &finished));
    // The request fills updates, so the list is read only after the request has been counted as
    // finished.
    finished.WaitFor(1);
    EXPECT_EQ(updates.Count(), 0);
}

// The range covers 4 and 5 March, so the daily series has two occurrences in it, and each change
// to the one stored event must reach the listener as an entry for each of them.
TEST_F(RecurrenceLayerTest, LiveResultFollowsChangesOccurrenceByOccurrence) {
    TwObject* series = AddEvent(u"Standup", At(20240304, 9000000), At(20240304, 9300000), Rules({Rule(1)}));
    const UString uid = UidOf(series);
    auto layer = Layer(Query({{u"EndDate", kAfter, DateTimeValue(20240304)},
                              {u"StartDate", kBefore, DateTimeValue(20240306)}}));
    binding::Reference<dataview_test::RecordingQueryListener> listener(
        tools::Make<dataview_test::RecordingQueryListener>().get());
    // Set before the first run, so that no change made after it can be missed.
    layer->SetQueryListener(listener->AsListener());
    TwPropertySetUpdateList first;
    layer->Run(first);
    // The first result lists the later occurrence first and is closed by an entry 4; the later
    // calls in this test carry no such end.
    EXPECT_EQ(Describe(first, uid), (std::vector<std::string>{"2 U\\20240305\\9000000 20240305 9000000-20240305 9300000",
                                                              "2 U\\20240304\\9000000 20240304 9000000-20240304 9300000",
                                                              "4"}));
    // Drops whatever the first run sent, so the counts below belong to the updates alone.
    listener->Take();

    // The title is not part of an occurrence id, so both entries stay and are sent as changes,
    // marked 3, in one call and with only the value that changed.
    stack_->Update(stack_->client, series, Values({{u"Title", Text(u"Daily")}}));
    auto calls = listener->Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"3 " + Narrow(uid) + "\\20240304\\9000000 Title=Daily",
                                                  "3 " + Narrow(uid) + "\\20240305\\9000000 Title=Daily"}));

    // Moved by an hour: the old occurrences go, the new ones come.
    stack_->Update(stack_->client, series,
                   Values({{u"StartDate", Time(20240304, 10000000)}, {u"EndDate", Time(20240304, 10300000)}}));
    calls = listener->Take();
    // The start is part of the id, so a moved occurrence cannot be sent as a change of the old
    // entry. The old ids go in a first call, marked 1, and the new ones come in a second, marked
    // 2.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"1 " + Narrow(uid) + "\\20240304\\9000000",
                                                  "1 " + Narrow(uid) + "\\20240305\\9000000"}));
    ASSERT_EQ(calls[1].size(), 2u);
    // rfind from position 0 tests only how the text begins: kind and id are fixed here, the values
    // after them are left open.
    EXPECT_EQ(calls[1][0].rfind("2 " + Narrow(uid) + "\\20240305\\10000000 ", 0), 0u) << calls[1][0];
    EXPECT_EQ(calls[1][1].rfind("2 " + Narrow(uid) + "\\20240304\\10000000 ", 0), 0u) << calls[1][1];

    Items(u"alice").RemoveObject(UString(), series);
    calls = listener->Take();
    ASSERT_EQ(calls.size(), 1u);
    // Removing the series sends one entry for each of the two occurrences that were in the range.
    EXPECT_EQ(calls[0].size(), 2u);
}

// Records what an embedding layer would receive.
class RecordingSink : public TwOccurrenceSink {
public:
    void OccurrenceAdded(TwObject*, const UString& uid, const TwPropertyValueList&) override {
        seen.push_back("added " + Narrow(uid));
    }
    // Each call is noted as its kind and the occurrence id, in the order received; the object and
    // the values are ignored.
    void OccurrenceRemoved(TwObject*, const UString& uid) override { seen.push_back("removed " + Narrow(uid)); }
    void OccurrenceChanged(TwObject*, const UString& uid, const TwPropertyValueList&) override {
        seen.push_back("changed " + Narrow(uid));
    }
    std::vector<std::string> seen;
};

// With a sink set, the first result and later changes both go to it, and the update list stays
// empty, without even the closing entry. The range holds 4 March only, so one occurrence is added
// and, with the series, removed.
TEST_F(RecurrenceLayerTest, SinkTakesTheEntriesInsteadOfTheList) {
    TwObject* series = AddEvent(u"Standup", At(20240304, 9000000), At(20240304, 9300000), Rules({Rule(1)}));
    const std::string uid = Narrow(UidOf(series));
    auto layer = Layer(Query({{u"EndDate", kAfter, DateTimeValue(20240304)},
                              {u"StartDate", kBefore, DateTimeValue(20240305)}}));
    RecordingSink sink;
    // Layer returns the general type, and the sink is set on the occurrences layer itself, so the
    // cast also checks which layer the query got.
    auto* recurring = dynamic_cast<TwRecurrenceLayer*>(layer.get());
    ASSERT_NE(recurring, nullptr);
    // Set before Run, as the first result would otherwise go into the list.
    recurring->SetSink(&sink);
    TwPropertySetUpdateList updates;
    layer->Run(updates);
    EXPECT_EQ(updates.Count(), 0);
    Items(u"alice").RemoveObject(UString(), series);
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"added " + uid + "\\20240304\\9000000",
                                                   "removed " + uid + "\\20240304\\9000000"}));
}

// A reset to the zone already in use sends nothing; a reset to another zone sends the whole result
// again, because times and ids both depend on the view's zone.
TEST_F(RecurrenceLayerTest, NewViewZoneResendsTheResultInIt) {
    TwObject* series = AddEvent(u"Standup", At(20240304, 9000000), At(20240304, 9300000), Rules({Rule(2, {1})}));
    const std::string uid = Narrow(UidOf(series));
    auto layer = Layer(Query({{u"EndDate", kAfter, DateTimeValue(20240304)},
                              {u"StartDate", kBefore, DateTimeValue(20240305)}}));
    binding::Reference<dataview_test::RecordingQueryListener> listener(
        tools::Make<dataview_test::RecordingQueryListener>().get());
    layer->SetQueryListener(listener->AsListener());
    TwPropertySetUpdateList first;
    layer->Run(first);
    // Empties the recording, so that the next Take shows only what the reset did.
    listener->Take();
    layer->Reset(&view_);
    EXPECT_TRUE(listener->Take().empty());

    // Two hours ahead: the series of the old view's zone starts at 11:00 there.
    TwTimeZone ahead;
    // The offset is in seconds: 7200 is two hours.
    MakeZone(ahead, u"plus2", 7200);
    // The handler gets the new zone before the layer is reset, so both agree on it when the result
    // is made again.
    stack_->clientHandler->SetViewTimeZone(&ahead);
    layer->Reset(&ahead);
    const auto calls = listener->Take();
    ASSERT_EQ(calls.size(), 2u);
    // A 5 alone in its own call comes first, then the full result closed by a 4. The 09:00 start
    // now reads 11:00, and so does its id.
    EXPECT_EQ(calls[0], std::vector<std::string>{"5"});
    ASSERT_EQ(calls[1].size(), 2u);
    EXPECT_EQ(calls[1][0].rfind("2 " + uid + "\\20240304\\11000000 ", 0), 0u) << calls[1][0];
    EXPECT_EQ(calls[1][1], "4");
}

}  // namespace
}  // namespace rights_test
