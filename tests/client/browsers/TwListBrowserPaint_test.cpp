// Painting of a list browser: group texts with their item counts, the tree
// lines and expanders of each kind of row, the new-entry row's text only in
// the CreateField column, and no paint under a running editor.
#include "client/browsers/TwListBrowser.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/browsers/TwBrowserTreeLines.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/browsers/list_browser_fixture.h"
#include "tests/client/session/browser_test_support.h"

using namespace browser_test;
using binding::UString;

namespace {

// Opens the painting steps to the tests, so they can paint into an image of their own. PaintField
// and PaintCursor take no row: SeekRow must come first and settles which row they paint.
class PaintBrowser final : public TwListBrowser {
public:
    using TwListBrowser::TwListBrowser;
    using TwListBrowser::PaintCursor;
    using TwListBrowser::PaintField;
    using TwListBrowser::SeekRow;
};

// Pure green. Its green channel of 0xFF is not below 0x80, so pixels left unpainted are never
// taken for dark text.
constexpr gui::Color kMarker = 0x00FF00;

// As the browser is built only in Browser(), a test can still set up grouping before that. The two
// columns get the ids 1 for Title and 2 for Uid; id 3 is already past the end.
class ListBrowserPaintTest : public ListBrowserWindowTest {
protected:
    void SetUp() override {
        ListBrowserWindowTest::SetUp();
        AddThreeTasks(list_);
        for (const char16_t* field : {u"Title", u"Uid"}) AppendColumn(field, 80);
        config_.CreateField = u"Title";
        config_.AutoSize = 0;
    }
    void TearDown() override {
        // The browser goes first because it was built on the window and configuration of the base
        // class.
        browser_.reset();
        ListBrowserWindowTest::TearDown();
    }
    PaintBrowser& Browser() {
        browser_ = std::make_unique<PaintBrowser>(top_, 0, TwListBrowser::kFlagCellEditing, &source_, &config_);
        Place(*browser_);
        return *browser_;
    }
    // Paints one field of row into a marker-filled image; true when any
    // pixel of it changed.
    bool Paints(uint16_t row, uint16_t columnId, bool* darkText = nullptr) {
        // Both edges of a rectangle belong to it, so 0 to 79 and 0 to 15 cover the 80 by 16 image
        // exactly.
        const gui::Rect field{0, 0, 79, 15};
        gui::Image image(gui::Size{80, 16});
        {
            // The device lives in a block of its own, so it is finished with the image before the
            // pixels are read.
            gui::OutputDevice device(image);
            device.SetFillColor(kMarker);
            // The outline needs the marker colour as well, or the border of the filled rectangle
            // would count as painted.
            device.SetLineColor(kMarker);
            device.DrawRect(field);
            browser_->SeekRow(row);
            browser_->PaintField(device, field, columnId);
        }
        bool changed = false;
        bool dark = false;
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 80; ++x) {
                const uint32_t pixel = image.GetPixel({x, y}) & 0xFFFFFF;
                if (pixel != kMarker) changed = true;
                // Dark means all three channels are below 0x80. Black text passes, while a light
                // background or the marker does not, so this tells text from a mere fill.
                if (((pixel >> 16) & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80) dark = true;
            }
        }
        if (darkText != nullptr) *darkText = dark;
        return changed;
    }

    TestTaskList list_;
    TwValueListBrowserSource source_{&list_};
    std::unique_ptr<PaintBrowser> browser_;
};

TEST_F(ListBrowserPaintTest, GroupTextsCountTheirItems) {
    config_.ThreadInfos = Keys({{u"Categories", true}});
    PaintBrowser& browser = Browser();
    ASSERT_EQ(browser.GetRowModel()->GetRowCount(), 2);
    UString text;
    browser.GetGroupRowText(text, 0, 1);
    // The groups are closed and their items have no rows, so the count comes from the group
    // itself. One item takes the singular, two the plural.
    EXPECT_EQ(text, UString(u"a (1 item)"));
    browser.GetGroupRowText(text, 1, 1);
    EXPECT_EQ(text, UString(u"b (2 items)"));
}

