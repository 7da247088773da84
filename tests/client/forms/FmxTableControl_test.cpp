// Tables in pixels: the share-out of room by weight within minima and
// maxima, the grid with spans, spanning cells raising their lines, and
// cells placed along the lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/forms/FmxTableControl.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using form_test::FixedControl;
using Share = FmxTableControl::Share;

constexpr int32_t kUnset = FmxControl::kUnset;

class FmxTableControlTest : public form_test::FormTest {
protected:
    // A table without a record, no spacing.
    std::unique_ptr<FmxTableControl> Table() {
        auto table = std::make_unique<FmxTableControl>(nullptr, list_, nullptr, TwResId(0), false);
        table->SetSpacing(false, 0);
        table->SetSpacing(true, 0);
        return table;
    }
    // A leaf of preferred width preferred, from minimum to maximum across.
    std::unique_ptr<FixedControl> Leaf(int32_t minimum, int32_t maximum, int32_t preferred) {
        auto leaf = std::make_unique<FixedControl>(list_, preferred, 10);
        leaf->SetSizes(false, minimum, maximum, preferred);
        return leaf;
    }

    FmxControlList list_;
};

TEST_F(FmxTableControlTest, RoomIsSharedByWeightWithinMinimaAndMaxima) {
    const struct {
        const char* what;
        std::vector<Share> lines;  // minimum, maximum, preferred, weight
        int64_t available;
        std::vector<int64_t> results;
    } kCases[] = {
        {"too little room, equal weights", {{0, kUnset, 100, 10}, {0, kUnset, 50, 10}}, 110, {80, 30}},
        {"the second held at its minimum", {{0, kUnset, 100, 10}, {40, kUnset, 50, 10}}, 110, {70, 40}},
        {"a fixed line keeps its size", {{0, kUnset, 100, 10}, {0, kUnset, 50, 0}}, 110, {60, 50}},
        {"spare room by weight", {{0, kUnset, 100, 10}, {0, kUnset, 50, 30}}, 190, {110, 80}},
        {"spare room up to the maxima, the rest unused", {{0, 120, 100, 10}, {0, 60, 50, 10}}, 400, {120, 60}},
        {"exactly the preferred sizes", {{0, kUnset, 100, 10}, {0, kUnset, 50, 10}}, 150, {100, 50}},
        {"only fixed lines", {{0, 0, 30, 0}, {0, 0, 20, 0}}, 10, {30, 20}},
        {"no lines", {}, 100, {}},
    };
    for (auto c : kCases) {
        SCOPED_TRACE(c.what);
        FmxTableControl::Distribute(c.lines, c.available);
        std::vector<int64_t> results;
        for (const Share& line : c.lines) results.push_back(line.result);
        EXPECT_EQ(results, c.results);
    }
}

// The most lines a table can have, each meeting its limit at a different
// point, so that a line held makes the next one meet its own: the work
// stays in the order of n log n, counted in steps.
TEST_F(FmxTableControlTest, ManyLinesAreSharedOutInNearLinearWork) {
    constexpr size_t kLines = 0xFFFF;
    for (const bool shrinking : {true, false}) {
        SCOPED_TRACE(shrinking ? "too little room" : "room to spare");
        std::vector<Share> lines(kLines);
        int64_t preferred = 0, rooms = 0;
        for (size_t i = 0; i < kLines; ++i) {
            const int64_t room = 1 + static_cast<int64_t>((i * 7919) % kLines);
            lines[i] = shrinking ? Share{100, 100 + room, 100 + room, 1, 0} : Share{0, 100 + room, 100, 1, 0};
            preferred += lines[i].preferred;
            rooms += room;
        }
        // Half of all the room the lines have is asked of them (or given).
        const int64_t available = shrinking ? preferred - rooms / 2 : preferred + rooms / 2;
        const size_t steps = FmxTableControl::Distribute(lines, available);
        EXPECT_LT(steps, 40 * kLines);
        int64_t used = 0;
        size_t held = 0;
        for (const Share& line : lines) {
            ASSERT_GE(line.result, line.minimum);
            ASSERT_LE(line.result, line.maximum);
            used += line.result;
            held += line.result == (shrinking ? line.minimum : line.maximum);
        }
        // The room is used up but for what rounding leaves.
        EXPECT_LE(used, available);
        EXPECT_GT(used + static_cast<int64_t>(kLines), available);
        EXPECT_GT(held, kLines / 10);
    }
}

// A small record asks for a table of 65,535 rows (one cell spanning them
// all); it lays out, and its cell is placed across all of them.
TEST_F(FmxTableControlTest, ARecordOfTheMostRowsLaysOut) {
    using form_test::Part;
    using form_test::Word;
    const std::string cell = form_test::Hex(form_test::Record(410, Part({}) + Part({{0x0800, Word(0xFFFF)}})));
    auto read = form_test::Read(form_test::Bytes(form_test::Column({cell})), list_);
    ASSERT_NE(read, nullptr) << FmxRecordReader::GetLastError();
    auto* table = static_cast<FmxTableControl*>(read.get());
    ASSERT_EQ(table->GetRowCount(), 0xFFFF);
    table->SetSpacing(true, 0);
    table->SetPosSize(true, 0, 1 << 30);
    EXPECT_EQ(table->GetGridCell(0)->GetPlacedPos(true), 0);
    EXPECT_GT(table->GetGridCell(0)->GetPlacedSize(true), 0);
}

