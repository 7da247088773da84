// The month view's date rules: weeks of a month, expanding and counting
// week rows, stored week lists, trimming, edges, cutting and the cursor.
#include "client/views/month/MonthDates.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using tools::Date;
using namespace monthdates;

constexpr uint16_t kMonday = 0;
constexpr uint16_t kSunday = 6;
constexpr ShownPositions kAll{true, true, true, true, true, true, true};

CDateList List(std::initializer_list<uint32_t> dates) {
    CDateList list(0, 5);
    for (uint32_t d : dates)
        EXPECT_TRUE(list.Insert(Date(d), list.Count()));
    return list;
}

std::vector<uint32_t> Numbers(const CDateList& list) {
    std::vector<uint32_t> out;
    for (Date d : list.Dates())
        out.push_back(d.GetDate());
    return out;
}

std::vector<Date> Days(Date from, int32_t count) {
    std::vector<Date> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(from + i);
    return out;
}

TEST(MonthDates, MonthRowsFollowTheMonthsWeeks) {
    struct Case {
        uint32_t date;
        uint16_t firstWeekday;
        uint16_t rows;
    } const cases[] = {
        {20210215, kMonday, 4},  // February 2021: Monday the 1st, 28 days
        {20200315, kMonday, 6},  // March 2020: Sunday the 1st, 31 days
        {20200315, kSunday, 5},
        {20240101, kMonday, 5},
    };
    for (const Case& c : cases) {
        CDateList list;
        BuildMonthDates(list, Date(c.date), c.firstWeekday);
        ExpandWeeks(list, kAll, c.firstWeekday);
        EXPECT_EQ(CountWeekRows(list, c.firstWeekday), c.rows) << c.date;
        EXPECT_EQ(list.Count(), c.rows * 7) << c.date;
        EXPECT_EQ(list.At(0).GetDayOfWeek(), c.firstWeekday) << c.date;
    }
}

TEST(MonthDates, WeeksAreToldApartByTheirFirstDay) {
    // Weeks 10 and 12 of 2024, and week 10 of 2024 and of 2025.
    for (auto dates : {std::initializer_list<uint32_t>{20240306, 20240320}, {20240306, 20250305}}) {
        CDateList list = List(dates);
        ExpandWeeks(list, kAll, kMonday);
        EXPECT_EQ(list.Count(), 14);
        EXPECT_EQ(CountWeekRows(list, kMonday), 2);
    }
}

TEST(MonthDates, ExpandKeepsOnlyShownPositions) {
    CDateList list = List({20240306});
    ShownPositions shown{};
    shown[0] = shown[2] = shown[6] = true;  // Monday, Wednesday, Sunday
    ExpandWeeks(list, shown, kMonday);
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{20240304, 20240306, 20240310}));
}

TEST(MonthDates, StoredWeekListsAreSortedSingleAndCapped) {
    CDateList list = List({20240320, 20240306, 20240307, 20240321, 20240101});
    NormaliseWeekDates(list, kMonday, 7);
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{20240101, 20240306, 20240320}));

    std::vector<Date> mondays;
    for (Date d(20000103); mondays.size() < 20000; d += 7)
        mondays.push_back(d);
    CDateList many;
    ASSERT_TRUE(many.InsertMany(mondays.data(), static_cast<uint16_t>(mondays.size()), 0));
    NormaliseWeekDates(many, kMonday, 7);
    EXPECT_EQ(many.Count(), 0xFFFE / 7);
    ExpandWeeks(many, kAll, kMonday);
    EXPECT_LT(many.Count(), 0xFFFF);
}

TEST(MonthDates, TrimmingKeepsWholeWeeksOfTheNewStart) {
    struct Case {
        std::vector<Date> dates;
        uint16_t from, to;
        uint32_t first, last;
    } const cases[] = {
        // Monday to Sunday first: the old start lies more than three days
        // before the new one, so the trailing days from the last Sunday go.
        {Days(Date(20240304), 14), kMonday, kSunday, 20240304, 20240316},
        // Sunday to Monday first: the old start lies just before the new
        // one, so the leading Sunday goes.
        {Days(Date(20240303), 14), kSunday, kMonday, 20240304, 20240316},
    };
    for (const Case& c : cases) {
        CDateList list;
        ASSERT_TRUE(list.InsertMany(c.dates.data(), static_cast<uint16_t>(c.dates.size()), 0));
        TrimToWeekStart(list, c.from, c.to);
        EXPECT_EQ(list.At(0).GetDate(), c.first);
        EXPECT_EQ(list.At(list.Count() - 1).GetDate(), c.last);
    }
}

