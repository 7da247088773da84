// Cells in pixels: content grown, limited and aligned inside the margins;
// maximum sizes of limited cells; group box frames; tab page sizes;
// scrolled cells.
#include <gtest/gtest.h>

#include <memory>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxGroupBoxControl.h"
#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxTabPageControl.h"
#include "client/forms/FmxTopWindowControl.h"
#include "client/forms/TwScrollWindow.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using form_test::FixedControl;
using form_test::Record;

constexpr int32_t kUnset = FmxControl::kUnset;

// The bool that leads the calls picks the axis throughout: false is across, true is down. SetSizes
// takes the minimum, the maximum and the preferred size in that order, in pixels, and kUnset
// stands for a size that is not given.
class FmxCellControlTest : public form_test::FormTest {};

// Each row places one cell along the horizontal axis. The content starts at its preferred size,
// takes growth per cent of the room left between the margins, is cut to its maximum, and is then
// aligned in what remains. In the first row the room is 100 - 12 = 88 and the spare 88 - 40 = 48,
// half of which makes 64, and centring gives 6 + (88 - 64) / 2 = 18. In the end-aligned row the
// position is 100 - 6 - 40 = 54.
TEST_F(FmxCellControlTest, ContentIsGrownLimitedAndAligned) {
    const struct {
        const char* what;
        int32_t cell, margin, content, contentMax;
        uint16_t growth, align;
        int32_t pos, size;  // of the content
    } kCases[] = {
        {"half the extra room, centred", 100, 6, 40, kUnset, 50, 3, 18, 64},
        {"all the room up to the content's maximum", 100, 6, 40, 50, 100, 1, 6, 50},
        {"the maximum holds in a wider cell", 300, 6, 40, 50, 100, 1, 6, 50},
        {"aligned to the end", 100, 6, 40, kUnset, 0, 2, 54, 40},
        {"smaller than margins and content", 30, 6, 40, kUnset, 50, 1, 6, 18},
        {"smaller than the margins alone", 10, 6, 40, kUnset, 50, 1, 6, -2},
    };
    // In the two rows too small for the content it shrinks to the room left, 30 - 12 = 18 and 10 -
    // 12 = -2. The size is not clamped at zero, so the last row expects a negative one.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FmxControlList list;
        FmxCellControl cell(nullptr, list);
        auto content = std::make_unique<FixedControl>(list, c.content, 10);
        content->SetSizes(false, 0, c.contentMax, c.content);
        // The cell takes the content over, so this raw pointer is kept before the move and is good
        // only while the cell holds it.
        FixedControl* placed = content.get();
        cell.SetContent(std::move(content));
        cell.SetMargins(false, c.margin, c.margin);
        cell.SetGrowth(false, c.growth);
        cell.SetAlignment(false, c.align);
        // Placing the cell is what places the content, so the content, margins, growth and
        // alignment have to be set before this call.
        cell.SetPosSize(false, 0, c.cell);
        EXPECT_EQ(placed->GetPlacedPos(false), c.pos);
        EXPECT_EQ(placed->GetPlacedSize(false), c.size);
        EXPECT_EQ(placed->GetParent(), &cell);
    }
}

// The content has minimum 30, maximum 60 and preferred size 40, and the margins add 5 + 7 = 12,
// which gives 52 preferred and 42 at least. The maximum depends on the limit flag and the growth,
// so it is worked out again after each setter.
TEST_F(FmxCellControlTest, SizesAddTheMarginsAndLimitedCellsReportTheirContent) {
    FmxControlList list;
    FmxCellControl cell(nullptr, list);
    auto content = std::make_unique<FixedControl>(list, 40, 10);
    content->SetSizes(false, 30, 60, 40);
    FixedControl* inner = content.get();
    cell.SetContent(std::move(content));
    cell.SetMargins(false, 5, 7);
    EXPECT_EQ(cell.GetPrefSize(false), 52);
    EXPECT_EQ(cell.GetMinSize(false), 42);
    EXPECT_EQ(cell.CalcMaxSize(false), kUnset);  // not limited
    cell.SetLimit(false, true);
    cell.SetGrowth(false, 0);
    EXPECT_EQ(cell.CalcMaxSize(false), 40);  // the content's preferred size, no margins
    cell.SetGrowth(false, 50);
    // With growth the content's own maximum counts: 60 * 100 / 50 = 120 for the room between the
    // margins, and this time the 12 of the margins come on top.
    EXPECT_EQ(cell.CalcMaxSize(false), 120 + 12);
    // Content without a maximum leaves a limited cell without one too.
    inner->SetSizes(false, 30, kUnset, 40);
    EXPECT_EQ(cell.CalcMaxSize(false), kUnset);
    cell.SetScrolled(true);  // scrolled: no minimum and no limits
    EXPECT_EQ(cell.CalcMinSize(false), 0);
    // The limit set earlier in this test no longer shows once the cell is scrolled.
    EXPECT_FALSE(cell.GetLimit(false));
    FmxCellControl empty(nullptr, list);
    EXPECT_EQ(empty.CalcPrefSize(true), 0);
    // An empty cell that is limited reports 0, not kUnset, so it takes no room beyond its need.
    empty.SetLimit(true, true);
    EXPECT_EQ(empty.CalcMaxSize(true), 0);
}

