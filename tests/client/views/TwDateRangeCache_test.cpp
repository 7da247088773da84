// The item cache over hand-fed range queries: ranges of the shown dates and
// their query terms, when SetDates reloads, the merge of notices (one copy
// of an item known at a time, one reset for a run, one load complete when
// every range completed), lookups by uid and piece, and a reload from
// inside a notice.
#include "client/views/common/TwDateRangeCache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/client/views/range_cache_test_support.h"

namespace {

using namespace range_test;

using RangeList = std::vector<std::pair<uint32_t, uint32_t>>;

// Turns yyyymmdd numbers into dates in the order given; nothing is sorted or dropped here, so a
// test controls exactly what the cache receives.
std::vector<Date> Dates(std::initializer_list<uint32_t> dates) {
    std::vector<Date> list;
    for (uint32_t date : dates) list.emplace_back(date);
    return list;
}

// What decides is the number of days strictly between two shown dates. From 1 to 17 May these are
// the 2nd to the 16th, 15 days, and one range bridges them; from 1 to 18 May there are 16, and
// each date gets a range of its own.
TEST_F(RangeCacheTest, GapsOfMoreThanFifteenDaysSplitRanges) {
    struct Case {
        const char* name;
        std::vector<Date> dates;
        RangeList ranges;
    };
    // The month-end cases prove that calendar days are counted. Between 25 January and 10 February
    // lie 6 days of January and 9 of February, 15 in all, though the yyyymmdd numbers differ by
    // 85; a plain subtraction would split them.
    const Case cases[] = {
        {"one date", Dates({20260501}), {{20260501, 20260501}}},
        {"15 days between", Dates({20260501, 20260517}), {{20260501, 20260517}}},
        {"16 days between", Dates({20260501, 20260518}), {{20260501, 20260501}, {20260518, 20260518}}},
        {"across a month end", Dates({20260125, 20260210}), {{20260125, 20260210}}},
        {"across a month end, a day more", Dates({20260125, 20260211}), {{20260125, 20260125}, {20260211, 20260211}}},
        {"a work week and a far day", Dates({20260504, 20260505, 20260506, 20260601}),
         {{20260504, 20260506}, {20260601, 20260601}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One cache serves all cases, so a range left over from the case before would show up in
        // the comparison as well.
        cache_->Reload(c.dates);
        EXPECT_EQ(Ranges(), c.ranges);
    }
}

// Overlap takes two terms that cross over: the item's end is compared with the start of the first
// day, and its start with hour 24 of the last day. Comparing starts with starts would lose items
// that began before the range and reach into it.
TEST_F(RangeCacheTest, RangeQueryAsksForItemsOverlappingItsDays) {
    cache_->Reload(Dates({20260501, 20260503}));
    ASSERT_EQ(server_->queries.size(), 1u);
    const TwPropertyQueryList& terms = server_->queries[0].terms.Query;
    ASSERT_EQ(terms.Count(), 2);
    DateTime at;
    EXPECT_EQ(terms.At(0)->PropertyName, UString(u"EndDate"));
    EXPECT_EQ(terms.At(0)->Operator, 1);
    // Asserted rather than expected, because the next line reads the extracted value.
    ASSERT_TRUE(ExtractDateTime(terms.At(0)->Value, at));
    EXPECT_EQ(at, At(20260501, 0));
    EXPECT_EQ(terms.At(1)->PropertyName, UString(u"StartDate"));
    EXPECT_EQ(terms.At(1)->Operator, 0x4010);
    ASSERT_TRUE(ExtractDateTime(terms.At(1)->Value, at));
    EXPECT_EQ(at, At(20260503, 24));
    // 2 May was not in the list, yet it counts as loaded because the range runs through it. 4 May
    // lies just past the end and does not.
    EXPECT_TRUE(cache_->IsDateLoaded(Date(20260502)));  // bridged
    EXPECT_FALSE(cache_->IsDateLoaded(Date(20260504)));
}

TEST_F(RangeCacheTest, SetDatesReloadsUnlessTheSpanMatches) {
    // With no range loaded the bounds read as these two far-apart dates, not as an empty date, so
    // they cannot tell a caller that nothing is loaded; the range count of 0 does.
    EXPECT_EQ(cache_->FirstLoadedDate(), Date(101));
    EXPECT_EQ(cache_->LastLoadedDate(), Date(30000101));
    EXPECT_FALSE(cache_->SetDates({}));  // nothing to show: nothing changes
    EXPECT_EQ(cache_->GetRangeCount(), 0);
    EXPECT_TRUE(listener_.log.empty());

    const std::vector<Date> week = Dates({20260504, 20260505, 20260506});
    // True means that a reload took place, and the listener hears of it as a single 64, the reset
    // notice.
    EXPECT_TRUE(cache_->SetDates(week));
    EXPECT_EQ(listener_.Take(), "64");
    // The count is kept to show that a repeated span sends nothing to the server, rather than
    // querying again without a notice.
    const size_t queries = server_->queries.size();
    EXPECT_FALSE(cache_->SetDates(week));
    EXPECT_EQ(server_->queries.size(), queries);
    EXPECT_TRUE(listener_.log.empty());

    // 5 and 6 May are already covered by the loaded 4 to 6 May, but the first date differs, so the
    // cache loads anew instead of keeping the wider range.
    EXPECT_TRUE(cache_->SetDates(Dates({20260505, 20260506})));  // inside, but not the span
    EXPECT_EQ(listener_.Take(), "64");
    EXPECT_EQ(Ranges(), (RangeList{{20260505, 20260506}}));
    // The list of queries still holds the first load's query at its front; the reload must have
    // released it.
    EXPECT_TRUE(server_->queries.front().released);
    // An empty list leaves the loaded range in place, through SetDates and through Reload alike.
    // Only Clear drops ranges without loading others.
    EXPECT_FALSE(cache_->SetDates({}));
    cache_->Reload({});
    EXPECT_EQ(Ranges(), (RangeList{{20260505, 20260506}}));
    EXPECT_TRUE(listener_.log.empty());
}

TEST_F(RangeCacheTest, OneRangePassesEverything) {
    cache_->Reload(Dates({20260501}));
    // Take returns the notices so far and empties the log, so the reset caused by Reload does not
    // show up in the next comparison.
    listener_.Take();
    // With a single range there is nothing to merge, so even the 8 that comes before the 16 of an
    // update gets through. With two ranges the listener is told only the 16.
    Feed(Date(20260501), Records().Insert(u"x", At(20260501, 9), At(20260501, 10)).Update(u"x", u"new").Loaded());
    EXPECT_EQ(listener_.Take(), "4:x 8:x 16:x 128");
    Feed(Date(20260501), Records().Reset());
    EXPECT_EQ(listener_.Take(), "64");
}

TEST_F(RangeCacheTest, ClearTellsAResetWithoutViewOrItem) {
    cache_->Reload(Dates({20260501, 20260601}));
    listener_.Take();
    cache_->Clear();
    // The log is compared in place because Take would empty the list of views too, and that is
    // checked next. Two ranges go, yet one reset is told.
    ASSERT_EQ(listener_.log, std::vector<std::string>{"64"});
    // A reset from Clear belongs to no range, so its view is null; a listener must not rely on a
    // view being there.
    EXPECT_EQ(listener_.views, std::vector<TwClientDataView*>{nullptr});
    EXPECT_EQ(cache_->GetRangeCount(), 0);
}

// Starts each test with two empty ranges that are still loading: 1 and 18 May have 16 days between
// them, one more than a range bridges.
class TwoRangesTest : public RangeCacheTest {
protected:
    static constexpr uint32_t kFirst = 20260501;
    static constexpr uint32_t kSecond = 20260518;
    void SetUp() override {
        RangeCacheTest::SetUp();
        cache_->Reload(Dates({kFirst, kSecond}));
        // Stops here if the dates no longer split, since First and Second index ranges 0 and 1.
        ASSERT_EQ(cache_->GetRangeCount(), 2);
        listener_.Take();
    }
    TwDateRangeDataView* First() const { return cache_->GetRange(0); }
    TwDateRangeDataView* Second() const { return cache_->GetRange(1); }
    // "both" lies in the two ranges, "a" in the first only, "b" in the second.
    void LoadBoth() {
        // The first range completes while the second is still loading, so the load complete comes
        // only with the second call. By then the second range's copy of "both" has replaced the
        // first's as the one the listener knows.
        Feed(Date(kFirst), Records().Insert(u"both", At(kFirst, 9), At(kSecond, 9)).Insert(u"a", At(kFirst, 9),
                                                                                        At(kFirst, 10)).Loaded());
        Feed(Date(kSecond), Records().Insert(u"both", At(kFirst, 9), At(kSecond, 9)).Insert(u"b", At(kSecond, 9),
                                                                                         At(kSecond, 10)).Loaded());
    }
};

TEST_F(TwoRangesTest, AnItemInTwoRangesIsKnownOnce) {
    Feed(Date(kFirst), Records().Insert(u"both", At(kFirst, 9), At(kSecond, 9)).Loaded());
    EXPECT_EQ(listener_.Take(), "4:both");  // no load complete: the second range is loading
    Feed(Date(kSecond), Records().Insert(u"both", At(kFirst, 9), At(kSecond, 9)).Loaded());
    // The first copy is retracted before the second is announced.
    EXPECT_EQ(listener_.Take(), "32:both 4:both 128");
    EXPECT_EQ(listener_.Known(), std::vector<std::string>{"both"});
    EXPECT_EQ(listener_.duplicates, 0);

    // A change reaches the listener through the copy it knows only.
    Feed(Date(kFirst), Records().Update(u"both", u"first's"));
    // The listener now holds the second range's copy, so a change to the first's must stay silent;
    // passing it on would report a copy the listener has already been told to drop.
    EXPECT_EQ(listener_.Take(), "");
    Feed(Date(kSecond), Records().Update(u"both", u"second's"));
    EXPECT_EQ(listener_.Take(), "16:both");

    // Its announced copy goes: the other copy takes its place.
    Feed(Date(kSecond), Records().Remove(u"both"));
    // The views are read before Take empties them. Entry 0 belongs to the removal, entry 1 to the
    // new announcement, which must name the first range as the source of the remaining copy.
    ASSERT_EQ(listener_.views.size(), 2u);
    EXPECT_EQ(listener_.views[1], First());
    EXPECT_EQ(listener_.Take(), "32:both 4:both");
    EXPECT_EQ(listener_.Known(), std::vector<std::string>{"both"});
    Feed(Date(kFirst), Records().Remove(u"both"));
    // No other copy is left, so this removal is not followed by an announcement.
    EXPECT_EQ(listener_.Take(), "32:both");
    EXPECT_TRUE(listener_.Known().empty());
}

TEST_F(TwoRangesTest, ResetsBackToBackAndLoadsGiveOneNoticeEach) {
    LoadBoth();
    listener_.Take();
    Feed(Date(kFirst), Records().Reset());
    Feed(Date(kSecond), Records().Reset());
    // The second reset adds nothing, because no other notice reached the listener since the first.
    EXPECT_EQ(listener_.Take(), "64");
    Feed(Date(kFirst), Records().Loaded());
    // One range is complete and the other is not, so the load complete is held back until the
    // second range's arrives.
    EXPECT_EQ(listener_.Take(), "");
    Feed(Date(kSecond), Records().Loaded());
    EXPECT_EQ(listener_.Take(), "128");
}

// The merged reset does not limit itself to one range, so items of the range that stayed loaded
// must be known afterwards too: "b" is expected although its range receives no new records.
TEST_F(TwoRangesTest, OneRangeResetAloneLosesNothingAndCompletes) {
    LoadBoth();
    EXPECT_EQ(listener_.Known(), (std::vector<std::string>{"a", "b", "both"}));
    listener_.Take();

    // The first range is reset (a reconnection) and loads again.
    Feed(Date(kFirst), Records().Reset());
    EXPECT_EQ(listener_.Take(), "64");
    Feed(Date(kFirst), Records().Insert(u"both", At(kFirst, 9), At(kSecond, 9)).Insert(u"a", At(kFirst, 9),
                                                                                    At(kFirst, 10)).Loaded());
    EXPECT_EQ(listener_.Known(), (std::vector<std::string>{"a", "b", "both"}));
    // The second range sent no further load complete, so its earlier one must still count. Only
    // the last notice is compared, which leaves the order of the announcements before it open.
    EXPECT_EQ(listener_.log.back(), "128");
    listener_.Take();

    // Then the second alone.
    Feed(Date(kSecond), Records().Reset());
    // The same from the other side: now "a" has to survive, and "both" must still be known through
    // one copy only.
    EXPECT_EQ(listener_.Take(), "64");
    Feed(Date(kSecond), Records().Insert(u"both", At(kFirst, 9), At(kSecond, 9)).Insert(u"b", At(kSecond, 9),
                                                                                     At(kSecond, 10)).Loaded());
    EXPECT_EQ(listener_.Known(), (std::vector<std::string>{"a", "b", "both"}));
    EXPECT_EQ(listener_.log.back(), "128");
    EXPECT_EQ(listener_.duplicates, 0);
}

TEST_F(TwoRangesTest, LookupsFindTheAnnouncedCopyAndFirstPieces) {
    // The second range's copy arrives first, so the first range's is the
    // one announced: a search from the last range meets the other first.
    Feed(Date(kSecond), Records().Insert(u"both", At(kFirst, 9), At(kSecond, 9)).Loaded());
    Feed(Date(kFirst), Records().Insert(u"both", At(kFirst, 9), At(kSecond, 9)).Loaded());
    TwVEvent* record = cache_->FindEventByUid(UString(u"both"));
    ASSERT_NE(record, nullptr);
    // Both ranges hold a record with this uid, so equal fields would prove nothing; the pointer
    // shows which copy was found.
    EXPECT_EQ(record, First()->FindItem(UString(u"both")));
    TwEventPiece* piece = cache_->FindPieceByUid(UString(u"both"));
    ASSERT_NE(piece, nullptr);
    // The lookup returns the very piece the listener was given, not an equal one, so a view can
    // compare pieces by address.
    EXPECT_EQ(piece, listener_.pieces.at("both").get());
    EXPECT_EQ(cache_->FindEventOfPiece(piece), record);
    EXPECT_EQ(cache_->GetEventUid(piece), UString(u"both"));
    EXPECT_EQ(cache_->GetItemKey(record), UString(u"both"));

    // Only a first piece names its event.
    TwEventPiece second;
    // Linked by hand to make a two-piece chain; a later piece yields an empty uid, and callers
    // have to go through GetFirstPiece.
    piece->Next = &second;
    second.Previous = piece;
    EXPECT_EQ(cache_->GetEventUid(&second), UString());
    EXPECT_EQ(cache_->GetEventUid(second.GetFirstPiece()), UString(u"both"));
    // "second" is a local, while the piece outlives this function; left linked, it would point to
    // a destroyed piece.
    piece->Next = nullptr;

    // Unknown uids give null and a null item gives an empty key, so a miss needs no check before
    // the key is asked for.
    EXPECT_EQ(cache_->FindEventByUid(UString(u"none")), nullptr);
    EXPECT_EQ(cache_->FindPieceByUid(UString(u"none")), nullptr);
    EXPECT_EQ(cache_->GetItemKey(nullptr), UString());
}

TEST_F(TwoRangesTest, ReloadFromInsideALoadCompleteIsClean) {
    bool reloaded = false;
    listener_.onTold = [&](uint32_t kind) {
        // Acts on the first load complete only; otherwise the completion of the new range would
        // start yet another reload.
        if (kind != TwClientDataView::kLoaded || reloaded) return;
        reloaded = true;
        cache_->Reload(Dates({20260601}));
    };
    // The second range's load complete sets off the hook, so Reload replaces both ranges while
    // that range's notice is still being delivered.
    LoadBoth();
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(Ranges(), (RangeList{{20260601, 20260601}}));
    // The hook refers to locals of this test. With it gone and the log emptied, the last feed
    // shows that the new range reports as usual.
    listener_.onTold = nullptr;
    listener_.Take();
    Feed(Date(20260601), Records().Insert(u"c", At(20260601, 9), At(20260601, 10)).Loaded());
    EXPECT_EQ(listener_.Take(), "4:c 128");
}

}  // namespace
