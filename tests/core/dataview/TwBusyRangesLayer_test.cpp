// The free/busy layer: spans of one busy type that overlap or touch merge
// into one range, free time is left out, and a live query gets the
// difference of each change; with the range predicates beneath it.
#include "core/dataview/TwBusyRangesLayer.h"

#include "core/items/TwEvent.h"
#include "layer_test_support.h"
#include "recurring_test_support.h"

namespace rights_test {
namespace {

// Puts every span on the same date, so that the times alone decide how two spans lie to each
// other; 9300000 is 9:30.
TwBusyRange Span(int32_t from, int32_t to, const char16_t* uid = u"x", uint16_t type = TwBusyType::kBusy) {
    TwBusyRange r;
    r.Uid = UString(uid);
    r.StartDate = tools::DateTime(tools::Date(20240305), tools::Time(from));
    r.EndDate = tools::DateTime(tools::Date(20240305), tools::Time(to));
    r.BusyType = type;
    return r;
}

TEST(BusyRangeTest, Predicates) {
    const TwBusyRange nine = Span(9000000, 10000000), ten = Span(10000000, 11000000);
    // The spans share only the instant 10:00, which counts as touching and not as overlapping.
    EXPECT_FALSE(TwBusyRange::Overlaps(nine, ten));
    EXPECT_TRUE(TwBusyRange::OverlapsOrTouches(nine, ten));
    const TwBusyRange same = Span(9000000, 10000000);
    // Overlaps answers false for two spans of equal extent as well; a caller that must catch those
    // needs OverlapsOrTouches or SameExtent.
    EXPECT_FALSE(TwBusyRange::Overlaps(nine, same));
    EXPECT_TRUE(TwBusyRange::OverlapsOrTouches(nine, same));
    EXPECT_TRUE(TwBusyRange::SameExtent(nine, same));
    EXPECT_EQ(TwBusyRange::Compare(nine, same), 0);
    const TwBusyRange long_ = Span(9000000, 12000000);
    // With equal starts the longer span comes first, so 9:00-12:00 sorts before 9:00-10:00.
    EXPECT_EQ(TwBusyRange::Compare(long_, nine), -1);
    EXPECT_TRUE(TwBusyRange::SortsAfter(nine, long_));
    // A span contains itself, but not strictly; 9:30-11:00 passes the strict test because both of
    // its ends lie inside 9:00-12:00.
    EXPECT_TRUE(TwBusyRange::Contains(long_, long_));
    EXPECT_FALSE(TwBusyRange::ContainsStrictly(long_, long_));
    EXPECT_TRUE(TwBusyRange::ContainsStrictly(long_, Span(9300000, 11000000)));
}

// A span of its own that answers only its start and end.
class PlainSpan final : public TwDateRange {
public:
    PlainSpan(int32_t from, int32_t to)
        : start_(tools::Date(20240305), tools::Time(from)), end_(tools::Date(20240305), tools::Time(to)) {}
    // Returns a reference into the span, as the base class asks, so the result is valid only while
    // the span lives and the dates have to be members.
    const tools::DateTime& GetStart() const override { return start_; }
    const tools::DateTime& GetEnd() const override { return end_; }

private:
    tools::DateTime start_;
    tools::DateTime end_;
};

// The predicates take a TwDateRange, so a class unrelated to TwBusyRange can be compared with one,
// on either side of the call.
TEST(BusyRangeTest, ThePredicatesReadAnySpanThroughItsStartAndEnd) {
    const PlainSpan nine(9000000, 10000000);
    const TwBusyRange ten = Span(10000000, 11000000);
    // Seen through the base class, a TwBusyRange must answer with its own StartDate and EndDate,
    // or the predicates would work on other times than its fields hold.
    const TwDateRange& asSpan = ten;
    EXPECT_EQ(asSpan.GetStart(), ten.StartDate);
    EXPECT_EQ(asSpan.GetEnd(), ten.EndDate);
    EXPECT_FALSE(TwBusyRange::Overlaps(nine, ten));
    // The later span is passed first here: touching does not depend on the order of the arguments,
    // while Compare below changes its sign with it.
    EXPECT_TRUE(TwBusyRange::OverlapsOrTouches(ten, nine));
    EXPECT_TRUE(TwBusyRange::SortsBefore(nine, ten));
    EXPECT_EQ(TwBusyRange::Compare(ten, nine), 1);
    EXPECT_TRUE(TwBusyRange::Contains(Span(8000000, 12000000), nine));
    EXPECT_TRUE(TwBusyRange::SameExtent(nine, Span(9000000, 10000000)));
}

TEST(BusyRangeTest, InsertSortedPutsTheLongerFirstAndKeepsEqualsInOrder) {
    const TwBusyRange shortOne = Span(9000000, 10000000, u"s"), longOne = Span(9000000, 12000000, u"l"),
                      equal = Span(9000000, 10000000, u"e"), early = Span(8000000, 8300000, u"a");
    std::vector<const TwBusyRange*> list;
    // The list holds pointers only, so the ranges must outlive it. Step by step it grows from s to
    // ls, as the longer span goes before the shorter one with the same start, then to lse, as an
    // equal goes behind those already there, and last to alse, as 8:00 is the earliest start.
    for (const TwBusyRange* r : {&shortOne, &longOne, &equal, &early}) TwBusyRange::InsertSorted(list, r);
    std::string order;
    for (const TwBusyRange* r : list) order += Narrow(r->Uid);
    EXPECT_EQ(order, "alse");
}

TEST(BusyRangeTest, MergeJoinsTouchingSpansOfOneTypeAndDropsFreeTime) {
    const std::vector<TwBusyRange> spans = {Span(10000000, 11000000, u"B"), Span(9000000, 10000000, u"A"),
                                            Span(10150000, 10450000, u"in"), Span(9300000, 9400000, u"t", 2),
                                            Span(8000000, 12000000, u"free", TwBusyType::kFree)};
    // The input is unsorted on purpose. A (9:00-10:00) and B (10:00-11:00) touch and become
    // 9:00-11:00 under the uid of the earlier one. The span t lies within that time but has
    // another type, so it stays apart, and the free span is dropped although it covers all the
    // others.
    const auto picture = TwBusyRangesLayer::Merge(spans);
    ASSERT_EQ(picture.size(), 2u);
    // Ranges of different types are not ordered by start among each other: t starts at 9:30 and
    // still stands before A, which starts at 9:00.
    EXPECT_EQ(Narrow(picture[0].range.Uid), "t");
    EXPECT_EQ(Narrow(picture[1].range.Uid), "A");
    EXPECT_EQ(picture[1].range.StartDate.GetTime().GetTime(), 9000000);
    EXPECT_EQ(picture[1].range.EndDate.GetTime().GetTime(), 11000000);
    EXPECT_EQ(picture[1].parts, 2u);  // the span inside widened nothing
}

// Records every list as rights_test::Describe writes it (with times).
class TimesListener final : public dataview_test::QueryListenerBase {
public:
    // Each call becomes one entry, so a test can tell two changes sent together from two separate
    // calls.
    void updateQuery(const TwPropertySetUpdateList& changes) override { calls.push_back(Describe(changes)); }
    // Hands over the calls and leaves the list empty, so each Take covers just what came since the
    // one before.
    std::vector<std::vector<std::string>> Take() { return std::exchange(calls, {}); }
    std::vector<std::vector<std::string>> calls;
};

// The layer stays open for the whole test: items are inserted, removed and updated beneath it, and
// listener_ shows which differences it sends.
class BusyRangesLayerTest : public RecurringFixture {
protected:
    // Inserts straight into alice's items. The zone is utc, and the tests expect the layer to give
    // the very times passed here.
    TwObject* AddBusy(int32_t from, int32_t to, uint16_t type = TwBusyType::kBusy) {
        return Insert(Items(u"alice"), Values({{u"Title", Text(u"Busy")},
                                               {u"StartDate", Time(20240305, from)},
                                               {u"EndDate", Time(20240305, to)},
                                               {u"TimeZoneUid", Text(u"utc")},
                                               {u"BusyType", Number(type)},
                                               {u"Owner", One(Participant(UrlOf(u"alice"), 3))}}));
    }
    void Open() {
        layer_ = CreateQueryLayer(levels_, UString(u"BusyRanges.Client.Rights"),
                                  Names({u"Uid", u"StartDate", u"EndDate", u"BusyType"}),
                                  Query({{u"EndDate", kAfter, Time(20240305)}, {u"StartDate", kBefore, Time(20240306)}}));
        ASSERT_NE(dynamic_cast<TwBusyRangesLayer*>(layer_.get()), nullptr);
        // Must come before Run, since the first Take expects the opening picture, closed by "4",
        // among the recorded calls.
        layer_->SetQueryListener(listener_->AsListener());
        TwPropertySetUpdateList first;
        layer_->Run(first);
    }