// Sizes in records are form units, while the getters answer in pixels, so the expected values go
// through FmxLogicToPixel instead of being written as numbers.
TEST_F(FmxCellControlTest, RecordSizesWinAndDefaultMarginsAreFormUnits) {
    FmxControlList list;
    // A top window preferring 50 form units across, with a 40 x 10 leaf.
    const auto top = form_test::Read(
        Record(421, "04 00 00 00 32 00 01 00 " + form_test::Hex(Record(403, "00 00 00 00")) + "00 00"), list);
    ASSERT_NE(top, nullptr) << FmxRecordReader::GetLastError();
    // The cast is unchecked and relies on record type 421 being read into a kind of
    // FmxCellControl; the same holds for type 411 below.
    auto* cell = static_cast<FmxCellControl*>(top.get());
    const gui::Point six = FmxLogicToPixel({6, 6});
    EXPECT_EQ(cell->GetLeadingMargin(false), six.x);
    EXPECT_EQ(cell->GetTrailingMargin(true), six.y);
    EXPECT_TRUE(top->WantsHelpId());
    // The recorded 50 units are taken as the whole width: neither the leaf's size nor the two
    // margins of 6 are added.
    EXPECT_EQ(top->GetPrefSize(false), FmxLogicToPixel({50, 0}).x);
    EXPECT_EQ(top->GetPrefSize(true), kUnset);  // the leaf's preferred height is unset

    const auto box = form_test::Read(Record(411, "00 00 00 00 00 00"), list);
    ASSERT_NE(box, nullptr);
    auto* boxCell = static_cast<FmxCellControl*>(box.get());
    // The group box keeps 8 units free at its top, against 6 at its side.
    EXPECT_EQ(boxCell->GetLeadingMargin(true), FmxLogicToPixel({0, 8}).y);
    EXPECT_EQ(boxCell->GetLeadingMargin(false), six.x);
}

// The cell is placed at 20 with height 100, and the frame starts 3 pixels higher at 17 and is 103
// high. Its lower edge therefore stays at 120, and across nothing changes.
TEST_F(FmxCellControlTest, GroupBoxFrameRisesAboveTheCell) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    FmxControlList list;
    const auto box = form_test::Read(Record(411, "00 00 00 00 01 00 " + form_test::Text("Where")), list);
    ASSERT_NE(box, nullptr);
    box->SetGivenParentWindow(top);
    box->SetPosSize(false, 10, 200);
    box->SetPosSize(true, 20, 100);
    const gui::Window frame = box->GetWindow(false);
    ASSERT_FALSE(frame.IsEmpty());
    EXPECT_EQ(frame.GetKind(), gui::WindowKind::kGroupBox);
    EXPECT_EQ(frame.GetText(), "Where");
    EXPECT_EQ(frame.GetPos(), (gui::Point{10, 17}));
    EXPECT_EQ(frame.GetSize(), (gui::Size{200, 103}));
    top.Destroy();
}

