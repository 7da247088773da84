// The browse box alone: the row at a y and the column at an x agree with the
// field rectangles; the user's header drags size and move columns; keys and
// clicks move the cursor and the selection; rows that come and go carry the
// cursor along; painting asks the owner for every visible field.
#include "platform/gui/browse_box.h"
#include "platform/gui/help_box.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/event.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

using gui::BrowseBox;
using gui::HeaderBar;
using gui::Rect;

class RecordingOwner final : public gui::BrowseBoxOwner {
public:
    bool SeekRow(int32_t row) override {
        sought.push_back(row);
        return true;
    }
    void PaintField(gui::OutputDevice&, const Rect&, uint16_t columnId) override { painted.push_back(columnId); }
    void CursorMoved() override { ++cursorMoves; }
    void ColumnMoved(uint16_t id) override { moved.push_back(id); }
    void ColumnResized(uint16_t id) override { resized.push_back(id); }
    void Resized() override {
        resizedAt.push_back(box->GetDataWindow().GetOutputSize().width);
        if (onResized) onResized();
    }
    void VisibleRows(int32_t top, int32_t count) override {
        visibleTop = top;
        visibleCount = count;
    }

    std::vector<int32_t> sought;
    std::vector<uint16_t> painted;
    std::vector<uint16_t> moved;
    std::vector<uint16_t> resized;
    int cursorMoves = 0;
    BrowseBox* box = nullptr;
    std::vector<int32_t> resizedAt;  // the data window's width each time
    std::function<void()> onResized;
    int32_t visibleTop = -1;
    int32_t visibleCount = -1;
};

class BrowseBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 400, 300);
        box_ = std::make_unique<BrowseBox>(top_, 0, owner_);
        owner_.box = box_.get();
        box_->SetDataRowHeight(10);
        ASSERT_TRUE(box_->InsertDataColumn(1, "one", 50, 0));
        ASSERT_TRUE(box_->InsertDataColumn(2, "two", 30, HeaderBar::kBitsFixed));
        ASSERT_TRUE(box_->InsertDataColumn(3, "three", 40, HeaderBar::kBitsSortAscending));
        EXPECT_FALSE(box_->InsertDataColumn(2, "again", 10, 0));
        gui::Window window = box_->GetWindow();
        window.SetPosSize(0, 0, 300, 55);
        box_->RowsInserted(0, 20);
    }
    void TearDown() override {
        box_.reset();
        top_.Destroy();
    }
    void Click(const gui::Window& window, int32_t x, int32_t y, uint16_t code = gui::kMouseLeft) {
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, {x, y}, code);
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, {x, y}, code);
    }
    void Drag(const gui::Window& window, int32_t from, int32_t to) {
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonDown, {from, 3}, gui::kMouseLeft);
        gui::test::SendMouse(window, gui::EventKind::kMouseMove, {to, 3}, gui::kMouseLeft);
        gui::test::SendMouse(window, gui::EventKind::kMouseButtonUp, {to, 3}, gui::kMouseLeft);
    }

    gui::Window top_;
    RecordingOwner owner_;
    std::unique_ptr<BrowseBox> box_;
};

