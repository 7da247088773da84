// Work time: the resource query the grid runs, the entries a resource
// record brings, and the cells they mark.
#include "client/views/day/TwDayWorkTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/items/TwResource.h"
#include "tests/client/views/range_cache_test_support.h"

namespace {

using binding::UString;
using tools::Date;
using tools::Time;

// Runs work-time entries against a week of half-hour rows and checks which cells end up marked,
// then how resource notifications and the query setup bring those entries in. Tests fill
// timeModifiers, directly or through OnResourceNotify, have the marks applied to the grid, and
// read them back as text with WorkRows. Changing the entries alone leaves the grid as it was. The
// date is a Monday, so weekday 1 falls in column 1.
constexpr Date kMonday{20260504};

TwTimeModifier Entry(uint16_t type, uint16_t weekday, Time start, Time end) {
    TwTimeModifier m;
    m.Type = type;
    m.WeekDay = weekday;
    m.StartTime = start;
    m.EndTime = end;
    return m;
}

// The rows marked as work time in a column, as "first-last" runs.
std::string WorkRows(const TwDayGrid& grid, int32_t column) {
    std::string out;
    int32_t runStart = -1;
    // Goes one step past the last row: there work is false without a cell being read, which closes
    // a run that reaches the bottom.
    for (int32_t r = 0; r <= grid.rowCount; ++r) {
        const bool work = r < grid.rowCount && grid.GetCellState({column, r}) == TwDayGrid::kWorkTime;
        if (work && runStart < 0) runStart = r;
        if (!work && runStart >= 0) {
            out += (out.empty() ? "" : " ") + std::to_string(runStart) + "-" + std::to_string(r - 1);
            runStart = -1;
        }
    }
    return out;
}

class TwDayWorkTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<Date> week;
        for (int i = 0; i < 7; ++i) week.push_back(kMonday + i);
        grid.SetShownDates(week);
        // Time slots begin at row 1, so a time's row is its half-hour count plus one: 8:00 is 16
        // half hours, row 17.
        grid.SetRasterStep(Time(0, 30));
    }
    void Relayout() {
        // Clears the marks of earlier entries, so that what WorkRows reads comes from the current
        // ones alone.
        grid.ResetCellStates();
        work.ApplyWorkTime(grid);
    }

    TwDayGrid grid;
    TwDayWorkTime work;
};