TEST(MonthDates, RemoveShownWeekTakesTheWholeWeek) {
    CDateList list = List({20240304, 20240306, 20240311, 20240317, 20240318});
    RemoveShownWeek(list, Date(20240313), kMonday);
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{20240304, 20240306, 20240318}));
    EXPECT_TRUE(AddShownDate(list, Date(20240305)));
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{20240304, 20240305, 20240306, 20240318}));
}

TEST(MonthDates, Edges) {
    struct Case {
        const char* name;
        std::vector<int32_t> got, want;
    } const cases[] = {
        {"plain columns", ColumnEdges(7, 700, false, 5, 6), {0, 100, 200, 300, 400, 500, 600, 699}},
        {"horizontal, width 601", ColumnEdges(7, 601, true, 5, 6), {0, 100, 200, 300, 400, 500, 550, 600}},
        {"horizontal, weekend apart", ColumnEdges(7, 601, true, 0, 6), {0, 50, 150, 250, 350, 450, 550, 600}},
        {"width 0", ColumnEdges(7, 0, true, 5, 6), std::vector<int32_t>(8, 0)},
        {"rows", RowEdges(4, 419, 19), {19, 119, 219, 319, 418}},
        {"height at the header", RowEdges(3, 19, 19), std::vector<int32_t>(4, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

// Four shown weeks from Monday 1 March 2021, Sunday the break day.
class Cutting : public testing::Test {
protected:
    std::vector<Date> shown = Days(Date(20210301), 28);
    CutRules rules{shown, 1u << kSunday};

    // The pieces SplitIntoList would make: start and end date of each.
    std::vector<std::pair<uint32_t, uint32_t>> Pieces(Date start, Date end, bool everyDay) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (int guard = 0; guard < 1000; ++guard) {
            if (!NeedsSplit(rules, start, end, everyDay)) {
                out.emplace_back(start.GetDate(), end.GetDate());
                break;
            }
            const Date pieceEnd = GetPieceEndDay(rules, start, everyDay);
            out.emplace_back(start.GetDate(), pieceEnd.GetDate());
            start = pieceEnd + 1;
        }
        return out;
    }
};

TEST_F(Cutting, TimedEventsGetAPiecePerDay) {
    // Friday 5 March 22:00 to Tuesday 0:00 ends on Monday at 24:00.
    EXPECT_EQ(Pieces(Date(20210305), Date(20210308), true),
              (std::vector<std::pair<uint32_t, uint32_t>>{
                  {20210305, 20210305}, {20210306, 20210306}, {20210307, 20210307}, {20210308, 20210308}}));
}

TEST_F(Cutting, AllDayEventsBreakAtTheRowEnd) {
    EXPECT_EQ(Pieces(Date(20210304), Date(20210310), false),
              (std::vector<std::pair<uint32_t, uint32_t>>{{20210304, 20210307}, {20210308, 20210310}}));
    // Ending on the last shown date: nothing to cut off after it.
    EXPECT_EQ(Pieces(Date(20210322), Date(20210328), false).size(), 1u);
}

TEST_F(Cutting, HiddenRunsStayOnePiece) {
    // Two years of a timed event: one piece per hidden run and shown day.
    const auto timed = Pieces(Date(20200101), Date(20211231), true);
    ASSERT_EQ(timed.size(), 28u + 2u);
    EXPECT_EQ(timed.front(), (std::pair<uint32_t, uint32_t>{20200101, 20210228}));
    EXPECT_EQ(timed.back(), (std::pair<uint32_t, uint32_t>{20210329, 20211231}));
    // All-day from before the view into its first week.
    EXPECT_EQ(Pieces(Date(20210225), Date(20210303), false),
              (std::vector<std::pair<uint32_t, uint32_t>>{{20210225, 20210228}, {20210301, 20210303}}));
}

TEST(MonthDates, HiddenWeeksBetweenShownOnesAreOnePiece) {
    // Weeks of 1 and 15 March 2021.
    std::vector<Date> shown = Days(Date(20210301), 7);
    for (Date d : Days(Date(20210315), 7))
        shown.push_back(d);
    const CutRules rules{shown, 1u << kSunday};
    EXPECT_TRUE(NeedsSplit(rules, Date(20210308), Date(20210316), false));
    EXPECT_EQ(GetPieceEndDay(rules, Date(20210308), false), Date(20210314));
    EXPECT_EQ(GetPieceEndDay(rules, Date(20210308), true), Date(20210314));
    EXPECT_FALSE(NeedsSplit(rules, Date(20210308), Date(20210312), true));
}

TEST(MonthDates, CursorLandsOnShownDates) {
    const std::vector<Date> shown = Days(Date(20210301), 14);
    struct Case {
        uint32_t start, end;
        CellRange want;
    } const cases[] = {
        {20210303, 20210305, {2, 4}},
        {20210220, 20210305, {0, 4}},   // begun before the first shown date
        {20210310, 20210402, {9, 9}},   // end after the last: onto the start
        {20210401, 20210402, {13, 13}}, // all after: the last shown date
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectDateRange(shown, Date(c.start), Date(c.end)), c.want) << c.start;
    EXPECT_EQ(SelectDateRange({}, Date(20210301), Date(20210301)), (CellRange{kNoIndex, kNoIndex}));
}

TEST(MonthDates, ShownDateQueries) {
    const std::vector<Date> shown{Date(20210301), Date(20210303), Date(20210310)};
    EXPECT_EQ(FirstShownOnOrAfter(shown, Date(20210302)), Date(20210303));
    EXPECT_EQ(FirstShownOnOrAfter(shown, Date(20210311)), kNoShownDate);
    EXPECT_EQ(LastShownOnOrBefore(shown, Date(20210309)), Date(20210303));
    EXPECT_EQ(LastShownOnOrBefore(shown, Date(20210228)), kNoShownDate);
    EXPECT_EQ(IndexOfShownDate(shown, Date(20210310)), 2);
    EXPECT_EQ(IndexOfShownDate(shown, Date(20210302)), kNoIndex);
}

TEST(MonthDates, StoredWeeksGoOutAsRowStartsAndComeBackInOrder) {
    TwMonthViewOptions options;
    CDateList shown = List({20240304, 20240305, 20240306, 20250303, 20250304, 20250305});
    StoreMonthDates(&options, shown, 3);
    ASSERT_EQ(options.DateList.Count(), 2);
    EXPECT_EQ(options.DateList.At(0)->Date, 20240304u);
    EXPECT_EQ(options.DateList.At(1)->Date, 20250303u);

    options.DateList.At(0)->Date = 20250305;  // a repeated week, out of order
    options.DateList.Append()->Date = 20240101;
    CDateList loaded = List({20200101});
    ASSERT_TRUE(LoadMonthDates(&options, loaded, kMonday, 7));
    EXPECT_EQ(Numbers(loaded), (std::vector<uint32_t>{20240101, 20250303}));

    options.DateList.Clear();
    EXPECT_FALSE(LoadMonthDates(&options, loaded, kMonday, 7));
    EXPECT_FALSE(LoadMonthDates(nullptr, loaded, kMonday, 7));
    EXPECT_EQ(loaded.Count(), 2);
    StoreMonthDates(&options, CDateList(), 7);
    ASSERT_EQ(options.DateList.Count(), 1);
    EXPECT_EQ(options.DateList.At(0)->Date, 0u);
}

TEST(MonthDates, ScrollPeriodAroundTheShownWeeks) {
    struct Case {
        uint32_t months, first, lastShown;
        ScrollPeriod want;
    } const cases[] = {
        // First quarter of 2021: 14 weeks, 6 shown.
        {3, 20210104, 20210214, {8, 1}},
        // Second quarter of 2024: 13 weeks, 6 shown.
        {3, 20240401, 20240512, {12, 0}},
        // 0 months is a year: 53 week rows of 2021, 5 shown.
        {0, 20210301, 20210404, {48, 9}},
        // The longest period: the century from 2000 on.
        {1200, 20210301, 20210404, {5213, 1052}},
    };
    for (const Case& c : cases) {
        const auto got = ComputeScrollPeriod(c.months, Date(c.first), Date(c.lastShown), kMonday);
        ASSERT_TRUE(got.has_value()) << c.first;
        EXPECT_EQ(*got, c.want) << c.months << " " << c.first;
    }
    EXPECT_FALSE(ComputeScrollPeriod(5000, Date(20210301), Date(20210404), kMonday).has_value());
    EXPECT_EQ(StoredScrollMonths(5000), 12u);
    EXPECT_EQ(StoredScrollMonths(36), 36u);
}

}  // namespace
