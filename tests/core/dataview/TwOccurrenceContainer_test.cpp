// Changing one occurrence of a series: the whole series changes when the
// first occurrence moves or only other values change, a later occurrence
// moved splits the series, a split the rights refuse changes nothing, and
// times keep their zones through a split.
#include "core/dataview/TwOccurrenceContainer.h"

#include <algorithm>

#include "core/dataview/OccurrenceId.h"
#include "core/items/TwEvent.h"
#include "recurring_test_support.h"

namespace rights_test {
namespace {

// Full access, but no new items.
class NoInsertRightsHandler : public TwItemRightsHandler {
public:
    using TwItemRightsHandler::TwItemRightsHandler;
    // With inserts refused, a split can find and read the series but cannot store the copy that
    // would carry its later part.
    bool MayInsert() override { return false; }
};

// Runs the occurrence container over the fixture's client items and also hands it to the layers
// through levels_, so a test can change an occurrence and then look at the result as the
// occurrences layer shows it.
class OccurrenceContainerTest : public RecurringFixture {
protected:
    void SetUp() override {
        RecurringFixture::SetUp();
        occurrences_ = std::make_unique<TwOccurrenceContainer>(&stack_->client);
        levels_.occurrenceContainer = occurrences_.get();
    }
    void TearDown() override {
        // The container was built on a pointer to stack_->client, so it goes before the base
        // fixture's teardown.
        occurrences_.reset();
        RecurringFixture::TearDown();
    }

    void Update(TwContainer& container, TwObject* object, const UString& id, TwPropertyValueList values) {
        // Handles are resolved in the list before it is passed on; values is taken by value, so
        // this works on the helper's own copy and callers can pass temporaries.
        container.ResolveValueHandles(values);
        container.UpdateObject(id, object, values, 0);
    }
    // Daily 09:00-10:00 from 2024-03-01.
    TwEvent* AddDaily(const char16_t* zone = u"utc") {
        return dynamic_cast<TwEvent*>(
            AddEvent(u"Standup", At(20240301, 9000000), At(20240301, 10000000), Rules({Rule(1)}), zone));
    }
    std::vector<TwEvent*> Events() {
        std::vector<TwEvent*> events;
        auto cursor = Items(u"alice").Query(TwPropertySetQuery());
        while (cursor->HasNext()) {
            auto* event = dynamic_cast<TwEvent*>(cursor->Next());
            // An item with removed set can still come out of the cursor, so it is skipped here;
            // the counts in the tests are of live events only.
            if (event != nullptr && event->removed == 0) events.push_back(event);
        }
        return events;
    }
    // Gives the end of the first rule as text: its date, "open" for a rule without an end, "no
    // rule" for an event that does not repeat. The three stay distinct in a failed comparison.
    static std::string RuleEnd(const TwEvent& event) {
        const TwRecurrency* rule = event.Recurrencies.Count() > 0 ? event.Recurrencies.At(0) : nullptr;
        if (rule == nullptr) return "no rule";
        return rule->EndDate.IsSet() ? std::to_string(rule->EndDate.Get()->GetDate()) : "open";
    }

    std::unique_ptr<TwOccurrenceContainer> occurrences_;
};

// Moving 3 March from 09:00 to 10:00 leaves 1 and 2 March with the old series, whose rule now ends
// on 20240302, the day before the moved occurrence. A new event starts on 3 March at 10:00 and
// repeats without an end.
TEST_F(OccurrenceContainerTest, MovingTheThirdOccurrenceSplitsTheSeries) {
    TwEvent* series = AddDaily();
    const UString uid = series->Uid;
    // The id names the occurrence by the start it has before the change, 09:00; the new start is
    // only in the values.
    Update(*occurrences_, series, uid + UString(u"\\20240303\\9000000"),
           Values({{u"StartDate", Time(20240303, 10000000)}, {u"EndDate", Time(20240303, 11000000)}}));

    const std::vector<TwEvent*> events = Events();
    ASSERT_EQ(events.size(), 2u);
    // The original object is shortened in place and keeps its uid, so pointers to it stay valid;
    // the copy is the one that gets a new uid.
    EXPECT_EQ(events[0], series);
    EXPECT_EQ(TimeText(series->StartDate), "20240301 9000000");
    EXPECT_EQ(RuleEnd(*series), "20240302");
    TwEvent* copy = events[1];
    EXPECT_NE(copy->Uid, uid);
    EXPECT_EQ(TimeText(copy->StartDate), "20240303 10000000");
    EXPECT_EQ(TimeText(copy->EndDate), "20240303 11000000");
    EXPECT_EQ(RuleEnd(*copy), "open");
    EXPECT_EQ(Narrow(copy->Title), "Standup");

    // As the occurrences layer shows the two: the old ones keep their times.
    auto layer = CreateQueryLayer(levels_, UString(u"Recurring.Client.Rights"), Names({u"Title"}),
                                  Query({{u"EndDate", kAfter, Time(20240301)}, {u"StartDate", kBefore, Time(20240305)}}));
    TwPropertySetUpdateList updates;
    layer->Run(updates);
    std::vector<std::string> shown;
    for (uint16_t i = 0; i < updates.Count(); ++i) shown.push_back(TimeOf(updates.At(i)->Values, u"StartDate"));
    // The order of the layer's entries is not under test. Each day appears once, so sorting the
    // texts sorts by date, though "10000000" alone would sort before "9000000".
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"20240301 9000000", "20240302 9000000", "20240303 10000000",
                                               "20240304 10000000"}));
}