TEST_F(TwDayWorkTimeTest, MarksTheRowsOfWeeklyEntries) {
    struct Case {
        const char* name;
        std::vector<TwTimeModifier> entries;
        std::string monday, tuesday;
    };
    // The end is exclusive, but a partly covered row counts: 17:00 is row 35, so marking stops at
    // 34, while 17:15 reaches into row 35. An empty string expects no marked row.
    const Case cases[] = {
        {"8:00-17:00 is 8:00 up to the 16:30 row", {Entry(1, 1, Time(8, 0), Time(17, 0))}, "17-34", ""},
        {"8:00-17:15 reaches the 17:00 row", {Entry(1, 1, Time(8, 0), Time(17, 15))}, "17-35", ""},
        {"two entries mark the union",
         {Entry(1, 1, Time(8, 0), Time(12, 0)), Entry(1, 1, Time(11, 0), Time(14, 0)),
          Entry(1, 2, Time(9, 0), Time(10, 0))},
         "17-28", "19-20"},
        {"other types mark nothing", {Entry(2, 1, Time(8, 0), Time(17, 0))}, "", ""},
        {"an end at 0:00 or before the start marks nothing",
         {Entry(1, 1, Time(8, 0), Time(0)), Entry(1, 2, Time(10, 0), Time(9, 0))}, "", ""},
        {"an end past 24:00 stops at the last slot", {Entry(1, 1, Time(22, 0), Time(25, 0))}, "45-48", ""},
        {"a start past 24:00 marks nothing", {Entry(1, 1, Time(25, 0), Time(26, 0))}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        work.timeModifiers.Clear();
        for (const TwTimeModifier& m : c.entries) ASSERT_NE(work.timeModifiers.Append(m), nullptr);
        Relayout();
        EXPECT_EQ(WorkRows(grid, 1), c.monday);
        EXPECT_EQ(WorkRows(grid, 2), c.tuesday);
        for (int32_t column = 3; column <= 7; ++column) EXPECT_EQ(WorkRows(grid, column), "") << column;
        // The next column's first cells stay untouched.
        EXPECT_EQ(grid.GetCellState({2, 0}), TwDayGrid::kFreeTime);
    }
}

TEST_F(TwDayWorkTimeTest, SelectedCellsStaySelected) {
    ASSERT_NE(work.timeModifiers.Append(Entry(1, 1, Time(8, 0), Time(9, 0))), nullptr);
    grid.ResetCellStates();
    // Set between the reset and the marking; Relayout would wipe it with its own reset. 8:00-9:00
    // covers rows 17 and 18, so row 18 shows that marking did run.
    grid.SetCellState({1, 17}, 2);
    work.ApplyWorkTime(grid);
    EXPECT_EQ(grid.GetCellState({1, 17}), 2);
    EXPECT_EQ(grid.GetCellState({1, 18}), TwDayGrid::kWorkTime);
}

TEST_F(TwDayWorkTimeTest, ResourceRecordsReplaceTheEntriesAndDroppingClearsThem) {
    int relayouts = 0;
    int repaints = 0;
    // Lays out within OnResourceNotify, so the marks can be read as soon as that call returns.
    work.relayout = [&] {
        ++relayouts;
        Relayout();
    };
    work.invalidate = [&] { ++repaints; };
    TwResource resource;
    ASSERT_NE(resource.TimeModifiers.Append(Entry(1, 1, Time(8, 0), Time(17, 0))), nullptr);
    ASSERT_NE(resource.TimeModifiers.Append(Entry(1, 3, Time(9, 0), Time(12, 0))), nullptr);
    work.OnResourceNotify(TwClientDataView::kInserted, &resource);
    EXPECT_EQ(relayouts, 1);
    EXPECT_EQ(work.timeModifiers.Count(), 2);
    EXPECT_EQ(WorkRows(grid, 1), "17-34");
    EXPECT_EQ(WorkRows(grid, 3), "19-24");

    // Dropping the record empties the entries and asks for a repaint, not a relayout, so the old
    // marks remain in the grid.
    work.OnResourceNotify(TwClientDataView::kResetting, nullptr);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(work.timeModifiers.Count(), 0);
    EXPECT_EQ(WorkRows(grid, 1), "17-34");  // until the next relayout
    Relayout();
    EXPECT_EQ(WorkRows(grid, 1), "");
    work.OnResourceNotify(TwClientDataView::kLoaded, nullptr);
    // Still one of each: kLoaded without a record calls neither, and the direct Relayout above
    // bypasses the counter.
    EXPECT_EQ(relayouts + repaints, 2);
}

// Keeps what each query asked for.
class ResourceServer final : public remote_test::NullDataView {
public:
    // Returns the number of queries so far, so the first one gets 1. Paths and queries pile up,
    // while names holds those of the latest call only.
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const binding::Reference<XQueryListener>&) override {
        paths.push_back(binding::Narrow(path) + "|" + binding::Narrow(uid));
        queries.push_back(query);
        this->names.clear();
        for (uint16_t i = 0; i < names.Count(); ++i) this->names.push_back(binding::Narrow(names.At(i)->PropertyName));
        return static_cast<int32_t>(queries.size());
    }
    std::vector<std::string> paths;
    std::vector<TwPropertySetQuery> queries;
    std::vector<std::string> names;
};

TEST_F(TwDayWorkTimeTest, SetupAsksForTheUsersResourceRecord) {
    gui::test::Enable();
    auto server = tools::Make<ResourceServer>();
    work.Setup(binding::Reference<XRemoteScheduleDataView>(server.get()), UString(u"alice"));
    ASSERT_NE(work.resourceDataView, nullptr);
    ASSERT_EQ(server->queries.size(), 1u);
    // Nothing follows the bar because the uid argument is empty; the query term picks the user
    // instead.
    EXPECT_EQ(server->paths, (std::vector<std::string>{"Rights.Resources|"}));
    EXPECT_EQ(server->names, (std::vector<std::string>{"Uid", "TimeModifiers"}));
    const TwPropertySetQuery& terms = server->queries[0];
    EXPECT_EQ(terms.Type, 2);
    ASSERT_EQ(terms.Query.Count(), 1);
    const TwPropertyQuery& term = *terms.Query.At(0);
    EXPECT_EQ(term.PropertyName, UString(u"Uid"));
    EXPECT_EQ(term.handle, -1);
    EXPECT_EQ(term.Operator, 2);
    UString user;
    ASSERT_TRUE(ExtractUString(term.Value, user));
    EXPECT_EQ(user, UString(u"alice"));
}

}  // namespace
