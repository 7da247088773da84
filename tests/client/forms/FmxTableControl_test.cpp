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