TEST_F(FmxTableControlTest, CellsFillTheGridRowByRowAroundSpans) {
    auto table = Table();
    auto wide = std::make_unique<FmxCellControl>(nullptr, list_);
    FmxCellControl* first = wide.get();
    // A cell spanning two columns: only a record sets spans, so read one.
    auto spanning = form_test::Read(form_test::Record(410, "00 00 00 04 02 00"), list_);
    ASSERT_NE(spanning, nullptr);
    FmxControl* spanCell = spanning.get();
    table->AddCell(std::move(spanning));
    table->AddCell(std::move(wide));
    table->AddCell(Leaf(0, kUnset, 10));
    std::string why;
    ASSERT_TRUE(table->SetUpGrid(2, why)) << why;
    EXPECT_EQ(table->GetRowCount(), 2);
    EXPECT_EQ(table->GetGridCell(0), spanCell);
    EXPECT_EQ(table->GetGridCell(1), nullptr);
    EXPECT_EQ(table->GetGridCell(2), first);
    ASSERT_NE(table->GetGridCell(3), nullptr);  // the leaf in a cell of its own, limited to it
    EXPECT_TRUE(table->GetGridCell(3)->GetLimit(false) && table->GetGridCell(3)->GetLimit(true));
    EXPECT_EQ(table->GetGridCell(3)->GetParent(), table.get());

    auto odd = Table();
    for (int i = 0; i < 3; ++i) odd->AddCell(Leaf(0, kUnset, 10));
    EXPECT_FALSE(odd->SetUpGrid(2, why));
    EXPECT_FALSE(odd->SetUpGrid(0, why));
    EXPECT_TRUE(odd->SetUpGrid(3, why));
}

TEST_F(FmxTableControlTest, ColumnsShareTheWidthAndCellsArePlacedAlongThem) {
    auto table = Table();
    FixedControl* left = nullptr;
    FixedControl* right = nullptr;
    {
        auto a = Leaf(0, kUnset, 100);
        auto b = Leaf(40, kUnset, 50);
        left = a.get();
        right = b.get();
        table->AddCell(std::move(a));
        table->AddCell(std::move(b));
    }
    std::string why;
    ASSERT_TRUE(table->SetUpGrid(2, why)) << why;
    table->SetSpacing(false, 10);
    EXPECT_EQ(table->GetPrefSize(false), 160);
    EXPECT_EQ(table->GetMinSize(false), 50);
    EXPECT_EQ(table->GetMaxSize(false), 10 + 2 * kUnset);
    table->SetPosSize(false, 5, 120);  // 110 after the gap
    EXPECT_EQ(left->GetPlacedPos(false), 5);
    EXPECT_EQ(left->GetPlacedSize(false), 70);
    EXPECT_EQ(right->GetPlacedPos(false), 85);
    EXPECT_EQ(right->GetPlacedSize(false), 40);
    table->SetWeight(false, 1, 0);  // a fixed column keeps its preferred size
    table->SetPosSize(false, 0, 120);
    EXPECT_EQ(right->GetPlacedSize(false), 50);
    EXPECT_EQ(left->GetPlacedSize(false), 60);
}

TEST_F(FmxTableControlTest, SpanningCellsRaiseTheirLinesInProportion) {
    const struct {
        const char* what;
        int32_t firstMin, secondMin;
        std::vector<int32_t> expected;  // the columns' widths when placed at the table minimum
    } kCases[] = {
        {"in proportion to the lines' minima", 10, 30, {20, 60}},
        {"lines without minima each take the whole shortfall", 0, 0, {80, 80}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto table = Table();
        auto a = Leaf(c.firstMin, kUnset, c.firstMin);
        auto b = Leaf(c.secondMin, kUnset, c.secondMin);
        FixedControl* first = a.get();
        FixedControl* second = b.get();
        table->AddCell(std::move(a));
        table->AddCell(std::move(b));
        auto spanning = form_test::Read(form_test::Record(410, "00 00 01 04 " +
                                                                   form_test::Hex(form_test::Record(403, "00 00 00 00")) +
                                                                   "02 00"),
                                        list_);
        ASSERT_NE(spanning, nullptr) << FmxRecordReader::GetLastError();
        static_cast<FixedControl*>(static_cast<FmxCellControl*>(spanning.get())->GetContent())
            ->SetSizes(false, 80, kUnset, 80);
        table->AddCell(std::move(spanning));
        std::string why;
        ASSERT_TRUE(table->SetUpGrid(2, why)) << why;
        const int32_t minimum = table->GetMinSize(false);
        EXPECT_EQ(minimum, c.expected[0] + c.expected[1]);
        table->SetPosSize(false, 0, minimum);
        EXPECT_EQ(first->GetPlacedSize(false), c.expected[0]);
        EXPECT_EQ(second->GetPlacedPos(false), c.expected[0]);
    }
}

}  // namespace