    // The fixture's destructor would free layer_ only after the base class had torn down what the
    // layer still reads, so it is released here first.
    void TearDown() override {
        layer_.reset();  // before the levels it reads
        RecurringFixture::TearDown();
    }

    binding::Reference<TimesListener> listener_{tools::Make<TimesListener>().get()};
    std::unique_ptr<TwContainerLayer> layer_;
};

TEST_F(BusyRangesLayerTest, TouchingSpansMergeAndALiveQueryGetsTheDifference) {
    // Both are there before the query opens and touch at 10:00, so the first picture already shows
    // them as one range under the uid of a; the free span across them must not appear.
    TwObject* a = AddBusy(9000000, 10000000);
    TwObject* b = AddBusy(10000000, 11000000);
    AddBusy(8000000, 12000000, TwBusyType::kFree);
    Open();
    const std::string ab = "20240305 9000000-20240305 11000000";
    EXPECT_EQ(listener_->Take(), (std::vector<std::vector<std::string>>{
                                     {"2 " + Narrow(UidOf(a)) + " " + ab, "4"}}));

    // c starts where the merged range ends and widens it to 12:00. A range merged from several
    // spans is not sent as changed: the old one is removed (1) and the new one inserted (2) under
    // the same uid, in one call and in that order.
    TwObject* c = AddBusy(11000000, 12000000);
    EXPECT_EQ(listener_->Take(),
              (std::vector<std::vector<std::string>>{
                  {"1 " + Narrow(UidOf(a)), "2 " + Narrow(UidOf(a)) + " 20240305 9000000-20240305 12000000"}}));

    // A span inside the shown range changes nothing; nor does free time.
    TwObject* inside = AddBusy(10150000, 10450000);
    TwObject* free = AddBusy(13000000, 14000000, TwBusyType::kFree);
    Items(u"alice").RemoveObject(UString(), inside);
    Items(u"alice").RemoveObject(UString(), free);
    EXPECT_TRUE(listener_->Take().empty());

    // Without b nothing joins a and c any more, so 9:00-12:00 falls apart into 9:00-10:00 and
    // 11:00-12:00. The removal and both new ranges come in one call; taking out c afterwards only
    // removes its range.
    Items(u"alice").RemoveObject(UString(), b);
    Items(u"alice").RemoveObject(UString(), c);
    const auto calls = listener_->Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"1 " + Narrow(UidOf(a)), "2 " + Narrow(UidOf(a)) +
                                                                              " 20240305 9000000-20240305 10000000",
                                                  "2 " + Narrow(UidOf(c)) + " 20240305 11000000-20240305 12000000"}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"1 " + Narrow(UidOf(c))}));

    // A basic range moved is a change; a new busy type moves it to another picture.
    stack_->Update(stack_->client, a, Values({{u"EndDate", Time(20240305, 10300000)}}));
    // The query does not ask for the title, so this update sends nothing, and the list below holds
    // only the call for the new end, a change (3) because the range consists of a alone.
    stack_->Update(stack_->client, a, Values({{u"Title", Text(u"Other")}}));
    EXPECT_EQ(listener_->Take(), (std::vector<std::vector<std::string>>{
                                     {"3 " + Narrow(UidOf(a)) + " 20240305 9000000-20240305 10300000"}}));
    // Lies within a's 9:00-10:30 but has another type, so it is sent as a range of its own and a
    // is left as it is.
    TwObject* tentative = AddBusy(10000000, 10150000, TwBusyType::kTentative);
    EXPECT_EQ(listener_->Take().size(), 1u);  // types apart: a range of its own
    (void)tentative;
}

}  // namespace
}  // namespace rights_test