// Three records with the same 10 x 5 leaf show where a page's preferred size comes from: the
// standard size, a width of its own in the record, or the leaf.
TEST_F(FmxCellControlTest, TabPagePrefersItsStandardSize) {
    FmxControlList list;
    const std::string leaf = form_test::Hex(Record(403, "24 00 00 00 0A 00 00 00 05 00 00 00"));  // 10 x 5 form units
    const gui::Point standard = FmxLogicToPixel({260, 135});
    const auto page = form_test::Read(Record(406, "00 00 01 00 " + leaf + "00 00"), list);
    ASSERT_NE(page, nullptr) << FmxRecordReader::GetLastError();
    EXPECT_EQ(page->GetPrefSize(false), standard.x);
    EXPECT_EQ(page->GetPrefSize(true), standard.y);
    const auto sized = form_test::Read(Record(406, "04 00 00 00 0A 00 01 00 " + leaf + "00 00"), list);
    EXPECT_EQ(sized->GetPrefSize(false), FmxLogicToPixel({10, 0}).x);
    // The record gives a width only, so the height still falls back to the standard: the two axes
    // are decided apart.
    EXPECT_EQ(sized->GetPrefSize(true), standard.y);
    const auto plain = form_test::Read(Record(406, "00 00 01 00 " + leaf + "02 00 00 00"), list);
    // The different tail of this record switches the standard size off, and the page is then
    // exactly as wide as its leaf, with no margins added.
    EXPECT_EQ(plain->GetPrefSize(false), FmxLogicToPixel({10, 0}).x);

    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    // The page needs a parent window before its own window is asked for below.
    page->SetGivenParentWindow(top);
    page->SetPosSize(false, 4, 300);
    page->SetPosSize(true, 8, 200);
    const gui::Window pageWindow = page->GetWindow(false);
    EXPECT_EQ(pageWindow.GetPos(), (gui::Point{4, 8}));
    EXPECT_EQ(pageWindow.GetSize(), (gui::Size{300, 200}));
    // The content lives in the page window, placed from its corner.
    const FmxControl* content = static_cast<FmxCellControl*>(page.get())->GetContent();
    EXPECT_EQ(content->GetPlacedPos(false), 0);
    EXPECT_EQ(content->PeekWindow().GetParent(), pageWindow);
    top.Destroy();
}

// Content of 300 x 400 sits in a cell of 200 x 200. It is not squeezed to the cell but keeps its
// full size, so both bars appear and scrolling moves the content's window to negative positions.
TEST_F(FmxCellControlTest, ScrolledCellScrollsContentKeptAtItsMinimum) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    FmxControlList list;
    FmxCellControl cell(nullptr, list);
    cell.SetGivenParentWindow(top);
    auto content = std::make_unique<FixedControl>(list, 300, 400);
    content->SetSizes(false, 300, kUnset, 300);
    content->SetSizes(true, 400, kUnset, 400);
    FixedControl* inner = content.get();
    cell.SetContent(std::move(content));
    cell.SetScrolled(true);
    // The content needs at least 300, yet the cell reports 0, which lets the layout make it
    // smaller than its content.
    EXPECT_EQ(cell.GetMinSize(false), 0);
    cell.SetPosSize(false, 0, 200);
    cell.SetPosSize(true, 0, 200);
    TwScrollWindow* scroll = cell.GetScrollWindow();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->GetContentSize(), (gui::Size{300, 400}));
    EXPECT_TRUE(scroll->IsBarShown(false) && scroll->IsBarShown(true));
    // The content's window hangs in the client window of the scroll window, not in top, so its
    // positions count from that client window's corner.
    EXPECT_EQ(inner->PeekWindow().GetParent(), scroll->GetClientWindow());
    EXPECT_EQ(inner->GetPlacedSize(false), 300);
    EXPECT_EQ(inner->GetPlacedSize(true), 400);
    scroll->ScrollBy(0, 20);  // the content's window moves along with the origin
    EXPECT_EQ(inner->PeekWindow().GetPos(), (gui::Point{0, -20}));
    EXPECT_EQ(inner->PeekWindow().GetSize(), (gui::Size{300, 400}));
    // When the user ends a scroll, the content's place follows its window;
    // a later scroll of the other bar leaves the first axis alone.
    gui::ScrollBar down = scroll->GetBar(true);
    // DragTo names an absolute position: after the earlier scroll by 20 the content ends at -50,
    // not at -70.
    ASSERT_TRUE(down.DragTo(50));
    gui::ScrollBar across = scroll->GetBar(false);
    ASSERT_TRUE(across.DragTo(40));
    EXPECT_EQ(inner->PeekWindow().GetPos(), (gui::Point{-40, -50}));
    EXPECT_EQ(inner->GetPlacedPos(false), -40);
    EXPECT_EQ(inner->GetPlacedPos(true), -50);
    // Taking over the scrolled position must leave the size alone.
    EXPECT_EQ(inner->GetPlacedSize(true), 400);
    top.Destroy();
}

}  // namespace