TEST_F(BrowseBoxTest, RowAtYAndColumnAtXAgreeWithFieldRects) {
    ASSERT_EQ(box_->GetVisibleRowCount(), 6);  // 55 pixels of 10: the sixth in part
    struct Case {
        int32_t top;
        uint16_t scrolled;
        int32_t x;
        int32_t y;
        int32_t row;
        uint16_t column;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 1},        {0, 0, 49, 9, 0, 1},     {0, 0, 50, 10, 1, 2},    {0, 0, 79, 19, 1, 2},
        {0, 0, 80, 54, 5, 3},      {0, 0, 119, 20, 2, 3},   {0, 0, 120, 20, 2, 0},   {0, 0, -1, 20, 2, 0},
        {0, 0, 10, 54, 5, 1},      {14, 0, 10, 0, 14, 1},   {14, 0, 10, 54, 19, 1},  {15, 0, 10, 54, -1, 1},
        {3, 1, 0, 0, 3, 2},        {3, 1, 29, 9, 3, 2},     {3, 1, 30, 9, 3, 3},     {3, 2, 0, 0, 3, 3},
    };
    box_->SetMode(BrowseBox::kModeScrollColumns);
    for (const Case& c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x) + " y " + std::to_string(c.y) + " top " + std::to_string(c.top));
        box_->SetTopRow(c.top);
        box_->ScrollColumns(c.scrolled - box_->GetScrolledColumns());
        ASSERT_EQ(box_->GetScrolledColumns(), c.scrolled);
        EXPECT_EQ(box_->GetRowAtYPosPixel(c.y), c.row);
        EXPECT_EQ(box_->GetColumnAtXPosPixel(c.x), c.column);
        for (uint16_t id = 1; id <= 3; ++id) {
            for (int32_t row = 0; row < box_->GetRowCount(); ++row) {
                const bool inside = box_->GetFieldRect(row, id).Contains({c.x, c.y});
                EXPECT_EQ(inside, row == c.row && id == c.column) << "row " << row << " column " << id;
            }
        }
    }
    // The last rows fill the window: the top stops where they do.
    box_->SetTopRow(100);
    EXPECT_EQ(box_->GetTopRow(), 15);
    EXPECT_EQ(owner_.visibleTop, 15);
    EXPECT_EQ(owner_.visibleCount, 6);
    EXPECT_TRUE(box_->IsFieldVisible(19, 3));
    EXPECT_FALSE(box_->IsFieldVisible(19, 1));  // scrolled out of view
    EXPECT_FALSE(box_->IsFieldVisible(14, 3));
}

TEST_F(BrowseBoxTest, HeaderDragsSizeAndMoveColumns) {
    HeaderBar& header = box_->CreateHeaderBar();
    const gui::Window bar = header.GetWindow();
    EXPECT_EQ(header.GetItemCount(), 3);
    EXPECT_EQ(header.GetItemText(3), "three");

    Drag(bar, 49, 69);  // the right border of "one"
    EXPECT_EQ(owner_.resized, (std::vector<uint16_t>{1}));
    EXPECT_EQ(box_->GetColumnWidth(1), 70);
    EXPECT_EQ(box_->GetColumnAtXPosPixel(60), 1);

    Drag(bar, 99, 90);  // the border of the fixed "two" sizes nothing
    EXPECT_EQ(box_->GetColumnWidth(2), 30);
    EXPECT_EQ(owner_.resized.size(), 1u);

    Drag(bar, 110, 10);  // "three" dropped on "one"
    EXPECT_EQ(owner_.moved, (std::vector<uint16_t>{3}));
    EXPECT_EQ(box_->GetColumnId(0), 3);
    EXPECT_EQ(box_->GetColumnId(1), 1);
    EXPECT_EQ(box_->GetColumnId(2), 2);
    EXPECT_EQ(box_->GetColumnAtXPosPixel(10), 3);

    std::vector<uint16_t> clicks;
    header.SetClickHandler([&](uint16_t id) { clicks.push_back(id); });
    Click(bar, 60, 3);
    EXPECT_EQ(clicks, (std::vector<uint16_t>{1}));
    EXPECT_EQ(owner_.moved.size(), 1u);
}

// A title cut to its column is told whole in a tip as the pointer rests on
// it; a whole one asks for none.
TEST_F(BrowseBoxTest, ACutHeaderTitleIsToldWholeInATip) {
    HeaderBar& header = box_->CreateHeaderBar();
    const gui::Window bar = header.GetWindow();
    (void)gui::test::TakeHelpBoxLog();
    gui::test::RequestHelp(bar, {100, 3}, gui::kHelpQuick);  // "three", beside its sort mark
    const std::vector<gui::test::HelpBoxRecord> tips = gui::test::TakeHelpBoxLog();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].text, "three");
    EXPECT_EQ(tips[0].area.left, header.GetItemRect(3).left);
    EXPECT_EQ(tips[0].area.right, header.GetItemRect(3).right);
    gui::test::RequestHelp(bar, {10, 3}, gui::kHelpQuick);  // "one" shows whole
    EXPECT_TRUE(gui::test::TakeHelpBoxLog().empty());
}