TEST_F(ListBrowserPaintTest, TreeLinesByKindOfRow) {
    const gui::Rect cell{10, 32, 49, 47};  // 40 wide: two levels of 20
    const gui::Size image{9, 9};
    struct Case {
        const char* name;
        uint16_t level;
        bool isGroup;
        std::vector<int32_t> verticals;
        bool horizontal;
        int32_t horizontalX;
        int32_t expanderLeft;
    };
    // The lines start at 8, two pixels left of the cell, and each level adds 20. A level-2 group
    // thus has its horizontal line at 8 + 20 = 28 and its expander at 10 + 20 + 5 = 35; the 5
    // agrees with a 9 pixel image centred in 20. The zeros of the item row are placeholders that
    // are not compared.
    const std::vector<Case> cases{
        {"item row", 3, false, {8 + 20}, false, 0, 0},
        {"level-2 group", 2, true, {8 + 20}, true, 28, 10 + 20 + 5},
        {"level-1 group", 1, true, {}, true, 8, 10 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TwBrowserTreeLines lines = GetBrowserTreeLines(cell, c.level, 2, c.isGroup, false, image);
        // The area is wider than the cell, so that lines of neighbouring cells meet: 2 pixels to
        // the left, 1 to the right and 1 downwards.
        EXPECT_EQ(lines.area.left, 8);
        EXPECT_EQ(lines.area.right, 50);
        EXPECT_EQ(lines.area.bottom, 48);
        EXPECT_EQ(lines.indent, 20);
        EXPECT_EQ(lines.verticals, c.verticals);
        EXPECT_EQ(lines.hasHorizontal, c.horizontal);
        EXPECT_EQ(lines.expander.IsEmpty(), !c.isGroup);
        if (!c.isGroup) continue;
        EXPECT_EQ(lines.horizontalX, c.horizontalX);
        EXPECT_EQ(lines.horizontalY, 47);
        EXPECT_EQ(lines.expander.left, c.expanderLeft);
        EXPECT_EQ(lines.expander.top, 32 + 3);
        // The rectangle of the expander on its own must equal the one among the lines, or clicks
        // would miss the image that was painted.
        EXPECT_EQ(lines.expander, GetBrowserExpanderRect(cell, c.level, 2, image));
    }
    // The last row is not widened downwards.
    EXPECT_EQ(GetBrowserTreeLines(cell, 1, 2, true, true, image).area.bottom, 47);
}

TEST_F(ListBrowserPaintTest, NewEntryTextOnlyInTheCreateFieldColumn) {
    PaintBrowser& browser = Browser();
    // True hides the cursor's highlight, as the last test shows, which keeps its fill out of the
    // colours judged here.
    browser.SetCursorHighlight(true);
    // The new-entry row comes right after the model's rows, so its index equals their count: with
    // the three tasks in rows 0 to 2 it is row 3.
    const uint16_t newEntryRow = browser.GetRowModel()->GetRowCount();
    bool dark = false;
    EXPECT_TRUE(Paints(newEntryRow, 1, &dark));
    EXPECT_TRUE(dark);  // "<New entry>" under Title
    EXPECT_TRUE(Paints(newEntryRow, 2, &dark));
    EXPECT_FALSE(dark);  // only filled under Uid
    EXPECT_TRUE(Paints(0, 2, &dark));
    EXPECT_TRUE(dark);  // an item's text
}

TEST_F(ListBrowserPaintTest, NoPaintUnderTheEditor) {
    PaintBrowser& browser = Browser();
    // Shows that the cell does paint without an editor, so the refusal below can only come from
    // the edit.
    EXPECT_TRUE(Paints(0, 1));
    // Takes a column position, not an id: position 0 is the Title column with id 1. Only that cell
    // may stop painting, so its neighbours to the right and below are checked too.
    browser.StartCellEdit(0, 0, browser.GetRowModel()->GetNode(0)->item);
    ASSERT_FALSE(browser.GetCellEditor().IsEmpty());
    EXPECT_FALSE(Paints(0, 1));
    EXPECT_TRUE(Paints(0, 2));
    EXPECT_TRUE(Paints(1, 1));
    // Nothing for the tree column without grouping, or past the columns.
    EXPECT_FALSE(Paints(0, TwListBrowser::kTreeColumn));
    EXPECT_FALSE(Paints(0, 3));
}

TEST_F(ListBrowserPaintTest, RowRectanglesAndTheCursorRegion) {
    PaintBrowser& browser = Browser();
    gui::BrowseBox& box = browser.GetBrowseBox();
    const gui::Rect first = box.GetFieldRect(1, 1);
    const gui::Rect second = box.GetFieldRect(1, 2);
    const gui::Rect row = browser.GetRowRect(1);
    // The row reaches from 2 pixels left of its first field to the right edge of its last, and 1
    // pixel below them.
    EXPECT_EQ(row, (gui::Rect{first.left - 2, first.top, second.right, second.bottom + 1}));
    EXPECT_TRUE(browser.GetRowRect(40).IsEmpty());
    ASSERT_TRUE(box.GoToRow(1));
    ASSERT_TRUE(box.GoToColumnId(1));
    // The region is the row without the cursor cell. The narrow margin left of that cell still
    // belongs to it, as the last check shows.
    const gui::Region region = browser.GetCursorRowRegion();
    EXPECT_FALSE(region.Contains({(first.left + first.right) / 2, first.top + 1}));
    EXPECT_TRUE(region.Contains({(second.left + second.right) / 2, second.top + 1}));
    EXPECT_TRUE(region.Contains({first.left - 1, first.top}));
}

TEST_F(ListBrowserPaintTest, TheCursorFillLeavesTheCursorCellUnlessTheRowIsEntered) {
    PaintBrowser& browser = Browser();
    gui::BrowseBox& box = browser.GetBrowseBox();
    ASSERT_TRUE(box.GoToRow(1));
    ASSERT_TRUE(box.GoToColumnId(1));
    const gui::Rect cursorCell = box.GetFieldRect(1, 1);
    const gui::Rect otherCell = box.GetFieldRect(1, 2);
    // The image is as large as the data window, because the field rectangles are in that window's
    // pixels.
    const gui::Size size = box.GetDataWindow().GetOutputSize();
    const gui::StyleSettings style = gui::Settings::GetStyle();
    // The cursor of row under a marker fill: the colours at the middle of
    // the cursor cell and of the other cell.
    const auto paint = [&](int32_t row) {
        gui::Image image(size);
        {
            gui::OutputDevice device(image);
            device.SetFillColor(kMarker);
            device.SetLineColor(kMarker);
            device.DrawRect({0, 0, size.width - 1, size.height - 1});
            browser.SeekRow(row);
            // The strip is that of row 1 whatever row is passed in. With paint(0) it is therefore
            // the row sought, not the position, that keeps the fill away.
            browser.PaintCursor(device, gui::Rect{0, cursorCell.top, size.width - 1, cursorCell.bottom});
            EXPECT_FALSE(device.IsClipped());  // the clip is given back
        }
        const auto at = [&image](const gui::Rect& cell) {
            return image.GetPixel({(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}) & 0xFFFFFF;
        };
        return std::pair{at(cursorCell), at(otherCell)};
    };
    // If the selection colour equalled the marker, a painted cell could not be told from an
    // untouched one.
    ASSERT_NE(style.inactiveSelection & 0xFFFFFF, kMarker);
    // Unfocused: the inactive selection colour beside the cursor cell.
    browser.SetCursorHighlight(false);
    EXPECT_EQ(paint(1), (std::pair{static_cast<uint32_t>(kMarker), style.inactiveSelection & 0xFFFFFF}));
    // Focused: the highlight.
    gui::test::MoveFocus(box.GetDataWindow());
    browser.SetCursorHighlight(false);
    EXPECT_EQ(paint(1), (std::pair{static_cast<uint32_t>(kMarker), style.highlight & 0xFFFFFF}));
    // Another row, or the highlight hidden: nothing.
    EXPECT_EQ(paint(0), (std::pair{static_cast<uint32_t>(kMarker), static_cast<uint32_t>(kMarker)}));
    // True hides the highlight, so even the cursor's own row keeps the marker in both cells.
    browser.SetCursorHighlight(true);
    EXPECT_EQ(paint(1), (std::pair{static_cast<uint32_t>(kMarker), static_cast<uint32_t>(kMarker)}));
}

}  // namespace