// None of these changes may split the series: afterwards there is still one event, its rule is
// open, and the values sit on the series itself. A title set through the 5 March occurrence
// therefore leaves the start at 1 March.
TEST_F(OccurrenceContainerTest, WholeSeriesChanges) {
    struct Case {
        const char* label;
        const char16_t* occurrence;  // the id's date and time; null: the plain uid
        std::initializer_list<std::pair<const char16_t*, TwValueHolder>> values;
        const char* start;
        const char* end;
        const char* title;
    };
    const Case cases[] = {
        {"a title on a later occurrence", u"\\20240305\\9000000", {{u"Title", Text(u"Daily")}},
         "20240301 9000000", "20240301 10000000", "Daily"},
        {"the first occurrence moved", u"\\20240301\\9000000",
         {{u"StartDate", Time(20240301, 10000000)}, {u"EndDate", Time(20240301, 11000000)}},
         "20240301 10000000", "20240301 11000000", "Standup"},
        {"a plain uid with a start moves the series, not at now", nullptr,
         {{u"StartDate", Time(20240302, 8000000)}, {u"EndDate", Time(20240302, 9000000)}},
         "20240302 8000000", "20240302 9000000", "Standup"},
        {"an end before the start ends at the start", nullptr, {{u"EndDate", Time(20240229, 9000000)}},
         "20240301 9000000", "20240301 9000000", "Standup"},
    };
    // Each round adds its own series and removes it at the end, otherwise the count of one event
    // would fail from the second case on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwEvent* series = AddDaily();
        const UString id = c.occurrence != nullptr ? series->Uid + UString(c.occurrence) : series->Uid;
        Update(*occurrences_, series, id, TwPropertyValueList(Values(c.values)));
        EXPECT_EQ(Events().size(), 1u);
        EXPECT_EQ(TimeText(series->StartDate), c.start);
        EXPECT_EQ(TimeText(series->EndDate), c.end);
        EXPECT_EQ(Narrow(series->Title), c.title);
        // A split would have given this rule an end date.
        EXPECT_EQ(RuleEnd(*series), "open");
        Items(u"alice").RemoveObject(series, false);
    }
}

// Shortening the old series and storing the copy must succeed or fail together. If the rule were
// ended although the copy is refused, every occurrence from 3 March on would be lost.
TEST_F(OccurrenceContainerTest, SplitWhoseCopyIsRefusedLeavesTheSeries) {
    TwEvent* series = AddDaily();
    ItemStack<NoInsertRightsHandler> refusing(*server_, u"alice", u"alice");
    // The second stack works on the same server and user but has a handler of its own, which needs
    // the view zone too, as the id and the new times are given in it.
    refusing.clientHandler->SetViewTimeZone(&view_);
    TwOccurrenceContainer occurrences(&refusing.client);
    Update(occurrences, series, series->Uid + UString(u"\\20240303\\9000000"),
           Values({{u"StartDate", Time(20240303, 10000000)}, {u"EndDate", Time(20240303, 11000000)}}));
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_EQ(RuleEnd(*series), "open");
    EXPECT_EQ(TimeText(series->StartDate), "20240301 9000000");
}

TEST_F(OccurrenceContainerTest, SplitKeepsTheSeriesZone) {
    // 09:00 in a zone two hours ahead is 07:00 in the view.
    TwEvent* series = AddDaily(u"plus2");
    // The id and the values are in view time, the stored event in plus2: 07:00 names the 09:00
    // occurrence, and the new 07:30 to 08:30 is stored as 09:30 to 10:30.
    Update(*occurrences_, series, series->Uid + UString(u"\\20240303\\7000000"),
           Values({{u"StartDate", Time(20240303, 7300000)}, {u"EndDate", Time(20240303, 8300000)}}));
    const std::vector<TwEvent*> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Narrow(events[1]->TimeZoneUid), "plus2");
    EXPECT_EQ(TimeText(events[1]->StartDate), "20240303 9300000");
    EXPECT_EQ(TimeText(events[1]->EndDate), "20240303 10300000");
    EXPECT_EQ(RuleEnd(*events[0]), "20240302");
}

// Asked for the series itself, the container answers with the id of its first occurrence, and an
// empty name list yields no values. Removing through the id of 4 March takes the whole series
// away, not just that day.
TEST_F(OccurrenceContainerTest, IdsReadsAndRemoval) {
    TwEvent* series = AddDaily();
    UString id;
    ASSERT_TRUE(occurrences_->GetUid(series, id));
    EXPECT_EQ(id, series->Uid + UString(u"\\20240301\\9000000"));
    TwPropertyValueList values;
    occurrences_->GetValues(series, TwPropertyNameList(), values);
    EXPECT_EQ(values.Count(), 0);
    occurrences_->RemoveObject(series->Uid + UString(u"\\20240304\\9000000"), series);
    EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace rights_test