TEST_F(BrowseBoxTest, KeysAndClicksMoveTheCursor) {
    const gui::Window data = box_->GetDataWindow();
    ASSERT_EQ(box_->GetCurRow(), 0);
    Click(data, 60, 25);
    EXPECT_EQ(box_->GetCurRow(), 2);
    EXPECT_EQ(box_->GetCurColumnId(), 2);
    EXPECT_EQ(owner_.cursorMoves, 2);  // the column, then the row
    EXPECT_TRUE(box_->IsRowSelected(2));

    gui::test::SendKey(data, gui::kKeyDown);
    EXPECT_EQ(box_->GetCurRow(), 3);
    gui::test::SendKey(data, gui::kKeyEnd);
    EXPECT_EQ(box_->GetCurRow(), 19);
    EXPECT_EQ(box_->GetTopRow(), 15);
    gui::test::SendKey(data, gui::kKeyHome);
    EXPECT_EQ(box_->GetCurRow(), 0);
    gui::test::SendKey(data, gui::kKeyRight);
    EXPECT_EQ(box_->GetCurColumnId(), 3);
    EXPECT_EQ(owner_.cursorMoves, 6);
    EXPECT_EQ(box_->GetSelectRowCount(), 1);

    // Several rows only in multi-selection mode.
    gui::test::SendKey(data, gui::kKeyDown | gui::kModShift);
    EXPECT_EQ(box_->GetSelectRowCount(), 1);
    box_->SetMode(BrowseBox::kModeMultiSelection);
    gui::test::SendKey(data, gui::kKeyDown | gui::kModShift);
    gui::test::SendKey(data, gui::kKeyDown | gui::kModShift);
    EXPECT_EQ(box_->GetCurRow(), 3);
    EXPECT_EQ(box_->GetSelectRowCount(), 3);
    Click(data, 10, 45, gui::kMouseLeft | gui::kModControl);
    EXPECT_EQ(box_->GetSelectRowCount(), 4);
    box_->SetNewEntryMode(true);
    EXPECT_EQ(box_->GetSelectRowCount(), 1);
}

// Only the scrolling wheel scrolls: upright the rows, sideways the columns
// where they may scroll; zoom and view-step turns move nothing.
TEST_F(BrowseBoxTest, TheWheelScrollsRowsUprightAndColumnsSideways) {
    const gui::Window data = box_->GetDataWindow();
    gui::test::SendWheel(data, {10, 10}, -1);
    EXPECT_EQ(box_->GetTopRow(), 3);
    gui::test::SendWheel(data, {10, 10}, -1, gui::kModControl);
    gui::test::SendWheel(data, {10, 10}, -1, gui::kModShift);
    gui::test::SendSideWheel(data, {10, 10}, -1);
    EXPECT_EQ(box_->GetTopRow(), 3);
    EXPECT_EQ(box_->GetScrolledColumns(), 0);  // the columns do not scroll here
    box_->SetMode(BrowseBox::kModeScrollColumns);
    gui::test::SendSideWheel(data, {10, 10}, -1);
    EXPECT_EQ(box_->GetScrolledColumns(), 1);
    EXPECT_EQ(box_->GetTopRow(), 3);
    gui::test::SendSideWheel(data, {10, 10}, 1);
    EXPECT_EQ(box_->GetScrolledColumns(), 0);
}

// The middle button pans the rows, and the columns only where they scroll.
TEST_F(BrowseBoxTest, TheMiddleButtonPansRowsAndScrollingColumns) {
    const gui::Window data = box_->GetDataWindow();
    top_.Show();
    const gui::Point press{60, 20};
    for (const bool columnsScroll : {false, true}) {
        SCOPED_TRACE(columnsScroll);
        box_->SetTopRow(0);
        box_->SetMode(columnsScroll ? BrowseBox::kModeScrollColumns : 0);
        gui::test::SendMouse(data, gui::EventKind::kMouseButtonDown, press, gui::kMouseMiddle);
        ASSERT_TRUE(gui::IsAutoScrolling());
        // A step right, two down.
        ASSERT_TRUE(gui::test::StepAutoScroll(
            {press.x + gui::kAutoScrollStill + 1, press.y + gui::kAutoScrollStill + gui::kAutoScrollStepPixels + 1}));
        EXPECT_EQ(box_->GetTopRow(), 2);
        EXPECT_EQ(box_->GetScrolledColumns(), columnsScroll ? 1 : 0);
        gui::EndAutoScroll();
    }
}

