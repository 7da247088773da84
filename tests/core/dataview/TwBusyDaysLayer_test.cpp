// The busy-days layer: one record per day of the range with an event on it,
// an end at 00:00 not marking its day, days outside the range not marked,
// removals sent as changed or removed days, and ranges too long refused.
#include "core/dataview/TwBusyDaysLayer.h"

#include <set>

#include "layer_test_support.h"
#include "core/values/TwSequenceType.h"
#include "platform/binding/exceptions.h"
#include "recurring_test_support.h"

namespace rights_test {
namespace {

// The tests put events into alice's items, open the layer through CreateQueryLayer as a client
// query would, and compare the day records it gives with the days expected.
class BusyDaysLayerTest : public RecurringFixture {
protected:
    // The range is not passed as such: the layer gets it from two conditions, events ending after
    // `from` and starting before `to`.
    std::unique_ptr<TwContainerLayer> Open(uint32_t from, uint32_t to) {
        return CreateQueryLayer(levels_, UString(u"BusyDays.Client.Rights"), Names({u"Uid", u"Titles"}),
                                Query({{u"EndDate", kAfter, Time(from)}, {u"StartDate", kBefore, Time(to)}}));
    }
    // The uids of the days marked, first day first.
    std::vector<std::string> Days(uint32_t from, uint32_t to) {
        auto layer = Open(from, to);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing layer is only
        // recorded here and the check before Run keeps it from being used.
        EXPECT_NE(dynamic_cast<TwBusyDaysLayer*>(layer.get()), nullptr);
        TwPropertySetUpdateList result;
        if (layer) layer->Run(result);
        std::vector<std::string> days;
        // The layer hands out the latest day first, so the list is walked from its end. The
        // unsigned index counts from Count() down to 1 and reads i - 1, which also makes an empty
        // list end at once.
        for (uint16_t i = result.Count(); i > 0; --i) days.push_back(Narrow(result.At(i - 1)->Uid));
        return days;
    }
};

TEST_F(BusyDaysLayerTest, MarksTheDaysAnEventLiesOn) {
    struct Case {
        const char* label;
        tools::DateTime start, end;
        std::vector<std::string> days;
    };
    // An end at 00:00 leaves its day out: 22:00 on the 5th to 00:00 on the 6th marks the 5th
    // alone. An event without length at 00:00 still marks its day, or it would have none. The last
    // case starts on the 2nd, but the range opens on the 4th, so only the 4th and 5th are marked.
    const Case cases[] = {
        {"ends at midnight", At(20240305, 22000000), At(20240306, 0), {"20240305"}},
        {"into a third day", At(20240305, 22000000), At(20240307, 1000000), {"20240305", "20240306", "20240307"}},
        {"no length at midnight", At(20240306, 0), At(20240306, 0), {"20240306"}},
        {"partly outside", At(20240302, 10000000), At(20240305, 1000000), {"20240304", "20240305"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwObject* event = AddEvent(u"Party", c.start, c.end);
        EXPECT_EQ(Days(20240304, 20240310), c.days);
        // The cases share one range, so an event left behind would add its days to the next case's
        // result.
        Items(u"alice").RemoveObject(UString(), event);
    }
}

TEST_F(BusyDaysLayerTest, DayRecordAndItsUpdates) {
    // Both events lie on the 5th, so they must share one record that carries two titles.
    TwObject* party = AddEvent(u"Party", At(20240305, 20000000), At(20240305, 22000000));
    TwObject* dinner = AddEvent(u"Dinner", At(20240305, 18000000), At(20240305, 19000000));
    auto layer = CreateQueryLayer(levels_, UString(u"BusyDays.Client.Rights"), Names({u"Uid", u"Date", u"Titles"}),
                                  Query({{u"EndDate", kAfter, Time(20240304)}, {u"StartDate", kBefore, Time(20240310)}}));
    ASSERT_NE(layer, nullptr);
    binding::Reference<dataview_test::RecordingQueryListener> listener(
        tools::Make<dataview_test::RecordingQueryListener>().get());
    // Set before Run: with a listener the result ends with an UpdateComplete entry, which Days,
    // running without one, does not get, and later removals are reported to it.
    layer->SetQueryListener(listener->AsListener());
    TwPropertySetUpdateList result;
    layer->Run(result);
    ASSERT_EQ(result.Count(), 2);  // the day and UpdateComplete
    const TwPropertySetUpdate& day = *result.At(0);
    EXPECT_EQ(Narrow(day.Uid), "20240305");
    EXPECT_EQ(TextOf(day.Values, u"Uid"), "20240305");
    EXPECT_EQ(TimeOf(day.Values, u"Date"), "20240305 0");
    const TwValueHolder* titles = Find(day.Values, u"Titles");
    ASSERT_NE(titles, nullptr);
    // The value is reached through an unchecked cast on the next line, so its type is asserted
    // first, and the count before the two elements are read.
    ASSERT_EQ(titles->GetType(), GetSequenceType(GetUStringType()));
    const TwValueList& texts = *static_cast<const TwValueList*>(titles->GetValue());
    ASSERT_EQ(texts.Count(), 2);
    // Compared as a set, because the order of the titles within a day is left open.
    std::set<std::string> names = {Narrow(*static_cast<const UString*>(texts[0])),
                                   Narrow(*static_cast<const UString*>(texts[1]))};
    EXPECT_EQ(names, (std::set<std::string>{"Dinner", "Party"}));
    // Drops what was recorded while the query opened, so that the next Take holds only the calls
    // caused by the removals.
    listener->Take();

    Items(u"alice").RemoveObject(UString(), party);
    Items(u"alice").RemoveObject(UString(), dinner);
    const auto calls = listener->Take();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].size(), 1u);
    // rfind with position 0 tests for a prefix. With Party gone the day still has Dinner, so it is
    // sent as changed (3); once Dinner goes too the day has no event left and is sent as removed
    // (1).
    EXPECT_EQ(calls[0][0].rfind("3 20240305 ", 0), 0u) << calls[0][0];
    EXPECT_EQ(calls[1], std::vector<std::string>{"1 20240305"});
}

TEST_F(BusyDaysLayerTest, RangeBeyondTheDayCountIsRefused) {
    // The two dates are 73049 days apart. The refusal comes from CreateQueryLayer itself, so no
    // layer exists that could be run.
    EXPECT_THROW(CreateQueryLayer(levels_, UString(u"BusyDays.Client.Rights"), Names({u"Uid"}),
                                  Query({{u"EndDate", kAfter, Time(19000101)}, {u"StartDate", kBefore, Time(21000101)}})),
                 binding::IllegalArgumentException);
}

}  // namespace
}  // namespace rights_test