TEST_F(BrowseBoxTest, RowsComingAndGoingCarryTheCursor) {
    box_->GoToRow(5);
    box_->RowsInserted(2, 3);
    EXPECT_EQ(box_->GetRowCount(), 23);
    EXPECT_EQ(box_->GetCurRow(), 8);
    EXPECT_TRUE(box_->IsRowSelected(8));
    box_->RowsRemoved(0, 4);
    EXPECT_EQ(box_->GetCurRow(), 4);
    box_->RowsRemoved(4, 1);  // the cursor row itself
    EXPECT_EQ(box_->GetCurRow(), 4);
    EXPECT_EQ(box_->GetRowCount(), 18);
    box_->RowsInserted(0, 0x10000);
    EXPECT_EQ(box_->GetRowCount(), BrowseBox::kMaxRows);
    box_->Clear();
    EXPECT_EQ(box_->GetRowCount(), 0);
    EXPECT_EQ(box_->GetCurRow(), BrowseBox::kNoRow);
    EXPECT_FALSE(box_->GoToRow(0));
}

// The bar coming or going changes the data window's width as a resize of
// the box would: the owner hears it once, with the new width in place,
// whatever brought it (rows, a row height, the window's own size).
TEST_F(BrowseBoxTest, TheRowScrollBarComingOrGoingIsToldAsAResize) {
    const int32_t bar = gui::Settings::GetScrollBarSize();
    ASSERT_GT(bar, 0);
    top_.Show();  // a shown window hears its resizes as they happen
    owner_.resizedAt.clear();
    box_->Clear();
    EXPECT_EQ(owner_.resizedAt, (std::vector<int32_t>{300}));
    box_->RowsInserted(0, 2);  // they fit: no bar
    box_->RowsInserted(2, 10);
    EXPECT_EQ(owner_.resizedAt, (std::vector<int32_t>{300, 300 - bar}));
    box_->RowsRemoved(1, 3);  // still too many
    box_->RowsRemoved(0, 8);
    EXPECT_EQ(owner_.resizedAt, (std::vector<int32_t>{300, 300 - bar, 300}));

    box_->RowsInserted(0, 3);
    owner_.resizedAt.clear();
    box_->SetDataRowHeight(20);  // 4 rows no longer fit
    EXPECT_EQ(owner_.resizedAt, (std::vector<int32_t>{300 - bar}));
    gui::Window window = box_->GetWindow();
    window.SetPosSize(0, 0, 300, 200);  // a resize that also hides the bar: told once
    EXPECT_EQ(owner_.resizedAt, (std::vector<int32_t>{300 - bar, 300}));

    // An owner whose new layout brings rows of its own hears the bar they
    // bring after it returns, not inside.
    owner_.resizedAt.clear();
    int depth = 0;
    owner_.onResized = [&] {
        EXPECT_EQ(++depth, 1);
        if (box_->GetRowCount() == 4) box_->RowsInserted(4, 20);
        --depth;
    };
    window.SetPosSize(0, 0, 250, 200);
    EXPECT_EQ(owner_.resizedAt, (std::vector<int32_t>{250, 250 - bar}));
    owner_.onResized = nullptr;
}

// Made taller while it shows the last rows, the box shows more rows above
// them rather than blank ones below.
TEST_F(BrowseBoxTest, ATallerBoxAtTheEndShowsMoreRowsAboveIt) {
    top_.Show();
    box_->Clear();
    box_->RowsInserted(0, 100);
    gui::Window window = box_->GetWindow();
    window.SetPosSize(0, 0, 300, 200);
    const int32_t few = box_->GetVisibleRowCount();
    ASSERT_LT(few, 50);
    box_->SetTopRow(100);
    const int32_t end = box_->GetTopRow();
    ASSERT_GT(end, 50);
    window.SetPosSize(0, 0, 300, 400);
    const int32_t many = box_->GetVisibleRowCount();
    ASSERT_GT(many, few);
    EXPECT_EQ(box_->GetTopRow(), end - (many - few));
}

TEST_F(BrowseBoxTest, PaintingAsksForEveryVisibleFieldUnlessSuspended) {
    top_.Show();
    gui::Window data = box_->GetDataWindow();
    const std::string picture = ::testing::TempDir() + "browse_box_test-" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(gui::test::Grab(data, picture));
    EXPECT_EQ(owner_.sought, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(owner_.painted.size(), 18u);

    owner_.sought.clear();
    box_->SetUpdateMode(false);
    box_->RowModified(1);
    ASSERT_TRUE(gui::test::Grab(data, picture));
    EXPECT_TRUE(owner_.sought.empty());
    box_->SetUpdateMode(true);
    ASSERT_TRUE(gui::test::Grab(data, picture));
    EXPECT_FALSE(owner_.sought.empty());
    std::remove(picture.c_str());
}

}  // namespace
