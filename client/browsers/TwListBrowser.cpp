/*
 * Shows a list of items as a grid: configured columns over rows that a row model sorts and groups,
 * with cells edited in place. RebuildColumns makes model and columns from the configuration; the
 * model then reports row changes to RowsChanged, and painting runs through SeekRow and then
 * PaintField. An edit goes from StartCellEdit to CommitCellEdit, which hands the model a changed
 * copy of the item or a new one, and ends in EndCellEdit. A data column's id is its configuration
 * index plus one, and id 0 is the tree column. Changes to the columns or the grouping go through
 * Reinitialise, which remakes cell windows, entries and model together.
 */
#include "client/browsers/TwListBrowser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "client/session/TwBrowserDataSource.h"
#include "client/browsers/TwBrowserWindowListener.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/FormatValueForDisplay.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwValueList.h"
#include "client/browsers/TwBrowserHeaderBar.h"
#include "client/browsers/TwBrowserTreeLines.h"
#include "client/browsers/TwDestroyWindowJob.h"
#include "client/browsers/TwNewEntryBrowser.h"
#include "client/frame/TwMenuItemIdCounter.h"
#include "client/session/TwHookRegistry.h"
#include "platform/gui/menu.h"
#include "platform/gui/output_device.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwObject.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/check_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/date_field.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/event.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/input_forward.h"
#include "platform/gui/list_box.h"
#include "platform/gui/list_entry_image.h"
#include "platform/gui/settings.h"
#include "platform/gui/window_render.h"
#include "platform/tools/resource_manager.h"

namespace {

// Style bits the cell windows carry: every cell window, a right-aligned
// column, a display window, a drop-down editor.
constexpr uint32_t kCellStyle = 0x80000000;
constexpr uint32_t kCellRightAligned = 0x00010000;
// A column's Alignment that puts its texts on the right.
constexpr uint16_t kAlignRight = 2;
constexpr uint32_t kCellDisplay = 0x00040000;
constexpr uint32_t kCellDropDown = 0x08000010;
constexpr uint32_t kCellDateDropDown = 0x08000000;
constexpr uint32_t kCellMultiLine = 0x01000000;
// Caps the height of a drop-down: 35 choices open with 20 lines, 5 choices with 5.
constexpr uint16_t kMaxDropDownLines = 20;
constexpr char16_t kCategoriesField[] = u"Categories";
// " (1 item)", " (2 items)".
constexpr uint16_t kItemString = 370;
constexpr uint16_t kItemsString = 371;
constexpr char16_t kAutoColumnSize[] = u".rox:tw/autocolumnsize";
constexpr char16_t kColumnsSubmenu[] = u"!columns";
constexpr char16_t kBrowserColumns[] = u".rox:tw/browsercolumns";
constexpr char16_t kBrowserSort[] = u".rox:tw/browsersort";
constexpr char16_t kBrowserGroup[] = u".rox:tw/browsergroup";
constexpr char16_t kHideColumn[] = u".rox:tw/hidecolumn";
constexpr char16_t kColumnConfig[] = u".rox:tw/columnconfig";
constexpr uint16_t kSortingMode = 0;
constexpr uint16_t kGroupingMode = 1;

// The widest text a date column can show in device's font: the widest
// date of a leap year (every day number and month), withTime the widest
// time of day after it, withWeekday the widest weekday name before it.
// Rows in sight alone would leave a later row's longer month or day cut.
std::string WidestListDateText(const gui::OutputDevice& device, bool withTime, bool withWeekday) {
    const gui::International international = gui::Settings::GetInternational();
    // Keeps the first of equally wide texts. The callers start at a width of -1, so that even a
    // text measured as 0 wide replaces the empty start value.
    const auto keepWider = [&device](std::string& kept, int32_t& keptWidth, std::string text) {
        const int32_t width = device.GetTextSize(text).width;
        if (width > keptWidth) {
            keptWidth = width;
            kept = std::move(text);
        }
    };
    std::string date;
    int32_t dateWidth = -1;
    const tools::Date first(2028, 1, 1);
    // 2028 is a leap year, so 366 steps from 1 January end on 31 December.
    for (int32_t day = 0; day < 366; ++day) keepWider(date, dateWidth, international.FormatDate(first + day, false));
    if (withTime) {
        std::string time;
        int32_t timeWidth = -1;
        for (uint32_t hour = 0; hour < 24; ++hour) {
            // Measures 24 times 60, that is 1440 times of day. Date, time and weekday are measured
            // apart and joined afterwards, which avoids measuring their combinations.
            for (uint32_t minute = 0; minute < 60; ++minute) {
                keepWider(time, timeWidth, international.FormatTime(tools::Time(hour, minute), false));
            }
        }
        date += " " + time;
    }
    if (!withWeekday) return date;
    std::string weekday;
    int32_t weekdayWidth = -1;
    for (uint16_t day = 0; day < 7; ++day) keepWider(weekday, weekdayWidth, international.GetDayName(day, true));
    // The same parts in the same order as the full form of FormatDateTimeText, so that the
    // measured width matches what a cell shows.
    return weekday + international.weekdaySeparator + date;
}

// Matches anywhere in the url, because the commands tested this way carry a tail such as "?3" that
// a comparison of the whole text would have to know.
bool Contains(const binding::UString& url, const char16_t* part) {
    return url.View().find(part) != std::u16string_view::npos;
}

// The decimal number right after the first '?'; false when there is none
// or it does not fit 16 bits.
bool NumberAfterQuestionMark(const binding::UString& url, uint16_t& out) {
    // Reads digits up to the first other character, so "?12x" gives 12. On failure out keeps its
    // old value.
    const std::u16string_view text = url.View();
    const size_t mark = text.find(u'?');
    if (mark == std::u16string_view::npos || mark + 1 >= text.size()) return false;
    uint32_t value = 0;
    size_t i = mark + 1;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
        // Checked after each digit, so value cannot overflow its 32 bits however long the number
        // is: "?70000" fails at its fifth digit.
        if (value > 0xFFFF) return false;
    }
    if (i == mark + 1) return false;
    out = static_cast<uint16_t>(value);
    return true;
}

// Group texts start this far right per level.
constexpr int32_t kGroupTextIndent = 20;

// Entry i of a list of choice texts (UString values).
binding::UString ChoiceText(const TwValueList& texts, uint16_t i) {
    // The cast below holds only for a list of UString elements; a list of another type answers
    // with an empty text.
    if (texts.GetElementType() != GetUStringType()) return binding::UString();
    return *static_cast<const binding::UString*>(texts.GetObject(i));
}

// A cell's colours: normal, or under the cursor with or without the focus.
struct CellColours {
    gui::Color background;
    gui::Color text;
};

// The flag normal wins over focused, so a cell outside the highlight has the field colours
// whatever the focus.
CellColours GetCellColours(const gui::StyleSettings& style, bool normal, bool focused) {
    if (normal) return {style.field, style.fieldText};
    if (focused) return {style.highlight, style.highlightText};
    return {style.inactiveSelection, style.inactiveSelectionText};
}

// The range test rests on the numeric order of the display types from kText to kPassword.
// StartCellEdit opens no editor for a type that fails here.
bool IsEditorType(uint16_t displayType) {
    return (displayType >= TwColumnDisplay::kText && displayType <= TwColumnDisplay::kPassword) ||
           displayType == TwColumnDisplay::kOwnDrawn;
}

}  // namespace

// One flag for the browsers of this class together. It is set only while EditWithKey passes a key
// to an editor, and keeps that key from starting another edit when it comes back up through the
// parents.
bool TwListBrowser::keyGuard_ = false;

// Makes the browse box first, since the header bar and the measured size below come from it. There
// is no row model yet: it appears with RebuildColumns, which is why so many methods test rowModel_
// for null.
TwListBrowser::TwListBrowser(const gui::Window& parent, uint32_t style, uint16_t flags, TwBrowserDataSource* source,
                             TwBrowserConfig* config)
    : source_(source), config_(config), flags_(flags) {
    box_ = std::make_unique<gui::BrowseBox>(parent, style, static_cast<gui::BrowseBoxOwner&>(*this));
    windowListener_ = tools::Make<TwBrowserWindowListener>(this);
    contextMenuCall_ = std::make_unique<TwMainThreadCall>([this](uint32_t) { ContextMenuCalled(); });
    dragCall_ = std::make_unique<TwMainThreadCall>([this](uint32_t) { DragCalled(); });
    if (const tools::ResourceManager* resources = GetResourceManager()) {
        collapsed_ = gui::Image::FromResource(*resources, kCollapsedImage);
        expanded_ = gui::Image::FromResource(*resources, kExpandedImage);
    }
    box_->SetDataRowHeight(box_->GetDataRowHeight() + kExtraRowHeight);
    // Adds a row after the last one. Its number equals the model's row count, and PaintField and
    // CommitCellEdit recognise it by that.
    if ((flags_ & kFlagNewEntries) != 0) box_->SetNewEntryMode(true);
    // Noted now so that WindowResized can tell a real change of size from a notice that brings the
    // same size again.
    lastDataSize_ = box_->GetDataWindow().GetOutputSize();
    CreateHeaderBar();
}

// The row model, the column entries and the editor go first; the members
// then go in reverse order of declaration, the browse box last.
TwListBrowser::~TwListBrowser() {
    // Set before anything is torn down: DataEvent, EditorEvent and Resized return at once from
    // here on, whatever events the closing windows cause.
    destroying_ = true;
    // With the model gone, the commit inside DestroyColumnWindows finds nothing to write to, so an
    // edit still open at destruction is dropped and not stored.
    rowModel_.reset();
    cellEditor_.SetHandler(nullptr);
    DestroyColumnWindows();
    cellEditor_.Destroy();
    // A holder of the window listener may tell it later: it forgets us now.
    windowListener_->Detach();
}

// Ends a running edit without storing it. PaintField and KeyInput do nothing until RebuildColumns
// makes a new model.
void TwListBrowser::DropRowModel() {
    EndCellEdit();
    rowModel_.reset();
    box_->Clear();
}

// ---- configuration to columns and rows ----

uint32_t TwListBrowser::GetBrowseMode() const { return config_->AutoSize != 0 ? kModeAutoSize : kModeOwnWidths; }

void TwListBrowser::CreateHeaderBar() {
    if ((flags_ & kFlagNoHeaderBar) != 0) return;
    // Cleared first because make_unique would otherwise build the new bar while the old object
    // still exists.
    headerBar_.reset();
    headerBar_ = std::make_unique<TwBrowserHeaderBar>(*this, box_->CreateHeaderBar());
}

// Commits before the windows go. In Reinitialise the old row model is still there at this point,
// so a value being typed reaches its row.
void TwListBrowser::DestroyColumnWindows() {
    CommitAndEndCellEdit();
    for (TwBrowserColumnEntry& entry : entries_) {
        entry.display.Destroy();
        entry.focusedCursor.Destroy();
        entry.unfocusedCursor.Destroy();
    }
    entries_.clear();
}

// Makes a new row model and then the columns, entries and cell windows from the configuration. The
// grouping has to reach the model before the columns are inserted, since the tree column exists,
// and has its width, by the grouping count.
void TwListBrowser::RebuildColumns() {
    rowModel_.reset();
    rowModel_ = std::make_unique<TwBrowserRowModel>(source_);
    rowModel_->AddListener(this);
    if (rowModelHook_ != nullptr) rowModelHook_->RowModelMade(*rowModel_);
    rowModel_->SetGrouping(config_->ThreadInfos);
    // The model gets the address of the configuration's list, not a list of its own, so that list
    // has to stay in place as long as the model does.
    rowModel_->SetOpenGroups(&config_->OpenGroups);

    box_->RemoveColumns();
    box_->SetMode(GetBrowseMode());
    const TwBrowserColumnConfigList& columns = config_->Columns;
    const uint16_t count = columns.Count();
    // One entry for each configured column, hidden ones too, in configuration order: entries_[j]
    // belongs to column id j + 1 wherever the column stands on the screen.
    entries_.assign(count, TwBrowserColumnEntry());
    // By Position, and in list order within one; a Position past the
    // entries shows nowhere.
    for (uint16_t position = 0; position < count; ++position) {
        // The id follows the list and the place follows Position: Positions 2, 0, 1 put the ids 2,
        // 3, 1 from left to right.
        for (uint16_t j = 0; j < count; ++j) {
            const TwBrowserColumnConfig& column = *columns.At(j);
            if (column.Hidden != 0 || column.Position != position) continue;
            (void)box_->InsertDataColumn(static_cast<uint16_t>(j + 1), binding::Narrow(column.GetHeaderText(headerNames_)),
                                         static_cast<int32_t>(column.Width), kHeaderBits);
        }
    }
    // The tree column goes in front of the data columns and is as wide as its levels need, two
    // groupings giving twice kTreeColumnWidth. It moves the box position of each data column up by
    // one.
    if (const uint16_t groups = rowModel_->GetGroupingCount(); groups > 0) {
        (void)box_->InsertDataColumn(kTreeColumn, "", kTreeColumnWidth * groups, kHeaderBits, 0);
    }
    const TwObjectClass* cls = source_->GetRowClass();
    for (uint16_t j = count; j > 0; --j) {
        const TwBrowserColumnConfig& column = *columns.At(j - 1);
        TwBrowserColumnEntry& entry = entries_[j - 1];
        // Looked up once here, so that painting a cell need not search the class by name. A field
        // the class does not know leaves a cell without a value.
        entry.propertyHandle = cls != nullptr ? cls->FindProperty(column.Field) : kNone;
        // Three hidden windows serve a whole column: PaintField fills the one that fits the cell's
        // state and paints it for row after row.
        entry.display = CreateCellWindow(column, false, 0);
        entry.focusedCursor = CreateCellWindow(column, false, 0);
        entry.unfocusedCursor = CreateCellWindow(column, false, 0);
        const gui::StyleSettings style = gui::Settings::GetStyle();
        for (const auto& [window, colours] : {std::pair{&entry.display, GetCellColours(style, true, false)},
                                             std::pair{&entry.focusedCursor, GetCellColours(style, false, true)},
                                             std::pair{&entry.unfocusedCursor, GetCellColours(style, false, false)}}) {
            gui::SetWindowColors(*window, colours.background, colours.text);
        }
    }
    ApplyConfiguration();
    // Has to come before Resize, which begins by restoring the given widths. The entries are new,
    // so the configured widths become their starting point here.
    KeepGivenWidths();
    Resize();
    if (gui::HeaderBar* header = box_->GetHeaderBar()) {
        gui::Window bar = header->GetWindow();
        bar.Invalidate();
    }
}

// Brings the sort keys and grouping of the configuration to the model and the header, then has the
// model apply both. Existing columns are kept, so a mere change of sorting needs no rebuild.
void TwListBrowser::ApplyConfiguration() {
    rowModel_->SetSorting(config_->SortInfos);
    rowModel_->SetGrouping(config_->ThreadInfos);
    if (box_->GetHeaderBar() != nullptr) {
        const binding::UString first =
            config_->SortInfos.Count() > 0 ? config_->SortInfos.At(0)->PropertyName : binding::UString();
        const bool ascending = config_->SortInfos.Count() > 0 && config_->SortInfos.At(0)->Ascending != 0;
        constexpr uint16_t kMarks = gui::HeaderBar::kBitsFixed | gui::HeaderBar::kBitsSortAscending |
                                    gui::HeaderBar::kBitsSortDescending;
        for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
            const uint16_t id = static_cast<uint16_t>(i + 1);
            // The box answers kAppend for a column it does not hold, such as a hidden one, which
            // has no header item to mark.
            if (box_->GetColumnPos(id) == gui::BrowseBox::kAppend) continue;
            const TwBrowserColumnConfig& column = *config_->Columns.At(i);
            const uint16_t old = box_->GetColumnBits(id);
            // The marks are taken off first and set afresh, so a column that is no longer the
            // first sort key loses its arrow.
            uint16_t bits = static_cast<uint16_t>(old & ~kMarks);
            // Only the first sort key gets an arrow. Further keys sort the rows too but show
            // nothing in the header.
            if (!first.IsEmpty() && column.Field == first) {
                bits |= ascending ? gui::HeaderBar::kBitsSortAscending : gui::HeaderBar::kBitsSortDescending;
            }
            if (column.Fixed != 0) bits |= gui::HeaderBar::kBitsFixed;
            if (bits != old) box_->SetColumnBits(id, bits);
        }
        if (rowModel_->GetGroupingCount() > 0 && box_->GetColumnPos(kTreeColumn) != gui::BrowseBox::kAppend) {
            box_->SetColumnBits(kTreeColumn, box_->GetColumnBits(kTreeColumn) | gui::HeaderBar::kBitsFixed);
        }
    }
    rowModel_->ApplySortAndGrouping();
}

// Makes the clicked column the first sort key, or turns its direction if it is that already. A
// running edit is committed first, because sorting moves rows and editRow_ is a mere row number.
// This happens for an unsortable column too.
void TwListBrowser::SortByColumn(uint16_t columnId) {
    if (columnId == 0 || columnId > config_->Columns.Count() || rowModel_ == nullptr) return;
    CommitAndEndCellEdit();
    gui::Window data = box_->GetDataWindow();
    data.GrabFocus();
    const TwBrowserColumnConfig& column = *config_->Columns.At(static_cast<uint16_t>(columnId - 1));
    if (column.Sortable == 0) return;
    TwSortInfxList& keys = config_->SortInfos;
    if (keys.Count() == 0) {
        TwSortInfx* key = keys.Append();
        key->PropertyName = column.Field;
        key->Ascending = 1;
    } else if (keys.At(0)->PropertyName == column.Field) {
        keys.At(0)->Ascending = keys.At(0)->Ascending != 0 ? 0 : 1;
    } else {
        TwSortInfx first;
        first.PropertyName = column.Field;
        first.Ascending = 1;
        // The new key goes in front and the last one drops off, so the number of keys stays the
        // same: with the keys A and B, a click on C leaves C and A.
        keys.Insert(0, &first);
        keys.Remove(static_cast<uint16_t>(keys.Count() - 1));
    }
    // The earlier mode is put back at the end instead of plain true, as a caller may have switched
    // updates off around this call.
    const bool update = box_->GetUpdateMode();
    box_->SetUpdateMode(false);
    ApplyConfiguration();
    box_->SetUpdateMode(update);
}

// Shares difference out among the columns from position start on, leaving out Fixed columns and
// the id keep. Growth goes by width: 40 more for 100 and 300 gives 110 and 330. Shrinking goes by
// what lies above the least width: columns with 30 and 90 to spare give 10 and 30 of 40.
void TwListBrowser::DistributeColumnWidth(uint16_t start, double difference, uint16_t keep) {
    // A new layout of the window keeps an edit going (rows that came may
    // have brought the scroll bar, inside the model's own notice): the
    // editor follows its cell afterwards.
    if (!inResize_) CommitAndEndCellEdit();
    // Without automatic sizing the columns keep their own widths, and only a repaint is needed.
    if (config_->AutoSize == 0) {
        gui::Window window = box_->GetWindow();
        window.Invalidate();
        return;
    }
    const uint16_t count = box_->GetColumnCount();
    if (start >= count) return;
    // The entries that take part: shown data columns from start on, not Fixed.
    std::vector<uint16_t> ids;
    for (uint16_t p = start; p < count; ++p) {
        const uint16_t id = box_->GetColumnId(p);
        // Leaves out the tree column, the column the caller holds fixed, and ids without a
        // configured column.
        if (id == 0 || id == keep || id > config_->Columns.Count()) continue;
        if (config_->Columns.At(static_cast<uint16_t>(id - 1))->Fixed == 0) ids.push_back(id);
    }
    const double floor = difference < 0 ? kMinColumnWidth : 0;
    double sum = 0;
    for (const uint16_t id : ids) {
        const TwBrowserColumnConfig* column = config_->Columns.At(static_cast<uint16_t>(id - 1));
        if (difference > 0) {
            sum += column->Width;
        } else if (column->Width > kMinColumnWidth) {
            sum += column->Width - kMinColumnWidth;
        }
    }
    // No column can take part, or none has anything to give. Going on would divide by zero.
    if (sum == 0) return;
    const bool update = box_->GetUpdateMode();
    box_->SetUpdateMode(false);
    for (const uint16_t id : ids) {
        TwBrowserColumnConfig* column = config_->Columns.At(static_cast<uint16_t>(id - 1));
        if (difference < 0 && column->Width <= kMinColumnWidth) continue;
        double width = column->Width + difference * (column->Width - floor) / sum;
        // Matters when more is asked for than the columns have to spare: each stops at the least
        // width and the rest of the difference stays unshared.
        if (width < kMinColumnWidth) width = kMinColumnWidth;
        // The configuration keeps the fraction while the box gets whole pixels, so repeated
        // sharing does not add up rounding losses.
        column->Width = width;
        box_->SetColumnWidth(id, static_cast<int32_t>(width));
    }
    box_->SetUpdateMode(update);
}

// The most that DistributeColumnWidth can take from the shown columns. Resize compares it with the
// missing width before it shrinks anything.
int32_t TwListBrowser::GetShrinkableWidth() const {
    double shrinkable = 0;
    for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
        const TwBrowserColumnConfig& column = *config_->Columns.At(i);
        if (column.Hidden == 0 && column.Fixed == 0 && column.Width > kMinColumnWidth) {
            shrinkable += column.Width - kMinColumnWidth;
        }
    }
    return static_cast<int32_t>(shrinkable);
}

int32_t TwListBrowser::GetLeastDateWidth(uint16_t index) {
    // Measuring every date and time of day takes a while: once per rebuild.
    int32_t& least = entries_[index].leastDateWidth;
    if (least < 0) {
        const gui::OutputDevice device(entries_[index].display);
        const bool withTime = config_->Columns.At(index)->DisplayType == TwColumnDisplay::kDateTime;
        // Measured without the weekday, because FitDateTimeText can leave the weekday out when a
        // cell is narrow. AutoSizeColumn asks for the width with the weekday.
        least = CellTextNeed(device, WidestListDateText(device, withTime, false));
    }
    return least;
}

// Widens date columns too narrow for their widest text by taking pixels from other columns, on the
// screen only: the configured widths stay, and lentWidth records what is shown instead. A
// lentWidth below zero means nothing is lent. Needs the widths already shared out, so Resize calls
// it last.
void TwListBrowser::LendDatesRoom() {
    const bool update = box_->GetUpdateMode();
    box_->SetUpdateMode(false);
    // What the last layout lent goes back first: each layout lends afresh
    // from the widths kept, so a narrow window leaves no trace on them.
    for (uint16_t i = 0; i < entries_.size() && i < config_->Columns.Count(); ++i) {
        if (entries_[i].lentWidth < 0) continue;
        entries_[i].lentWidth = -1;
        box_->SetColumnWidth(static_cast<uint16_t>(i + 1), static_cast<int32_t>(config_->Columns.At(i)->Width));
    }
    if (config_->AutoSize == 0) {
        box_->SetUpdateMode(update);
        return;
    }
    // Whole pixels throughout, so the columns end where they ended.
    struct Share {
        uint16_t id;
        int32_t pixels;  // lacking or to spare
        int32_t moved = 0;
    };
    std::vector<Share> dates;
    std::vector<Share> givers;  // the CreateField column first
    int32_t lacked = 0;
    int32_t spare = 0;
    bool titleFirst = false;
    for (uint16_t p = 0; p < box_->GetColumnCount(); ++p) {
        const uint16_t id = box_->GetColumnId(p);
        if (id == 0 || id > config_->Columns.Count() || id > entries_.size()) continue;
        const TwBrowserColumnConfig& column = *config_->Columns.At(static_cast<uint16_t>(id - 1));
        if (column.Fixed != 0) continue;
        // The box's whole pixels count here, not the fractional configured width, since the
        // exchange below is made in whole pixels.
        const int32_t width = box_->GetColumnWidth(id);
        if (column.DisplayType == TwColumnDisplay::kDate || column.DisplayType == TwColumnDisplay::kDateTime) {
            const int32_t missing = GetLeastDateWidth(static_cast<uint16_t>(id - 1)) - width;
            if (missing > 0) {
                dates.push_back({id, missing});
                lacked += missing;
            }
        } else if (width > kMinColumnWidth) {
            // The first shown CreateField column that can spare something goes to the front of the
            // givers. Others are appended, so they keep their order on the screen.
            const bool title = !titleFirst && !config_->CreateField.IsEmpty() && column.Field == config_->CreateField;
            givers.insert(title ? givers.begin() : givers.end(), Share{id, width - kMinColumnWidth});
            titleFirst = titleFirst || title;
            spare += width - kMinColumnWidth;
        }
    }
    // No more is lent than the givers have above the least width. If 80 are lacking and 50 to
    // spare, the dates share 50 and stay short.
    const int32_t granted = std::min(lacked, spare);
    if (granted > 0) {
        // Each date gets its share of what is granted, the title gives
        // first and the others by what they have above the least width;
        // pixels left by the rounding go one by one in order.
        const auto spread = [](std::vector<Share>& shares, size_t from, int32_t total) {
            // For shares of 30 and 60 and a total of 50, the division gives 16 and 33. The pixel
            // left over goes to the first, so 17 and 33 add up to 50 again. The 64-bit product
            // keeps the multiplication from overflowing.
            int64_t pool = 0;
            for (size_t i = from; i < shares.size(); ++i) pool += shares[i].pixels;
            if (pool == 0) return;
            int32_t left = total;
            for (size_t i = from; i < shares.size(); ++i) {
                shares[i].moved = static_cast<int32_t>(int64_t{total} * shares[i].pixels / pool);
                left -= shares[i].moved;
            }
            for (size_t i = from; left > 0 && i < shares.size(); ++i) {
                if (shares[i].moved < shares[i].pixels) {
                    ++shares[i].moved;
                    --left;
                }
            }
        };
        spread(dates, 0, granted);
        // With 50 granted and 40 to spare in the title, the title gives 40 and the other columns
        // share the remaining 10.
        if (titleFirst) givers.front().moved = std::min(granted, givers.front().pixels);
        spread(givers, titleFirst ? 1 : 0, granted - (titleFirst ? givers.front().moved : 0));
        for (const Share& date : dates) {
            // Dates gain in sum what the givers lose below, so the right edge of the columns stays
            // where it was.
            entries_[date.id - 1].lentWidth = box_->GetColumnWidth(date.id) + date.moved;
            box_->SetColumnWidth(date.id, entries_[date.id - 1].lentWidth);
        }
        for (const Share& giver : givers) {
            if (giver.moved == 0) continue;
            entries_[giver.id - 1].lentWidth = box_->GetColumnWidth(giver.id) - giver.moved;
            box_->SetColumnWidth(giver.id, entries_[giver.id - 1].lentWidth);
        }
    }
    box_->SetUpdateMode(update);
}

// What the data window has left beside the tree column and the shown columns, by their configured
// widths. Negative when the columns are too wide; rounding down turns -0.3 into -1, where a plain
// cast would give 0.
int32_t TwListBrowser::GetFreeWidth() const {
    double width = box_->GetDataWindow().GetOutputSize().width;
    if (box_->GetColumnId(0) == kTreeColumn) width -= box_->GetColumnWidth(kTreeColumn);
    for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
        const TwBrowserColumnConfig& column = *config_->Columns.At(i);
        if (column.Hidden == 0) width -= column.Width;
    }
    // Kept widths carry fractions the shown columns drop: what is free,
    // rounded down, keeps columns a layout grows inside the window.
    return static_cast<int32_t>(std::floor(width));
}

void TwListBrowser::ColumnResized(uint16_t columnId) {
    // The tree column and ids without an entry have no width to keep.
    if (reloading_ || columnId == 0 || columnId > config_->Columns.Count()) return;
    // A width set by hand keeps what the others showed, room lent included.
    for (uint16_t i = 0; i < entries_.size() && i < config_->Columns.Count(); ++i) {
        if (entries_[i].lentWidth < 0) continue;
        config_->Columns.At(i)->Width = entries_[i].lentWidth;
        entries_[i].lentWidth = -1;
    }
    // The box already shows the new width while the configuration still holds the old one. The
    // difference between the two is what the other columns have to balance.
    TwBrowserColumnConfig& column = *config_->Columns.At(static_cast<uint16_t>(columnId - 1));
    int32_t width = box_->GetColumnWidth(columnId);
    if (width < kMinColumnWidth) {
        width = kMinColumnWidth;
        box_->SetColumnWidth(columnId, width);
    }
    // The columns to the right balance the change first: going from 100 to 130 passes -30 to them.
    // The old width is read here, so it may be overwritten only afterwards.
    DistributeColumnWidth(static_cast<uint16_t>(box_->GetColumnPos(columnId) + 1), column.Width - width);
    column.Width = width;
    // A second pass over the columns from the first data column on takes up what those to the
    // right could not, for instance when they were at their least width or there were none.
    DistributeColumnWidth(box_->GetColumnId(0) == kTreeColumn ? 1 : 0, GetFreeWidth());
    KeepGivenWidths();
    if (headerBar_) headerBar_->PlaceNewEntry();
}

// Makes the present widths the starting point of later layouts. Called after a rebuild and after a
// width set by hand, but not by Resize, whose results are meant to be undone.
void TwListBrowser::KeepGivenWidths() {
    for (uint16_t i = 0; i < entries_.size() && i < config_->Columns.Count(); ++i) {
        entries_[i].givenWidth = config_->Columns.At(i)->Width;
    }
}

// Undoes what earlier layouts did to the configured widths. A column the box does not hold gets
// its configured width back too, but has no shown width to set.
void TwListBrowser::RestoreGivenWidths() {
    for (uint16_t i = 0; i < entries_.size() && i < config_->Columns.Count(); ++i) {
        if (entries_[i].givenWidth < 0) continue;
        TwBrowserColumnConfig& column = *config_->Columns.At(i);
        column.Width = entries_[i].givenWidth;
        const auto id = static_cast<uint16_t>(i + 1);
        if (box_->GetColumnPos(id) != gui::BrowseBox::kAppend) box_->SetColumnWidth(id, static_cast<int32_t>(column.Width));
    }
}

// Remakes columns, cell windows and row model from the configuration. While reloading_ is set,
// ColumnResized ignores notices, so that widths set during the rebuild are not taken for the
// user's.
void TwListBrowser::Reinitialise() {
    reloading_ = true;
    DestroyColumnWindows();
    RebuildColumns();
    reloading_ = false;
    CursorMoved();
    if (headerBar_) headerBar_->ReinitialiseNewEntry();
}

// Keeps the new-entry row's columns under those of the list. The difference is signed: with the
// list at 3 and the row at 5, the row scrolls by -2.
void TwListBrowser::ColumnsScrolled() {
    TwNewEntryBrowser* row = headerBar_ ? headerBar_->GetNewEntryBrowser() : nullptr;
    if (row == nullptr) return;
    gui::BrowseBox& rowBox = row->GetBrowseBox();
    const int32_t difference = int32_t{box_->GetScrolledColumns()} - rowBox.GetScrolledColumns();
    if (difference != 0) rowBox.ScrollColumns(difference);
}

void TwListBrowser::ColumnMoved(uint16_t /*columnId*/) {
    // Positions count the configured columns only, not the tree column.
    const uint16_t first = box_->GetColumnId(0) == kTreeColumn ? 1 : 0;
    // Goes through the columns one by one, because moving one also shifts those it passes. With a
    // tree column in front, box position 2 is stored as Position 1.
    for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
        TwBrowserColumnConfig& column = *config_->Columns.At(i);
        const uint16_t position = box_->GetColumnPos(static_cast<uint16_t>(i + 1));
        if (column.Hidden == 0 && position != gui::BrowseBox::kAppend && position >= first) {
            column.Position = static_cast<uint16_t>(position - first);
        }
    }
    if (headerBar_) headerBar_->ReinitialiseNewEntry();
}

// Lays the columns out afresh in a fixed order: given widths back, free width shared out, room
// lent to dates, editor moved to its cell. While inResize_ is set, DistributeColumnWidth leaves a
// running edit alone and WindowResized ignores notices that the layout itself causes.
void TwListBrowser::Resize() {
    inResize_ = true;
    // Each layout starts from the widths last given: shrinking and growing
    // share out by different measures, so a layout made from the last one
    // would move width between the columns at every resize to and fro.
    const bool update = box_->GetUpdateMode();
    box_->SetUpdateMode(false);
    RestoreGivenWidths();
    box_->SetUpdateMode(update);
    // The box has laid itself out; the columns take up what is left over.
    // A box too narrow for even the columns' least widths (one not laid
    // out yet) would press them all to that width and lose their
    // proportions: they are kept for when it grows.
    const int32_t free = GetFreeWidth();
    // With 200 to shrink, 150 missing are shared out, while at 250 missing the columns keep their
    // widths and run past the window.
    if (box_->GetDataWindow().GetOutputSize().width > 0 && (free >= 0 || -free < GetShrinkableWidth())) {
        DistributeColumnWidth(box_->GetColumnId(0) == kTreeColumn ? 1 : 0, free);
    }
    if (box_->GetDataWindow().GetOutputSize().width > 0) LendDatesRoom();
    inResize_ = false;
    // Comes after the widths are final, since the editor takes its place from the cell's
    // rectangle.
    PlaceCellEditor();
    gui::Window window = box_->GetWindow();
    window.Invalidate();
    if (headerBar_) headerBar_->PlaceNewEntry();
}

// Hands the notice to the window listener and lays nothing out itself. The destructor sets
// destroying_ first, so a late notice stops here.
void TwListBrowser::Resized() {
    if (destroying_) return;
    if (windowListener_) windowListener_->WindowResized();
}

// Lays out only for a real change of the data window's size. The size is noted before Resize runs,
// so a repeated notice with the same size ends at the comparison.
void TwListBrowser::WindowResized() {
    if (inResize_) return;
    const gui::Size size = box_->GetDataWindow().GetOutputSize();
    if (size == lastDataSize_) return;
    lastDataSize_ = size;
    Resize();
}

// ---- rows ----

void TwListBrowser::RowsChanged(uint16_t index, uint16_t count, uint16_t kind) {
    switch (kind) {
        case TwBrowserChange::kInserted:
            // Keeps the edit on its item when rows come in at or before it. A new-entry edit in
            // the row after the last moves too when rows are added at the end, as happens when its
            // own commit inserts a row.
            if (!cellEditor_.IsEmpty() && editRow_ >= index) editRow_ = static_cast<uint16_t>(editRow_ + count);
            box_->RowsInserted(index, count, box_->GetUpdateMode());
            break;
        case TwBrowserChange::kChanged:
            // Counts in 32 bits, so a range reaching the last 16-bit row number ends instead of
            // wrapping to 0.
            for (uint32_t row = index; row < uint32_t{index} + count; ++row) {
                box_->RowModified(static_cast<int32_t>(row), gui::BrowseBox::kAllColumns);
            }
            break;
        case TwBrowserChange::kRemoving:
            // While these are set, PaintField translates the rows the box paints: with rows 3 and
            // 4 going, box row 3 is model row 5. They have to be set before RowsRemoved, which may
            // paint at once.
            removalStart_ = index;
            removalCount_ = count;
            if (!cellEditor_.IsEmpty()) {
                if (editRow_ >= index && editRow_ < uint32_t{index} + count) {
                    EndEditOfGoneRow();
                } else if (editRow_ > index) {
                    // An edit in row 7 moves to row 5 when two rows go from row 3 on.
                    editRow_ = static_cast<uint16_t>(editRow_ - std::min<uint16_t>(editRow_ - index, count));
                }
            }
            box_->RowsRemoved(index, count, true);
            removalStart_ = kNone;
            break;
        case TwBrowserChange::kResetting: {
            // Every row goes, the edited one too: rows inserted next are no
            // place for its value (the row after the last takes new entries).
            if (!cellEditor_.IsEmpty()) EndEditOfGoneRow();
            box_->Clear();
            const int32_t height = box_->GetDataWindow().GetOutputSize().height;
            // Asks for as many rows as fit, counting a cut one: a height of 100 with rows of 20
            // gives 5, and 101 gives 6.
            VisibleRows(box_->GetTopRow(), (height - 1) / box_->GetDataRowHeight() + 1);
            break;
        }
        default:
            break;
    }
}

void TwListBrowser::EndEditOfGoneRow() {
    // The edit ends unstored, and the editor, maybe inside its own handler
    // now, goes later.
    const bool focused = cellEditor_.ContainsFocus();
    EndCellEdit();
    if (focused) {
        gui::Window data = box_->GetDataWindow();
        data.GrabFocus();
    }
}

// Remembers the row for the paint calls that follow, which get a rectangle and a column but no
// row.
bool TwListBrowser::SeekRow(int32_t row) {
    paintRow_ = row;
    return true;
}

// The highlight is hidden while the focus is in the new-entry row and comes back when the data
// window gets the focus. Only the cursor's row is marked for painting.
void TwListBrowser::SetCursorHighlight(bool hidden) {
    if (cursorHighlightHidden_ == hidden) return;
    cursorHighlightHidden_ = hidden;
    if (box_->GetCurRow() != gui::BrowseBox::kNoRow) box_->RowModified(box_->GetCurRow());
}

// Tells whether the place can hold an edit at all: a data row, not a group or the new-entry row,
// and a configured column. Whether the property itself may be written is asked of the model in
// StartCellEdit.
bool TwListBrowser::IsCellEditable(uint16_t row, uint16_t columnId) const {
    return rowModel_ != nullptr && row < rowModel_->GetRowCount() && columnId >= 1 &&
           columnId <= config_->Columns.Count() && !rowModel_->IsGroupRow(row);
}

// Turns a point in window's coordinates into ancestor's by adding the position of each window on
// the way up. With both the same, the point stays as it is.
void TwListBrowser::AddWindowOffsets(const gui::Window& ancestor, const gui::Window& window, gui::Point& point) {
    for (gui::Window at = window; !at.IsEmpty() && !(at == ancestor); at = at.GetParent()) {
        const gui::Point pos = at.GetPos();
        point.x += pos.x;
        point.y += pos.y;
    }
}

// ---- pass-throughs and the base answers ----

void TwListBrowser::RemoveRow(uint16_t row) {
    if (rowModel_ != nullptr) rowModel_->RemoveRow(row);
}

// Like its neighbours, does nothing before the first RebuildColumns or after DropRowModel, when
// there is no model.
void TwListBrowser::UpdateRow(uint16_t row, const TwObject& object) {
    if (rowModel_ != nullptr) rowModel_->UpdateRow(row, object);
}

void TwListBrowser::InsertRow(const TwObject& object, const TwValueList& names) {
    if (rowModel_ != nullptr) rowModel_->InsertRow(object, names);
}

// Formatting depends on the class and property names as well as the value; a source without a row
// class passes an empty class name.
void TwListBrowser::GetValueText(binding::UString& out, const binding::UString& property, const TwValueHolder& value) {
    const TwObjectClass* cls = source_->GetRowClass();
    FormatValueForDisplay(out, cls != nullptr ? cls->GetName() : binding::UString(), property, value);
}

// This and the methods that follow are the answers of a list without choices: no texts, no images,
// index 0. A column of a choice type needs a browser that answers them for its properties.
void TwListBrowser::GetChoices(TwValueList& out, const binding::UString& /*property*/) { out.Clear(); }

void TwListBrowser::GetChoiceText(binding::UString& out, const binding::UString& /*property*/, uint16_t /*number*/) {
    out = binding::UString();
}

uint16_t TwListBrowser::GetChoiceIndex(const binding::UString& /*property*/, const binding::UString& /*text*/) { return 0; }

void TwListBrowser::GetChoiceImage(gui::Image& out, const binding::UString& /*property*/, uint16_t /*number*/) {
    out = gui::Image();
}

void TwListBrowser::GetChoiceImages(std::vector<gui::Image>& out, const binding::UString& /*property*/) { out.clear(); }

// ---- context menu ----

bool TwListBrowser::ShowContextMenu(const TwBrowserContextMenuRecord& /*record*/) { return true; }

// The menu opens from a posted call, after the event that asked for it is done. A second request
// before that replaces the first.
void TwListBrowser::RequestContextMenu(const TwBrowserContextMenuRecord& record) {
    pendingMenu_ = record;
    contextMenuCall_->Post(0);
}

// Keeps the object until the posted call starts the drag, so the handler that began it can return
// first.
void TwListBrowser::StartDragData(std::shared_ptr<gui::DataObject> object, uint8_t allowedActions) {
    pendingDrag_ = std::move(object);
    pendingDragActions_ = allowedActions;
    dragCall_->Post(0);
}

void TwListBrowser::DragCalled() {
    // Moved to a local that keeps the data alive while the drag runs, and leaves the member free
    // for a later drag.
    const std::shared_ptr<gui::DataObject> object = std::move(pendingDrag_);
    pendingDrag_.reset();
    if (object) (void)gui::StartDrag(box_->GetDataWindow(), *object, pendingDragActions_);
}

// A failure the guard showed takes nothing.
bool TwListBrowser::DataQueryDrop(gui::DropEvent& event) {
    bool accepted = false;
    (void)RunInputHandler([&] {
        accepted = QueryDrop(event);
        return true;
    });
    return accepted;
}

bool TwListBrowser::DataExecuteDrop(gui::DropEvent& event) {
    bool taken = false;
    (void)RunInputHandler([&] {
        taken = ExecuteDrop(event);
        return true;
    });
    return taken;
}

void TwListBrowser::ContextMenuCalled() {
    if (!pendingMenu_) return;
    // Copied and cleared before the menu opens, so a request arriving while the menu is up is kept
    // and not wiped out afterwards.
    const TwBrowserContextMenuRecord record = *pendingMenu_;
    pendingMenu_.reset();
    // The menu's commands run inside: they are input of the browser too.
    (void)RunInputHandler([&] { return ShowContextMenu(record); });
}

// ---- cell windows and in-place editing ----

gui::Window TwListBrowser::CreateCellWindow(const TwBrowserColumnConfig& column, bool editing, uint32_t style) {
    // Makes either the window that paints a column's cells or, with editing set, the control that
    // edits one. Controls with a click or select handler commit at once when the user picks; the
    // others are stored when the edit ends.
    const gui::Window& data = box_->GetDataWindow();
    style |= kCellStyle;
    if (column.Alignment == kAlignRight) style |= kCellRightAligned;
    const uint32_t display = style | kCellDisplay;
    gui::Window window;
    switch (column.DisplayType) {
        // These types get the same read-only text window with or without editing, so there is
        // nothing to type into in place.
        case TwColumnDisplay::kEditText:
        case TwColumnDisplay::kDateTime:
            window = gui::Window::Create(gui::WindowKind::kFixedText, data, display);
            break;
        case TwColumnDisplay::kText:
            window = editing ? gui::Window::Create(gui::WindowKind::kEdit, data, style)
                             : gui::Window::Create(gui::WindowKind::kFixedText, data, display);
            break;
        case TwColumnDisplay::kCheck: {
            gui::CheckBox box = gui::CheckBox::Create(data, display);
            box.SetClickHandler([this] { CommitFromHandler(); });
            window = box;
            break;
        }
        case TwColumnDisplay::kValueList: {
            if (!editing) {
                window = gui::Window::Create(gui::WindowKind::kFixedText, data, display);
                break;
            }
            gui::ListBox list = gui::ListBox::Create(data, style | kCellDropDown);
            list.SetOption(false);
            FillChoices(list, column.Field);
            list.SetSelectHandler([this] { CommitFromHandler(); });
            window = list;
            break;
        }
        case TwColumnDisplay::kDate: {
            if (!editing) {
                window = gui::Window::Create(gui::WindowKind::kFixedText, data, display);
                break;
            }
            gui::DateField field = gui::DateField::Create(data, style | kCellDateDropDown);
            field.SetOption(true);  // emptying the field clears the date
            // The calendar's weeks start on the configured first weekday (1: Monday).
            gui::International international = gui::Settings::GetInternational();
            const uint16_t first = TwHookRegistry::Get().GetFirstWeekDay();
            // The setting counts from 1 and firstWeekday from 0: 1 becomes 0 and 7 becomes 6. A
            // value outside 1 to 7 leaves the weekday of the system settings.
            if (first >= 1 && first <= 7) international.firstWeekday = static_cast<uint16_t>(first - 1);
            field.SetInternational(international);
            field.SetSelectHandler([this] { CommitFromHandler(); });
            window = field;
            break;
        }
        case TwColumnDisplay::kCategories: {
            if (!editing) {
                window = gui::Window::Create(gui::WindowKind::kFixedText, data, display);
                break;
            }
            // Takes several entries parted by commas. No select handler is set, so ticking one
            // category does not commit yet, and the whole text is stored when the edit ends.
            gui::ComboBox combo = gui::ComboBox::Create(data, style | kCellDropDown);
            combo.SetMultiEntry(true);
            combo.SetSeparator(',');
            FillChoices(combo, column.Field);
            window = combo;
            break;
        }
        case TwColumnDisplay::kPassword:
            window = gui::Window::Create(gui::WindowKind::kEdit, data, style | kCellMultiLine);
            break;
        case TwColumnDisplay::kMarker:
            window = CreateCustomCellWindow(column);
            break;
        case TwColumnDisplay::kOwnDrawn:
            window = CreateImageChoiceWindow(column, editing, style);
            break;
        default:
            break;
    }
    // Handed back hidden: display windows are only painted from, and StartCellEdit shows an editor
    // once it is filled and placed.
    window.Show(false);
    return window;
}

// Serves list boxes and combo boxes alike: one of the two handles is empty for a given window, and
// the entries go to the other.
void TwListBrowser::FillChoices(const gui::Window& window, const binding::UString& field) {
    TwValueList texts(GetUStringType());
    GetChoices(texts, field);
    gui::ListBox list = gui::ListBox::From(window);
    gui::ComboBox combo = gui::ComboBox::From(window);
    uint16_t count = 0;
    for (uint16_t i = 0; i < texts.Count(); ++i) {
        const binding::UString choice = ChoiceText(texts, i);
        if (!list.IsEmpty()) (void)list.InsertEntry(binding::Narrow(choice));
        if (!combo.IsEmpty()) (void)combo.InsertEntry(binding::Narrow(choice));
        ++count;
    }
    gui::SetDropDownLineCount(window, std::min(count, kMaxDropDownLines));
}

// Without choice images, or for display, the cell is an image control even as an editor.
// StoreCellValue then finds no list box and leaves the item as it is.
gui::Window TwListBrowser::CreateImageChoiceWindow(const TwBrowserColumnConfig& column, bool editing, uint32_t style) {
    std::vector<gui::Image> images;
    GetChoiceImages(images, column.Field);
    if (!editing || images.empty()) return gui::Window::Create(gui::WindowKind::kImageControl, box_->GetDataWindow(), style);
    // The choices as their texts; the list shows the ones that have an image.
    gui::ListBox list = gui::ListBox::Create(box_->GetDataWindow(), style | kCellDropDown);
    TwValueList texts(GetUStringType());
    GetChoices(texts, column.Field);
    uint16_t count = 0;
    for (uint16_t i = 0; i < texts.Count() && i < images.size(); ++i) {
        const uint16_t pos = list.InsertEntry(binding::Narrow(ChoiceText(texts, i)));
        // Stops at the first entry the list refuses, since the image below needs a valid position.
        if (pos == gui::kListNone) break;
        gui::SetListEntryImage(list, pos, images[i]);
        ++count;
    }
    gui::SetDropDownLineCount(list, std::min(count, kMaxDropDownLines));
    list.SetSelectHandler([this] { CommitFromHandler(); });
    return list;
}

gui::Window TwListBrowser::CreateCustomCellWindow(const TwBrowserColumnConfig& /*column*/) {
    return gui::Window::Create(gui::WindowKind::kImageControl, box_->GetDataWindow(), kCellStyle);
}

void TwListBrowser::LoadCellWindow(uint16_t columnIndex, const TwObject* item, const gui::Window& window,
                                   bool editing, int32_t width) {
    // Fills a cell window from an item for painting, editing or measuring. A null item, as for a
    // new entry, or a field unknown to the class leaves the value empty.
    if (columnIndex >= entries_.size() || columnIndex >= config_->Columns.Count()) return;
    const TwBrowserColumnConfig& column = *config_->Columns.At(columnIndex);
    TwValueHolder stored;
    if (item != nullptr && entries_[columnIndex].propertyHandle != kNone) {
        (void)item->GetPropertyValue(entries_[columnIndex].propertyHandle, stored);
    }
    const bool hasValue = stored.HasValue();
    TwValueHolder value;
    // Takes the inner value out of an optional, so the cases below need not tell optional
    // properties from plain ones.
    UnwrapOptional(stored, value);
    const auto showText = [&] {
        binding::UString text;
        GetValueText(text, column.Field, value);
        gui::Window target = window;
        target.SetText(binding::Narrow(text));
    };
    switch (column.DisplayType) {
        case TwColumnDisplay::kCheck: {
            bool flag = false;
            // A Boolean shows itself. A value of another type shows as checked by merely being
            // there, as a completion date does.
            const bool checked = ExtractBool(value, flag) ? flag : hasValue;
            gui::CheckBox box = gui::CheckBox::From(window);
            box.SetChecked(checked);
            // StoreCellValue compares with this to tell a box the user ticked from one that was
            // ticked when the edit began.
            if (editing) editorLoadedChecked_ = checked;
            break;
        }
        case TwColumnDisplay::kValueList:
        case TwColumnDisplay::kOwnDrawn: {
            uint16_t number = 0;
            bool flag = false;
            bool hasNumber = ExtractUInt16(value, number);
            // A Boolean counts as choice 0 or 1, so a yes/no property can show two choice texts or
            // images.
            if (!hasNumber && ExtractBool(value, flag)) {
                number = flag ? 1 : 0;
                hasNumber = true;
            }
            if (!hasNumber) {
                showText();
                break;
            }
            if (column.DisplayType == TwColumnDisplay::kOwnDrawn && !editing) {
                gui::Image image;
                GetChoiceImage(image, column.Field, number);
                gui::Window target = window;
                target.SetImage(image);
                break;
            }
            binding::UString text;
            GetChoiceText(text, column.Field, number);
            // An editor selects the entry with the choice's text; a display window just shows that
            // text.
            if (gui::ListBox list = gui::ListBox::From(window); editing && !list.IsEmpty()) {
                list.SelectEntry(binding::Narrow(text));
            } else {
                gui::Window target = window;
                target.SetText(binding::Narrow(text));
            }
            break;
        }
        case TwColumnDisplay::kEditText:
        case TwColumnDisplay::kText:
        case TwColumnDisplay::kCategories:
        case TwColumnDisplay::kPassword:
            showText();
            break;
        case TwColumnDisplay::kDate: {
            tools::Date date;
            const bool isDate = ExtractDate(value, date);
            if (editing) {
                gui::DateField field = gui::DateField::From(window);
                // A missing date, or one the field refuses, leaves the field empty, which
                // StoreCellValue reads as no date.
                if (!isDate || !field.SetDate(date)) field.SetEmpty();
            } else {
                gui::Window target = window;
                target.SetText(isDate ? gui::Settings::GetInternational().FormatDate(date, false) : std::string());
            }
            break;
        }
        case TwColumnDisplay::kDateTime: {
            tools::DateTime dateTime;
            if (!ExtractDateTime(value, dateTime)) dateTime = tools::DateTime::Now();
            gui::Window target = window;
            // A negative width means there is no limit and gives the full form. PaintField passes
            // the cell's width instead.
            target.SetText(width < 0 ? FormatDateTimeText(dateTime) : FitDateTimeText(dateTime, window, width));
            break;
        }
        default:
            break;
    }
}

// Gives weekday, date and time, or an empty text for an invalid date, whose weekday could not be
// named.
std::string TwListBrowser::FormatDateTimeText(const tools::DateTime& dateTime) {
    const tools::Date date = dateTime.GetDate();
    if (!date.IsValid()) return std::string();
    const gui::International international = gui::Settings::GetInternational();
    return international.GetDayName(date.GetDayOfWeek(), true) + international.weekdaySeparator +
           international.FormatDate(date, false) + " " + international.FormatTime(dateTime.GetTime(), false);
}

// Picks the longest form that fits the cell: the full one, one with the other weekday name, then
// date and time alone.
std::string TwListBrowser::FitDateTimeText(const tools::DateTime& dateTime, const gui::Window& window, int32_t width) {
    const tools::Date date = dateTime.GetDate();
    if (!date.IsValid()) return std::string();
    const gui::International international = gui::Settings::GetInternational();
    const std::string rest = international.FormatDate(date, false) + " " + international.FormatTime(dateTime.GetTime(), false);
    const std::string forms[] = {FormatDateTimeText(dateTime),
                                 international.GetDayName(date.GetDayOfWeek(), false) + international.weekdaySeparator + rest,
                                 rest};
    const gui::OutputDevice device(window);
    for (const std::string& form : forms) {
        if (CellTextNeed(device, form) <= width) return form;
    }
    // Nothing fits: the shortest form is used anyway, and PaintCellText ends it in "...".
    return forms[std::size(forms) - 1];
}

void TwListBrowser::StoreCellValue(TwObject& object) {
    // Turns the editor's content into a value of the property's type and sets it in object. The
    // callers pass a copy or a new object, so the model's own item does not change here.
    if (cellEditor_.IsEmpty() || editColumn_ >= config_->Columns.Count()) return;
    const TwBrowserColumnConfig& column = *config_->Columns.At(editColumn_);
    const TwObjectClass* cls = source_->GetRowClass();
    const TwPropertyDescriptor* property =
        cls != nullptr ? cls->GetPropertyDescriptor(cls->FindProperty(column.Field)) : nullptr;
    TwNamedObject* type = property != nullptr ? property->GetType() : nullptr;
    TwValueHolder current;
    if (type != nullptr) object.GetPropertyValueByPath(column.Field, current);
    // An optional Boolean counts as Boolean too, so its check box stores true or false and not a
    // date.
    const bool isBool = type == GetBoolType() || (type != nullptr && type->GetKind() == TwNamedObject::kKindOptional &&
                                                  static_cast<TwOptionalType*>(type)->GetTarget() == GetBoolType());
    TwValueHolder value;
    switch (column.DisplayType) {
        case TwColumnDisplay::kText:
        case TwColumnDisplay::kCategories:
        case TwColumnDisplay::kPassword: {
            const binding::UString text = binding::Wide(cellEditor_.GetText());
            // The categories text is converted by the split string type instead of being stored as
            // one string.
            if (column.Field == binding::UString(kCategoriesField)) {
                value.SetValue(&text, GetSplitUStringType());
            } else {
                InsertUString(value, text);
            }
            break;
        }
        case TwColumnDisplay::kCheck: {
            const bool checked = gui::CheckBox::From(cellEditor_).GetState() == 1;
            // For a property that is not Boolean, ticking the box stores today's date. Clearing it
            // leaves value empty, which an optional property takes as no value.
            if (isBool) {
                InsertBool(value, checked);
            } else if (checked && editorLoadedChecked_ && current.HasValue()) {
                // Left as it was: rewriting it would move a completion date to today.
                return;
            } else if (checked) {
                InsertDate(value, tools::Date::Today());
            }
            break;
        }
        case TwColumnDisplay::kValueList:
        case TwColumnDisplay::kOwnDrawn: {
            const gui::ListBox list = gui::ListBox::From(cellEditor_);
            // Nothing chosen: nothing to store.
            if (list.IsEmpty() || list.GetSelectEntryCount() == 0) return;
            const uint16_t number = GetChoiceIndex(column.Field, binding::Wide(list.GetSelectEntry()));
            if (isBool) {
                InsertBool(value, number != 0);
            } else {
                InsertUInt16(value, number);
            }
            break;
        }
        case TwColumnDisplay::kDate: {
            const tools::Date date = gui::DateField::From(cellEditor_).GetDate();
            // An emptied field answers with a date of 0; value then stays empty, and an optional
            // date is cleared below.
            if (date.GetDate() != 0) InsertDate(value, date);
            break;
        }
        default:
            break;
    }
    // An optional property needs a value of its own optional type. An empty value is passed as
    // null and makes an empty optional, so clearing a field clears the property.
    if (type != nullptr && type->GetKind() == TwNamedObject::kKindOptional) {
        TwValueHolder wrapped;
        wrapped.CreateDefault(type);
        AssignOptionalValue(type, value.GetType() == GetVoidType() ? nullptr : value.GetValue(), wrapped.GetMutableValue());
        value = wrapped;
    }
    object.SetPropertyValueByPath(column.Field, value);
}

// Ends a running edit, then opens an editor over the cell. It can return without one, when the
// property may not be written, cell editing is off or the type has no editor, so callers test
// cellEditor_ afterwards.
void TwListBrowser::StartCellEdit(uint16_t columnIndex, uint16_t row, const TwObject* item) {
    if (!cellEditor_.IsEmpty()) {
        CommitAndEndCellEdit();
        gui::Window data = box_->GetDataWindow();
        data.GrabFocus();
    }
    if (rowModel_ == nullptr || columnIndex >= entries_.size()) return;
    // A null item, as for a new entry, skips this test, since the model has no cell to ask about.
    if (item != nullptr && !rowModel_->IsCellEditable(entries_[columnIndex].propertyHandle, row)) return;
    editColumn_ = columnIndex;
    editRow_ = row;
    if ((flags_ & kFlagCellEditing) == 0) return;
    const TwBrowserColumnConfig& column = *config_->Columns.At(columnIndex);
    if (!IsEditorType(column.DisplayType)) return;
    gui::Window editor = CreateCellWindow(column, true, 0);
    if (editor.IsEmpty()) return;
    LoadCellWindow(columnIndex, item, editor, true);
    const gui::Rect rect = box_->GetFieldRect(row, static_cast<uint16_t>(columnIndex + 1));
    editor.SetPosSize(rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
    // Filling and placing are done before the handler and cellEditor_ are set. A select or click
    // handler running during that time finds no current editor in CommitCellEdit and stores
    // nothing.
    editor.SetHandler(&editorHandler_);
    cellEditor_ = editor;
    editor.Show();
    editor.Update();
}

// Moves the editor after its cell when widths change. An empty rectangle means the cell has no
// place on the screen now, and the editor stays where it is.
void TwListBrowser::PlaceCellEditor() {
    if (cellEditor_.IsEmpty()) return;
    const gui::Rect rect = box_->GetFieldRect(editRow_, static_cast<uint16_t>(editColumn_ + 1));
    if (rect.IsEmpty()) return;
    cellEditor_.SetPosSize(rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
}

// Stores the edited value but leaves the editor open. The flag committing_ keeps a second commit
// out while the first one runs, as storing can change rows and with them the focus.
void TwListBrowser::CommitCellEdit() {
    if (committing_) return;
    committing_ = true;
    if (!cellEditor_.IsEmpty() && rowModel_ != nullptr) {
        // The row after the last takes new entries: a default object gets the typed value and is
        // inserted.
        if (editRow_ == rowModel_->GetRowCount()) {
            TwObjectClass* cls = source_->GetRowClass();
            if (cls != nullptr) {
                TwValueHolder fresh;
                fresh.CreateDefault(cls);
                if (TwObject* object = cls->ObjectFromValue(fresh.GetMutableValue())) {
                    StoreCellValue(*object);
                    TwPropertyNameList names;
                    // Names the properties of the class one and all, so the insert carries the
                    // defaults along with the one value typed.
                    for (uint16_t handle = 0; handle < cls->GetPropertyCount(); ++handle) {
                        if (TwPropertyName* name = names.Append()) {
                            name->PropertyName = cls->GetPropertyDescriptor(handle)->GetName();
                        }
                    }
                    InsertRow(*object, names);
                }
            }
        } else if (const TwBrowserRowNode* node = rowModel_->GetNode(editRow_);
                   node != nullptr && node->item != nullptr && !rowModel_->IsGroupRow(editRow_)) {
            // The edit goes into a copy, and UpdateRow passes that on. The item the model holds is
            // not altered behind its back.
            TwObject::Ptr copy = node->item->Clone();
            StoreCellValue(*copy);
            UpdateRow(editRow_, *copy);
        }
    }
    committing_ = false;
}

// Drops the edit without storing it. The member is emptied and the handler taken off before the
// window is hidden, so the loss of focus cannot come back as a commit. A posted job destroys the
// window, since this may run inside one of its own handlers.
void TwListBrowser::EndCellEdit() {
    if (cellEditor_.IsEmpty()) return;
    gui::Window editor = cellEditor_;
    cellEditor_ = gui::Window();
    editor.SetHandler(nullptr);
    editor.Show(false);
    (void)PostEvent(std::make_unique<TwDestroyWindowJob>(editor));
}

void TwListBrowser::CommitFromHandler() {
    // A pick in the editor came between: the next click on the cell is a
    // first one, not the second of a double-click that opens the row.
    hasLastClick_ = false;
    (void)RunInputHandler([this] {
        CommitCellEdit();
        return true;
    });
}

// The order matters: EndCellEdit empties the editor's handle, and the value can be read only
// before that.
void TwListBrowser::CommitAndEndCellEdit() {
    CommitCellEdit();
    EndCellEdit();
}

// Looks at the editor's events before the editor does; true means the event is used up. Return and
// Escape both give the focus back to the list, one storing the value and the other not.
bool TwListBrowser::EditorEvent(const gui::Event& event) {
    if (destroying_) return false;
    switch (event.kind) {
        case gui::EventKind::kMouseButtonDown:
            // The first click of a double-click opens the editor over the cell, so the second one
            // lands here and not in the data window.
            return OpenOnSecondClick(event.source.IsEmpty() ? cellEditor_ : event.source, event.mouse);
        case gui::EventKind::kFocusOut:
            // The editor's own open list took the focus: the edit goes on.
            if (!cellEditor_.IsEmpty() && !cellEditor_.ContainsFocus() && !cellEditor_.HasFocusedPopup()) {
                CommitAndEndCellEdit();
            }
            return false;
        case gui::EventKind::kKeyInput: {
            // A key the browser handed on: the editor types it.
            if (keyGuard_) return false;
            if (EditorKeyInput(event)) return true;
            const uint16_t key = event.key.code & gui::kKeyMask;
            gui::Window data = box_->GetDataWindow();
            if (key == gui::kKeyReturn) {
                // Leaving the editor commits and ends it.
                data.GrabFocus();
                return true;
            }
            if (key == gui::kKeyEscape) {
                // Ends the edit before the focus moves. The other way round, the loss of focus
                // would commit the very value Escape is to discard.
                EndCellEdit();
                data.GrabFocus();
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

// ---- painting ----

void TwListBrowser::PaintField(gui::OutputDevice& device, const gui::Rect& rect, uint16_t columnId) {
    // Paints one cell of the row set by SeekRow. Rows below the model's count show items, the row
    // equal to it shows the new-entry prompt, and rows beyond show nothing.
    if (rowModel_ == nullptr || paintRow_ < 0) return;
    uint32_t row = static_cast<uint32_t>(paintRow_);
    // While rows go, the box still counts them: those behind are further on in the model.
    if (removalStart_ != kNone && row >= removalStart_) row += removalCount_;
    if (row > kNone) return;
    const uint16_t modelRow = static_cast<uint16_t>(row);
    if (columnId == kTreeColumn) {
        PaintTreeCell(device, rect, modelRow);
        return;
    }
    if (columnId == 0 || columnId > config_->Columns.Count() || columnId > entries_.size()) return;
    const uint16_t rowCount = rowModel_->GetRowCount();
    // PaintTreeCell draws a group's band and text across the whole row, so the group's data cells
    // add nothing.
    if (modelRow < rowCount && rowModel_->IsGroupRow(modelRow)) return;
    const uint16_t index = static_cast<uint16_t>(columnId - 1);
    const TwBrowserColumnConfig& column = *config_->Columns.At(index);
    if (modelRow == rowCount) {
        PaintNewEntryCell(device, rect, column, columnId);
        return;
    }
    if (modelRow > rowCount) return;
    // The editor covers its cell.
    if (!cellEditor_.IsEmpty() && editRow_ == modelRow && editColumn_ == index) return;
    const TwBrowserColumnEntry& entry = entries_[index];
    const bool onCursorRow = box_->GetCurRow() == paintRow_;
    // In the cursor's row the current cell keeps the normal colours and the others are
    // highlighted, which makes the current cell stand out. While the new-entry row has the focus,
    // the current cell is not set apart.
    const bool normal = !onCursorRow || (box_->GetCurColumnId() == columnId && !IsNewEntryRowFocused()) ||
                        cursorHighlightHidden_;
    const bool focused = box_->GetWindow().ContainsFocus();
    const gui::Window& window = normal ? entry.display : focused ? entry.focusedCursor : entry.unfocusedCursor;
    const TwBrowserRowNode* node = rowModel_->GetNode(modelRow);
    // The window is shared by the rows of the column, so it has to be filled just before each
    // painting.
    LoadCellWindow(index, node != nullptr ? node->item : nullptr, window, false, rect.GetWidth());
    if (!IsTextCell(column.DisplayType)) {
        gui::PaintWindowInto(window, device, rect);
        return;
    }
    const CellColours colours = GetCellColours(gui::Settings::GetStyle(), normal, focused);
    PaintCellText(device, rect, window, colours.background, colours.text, column.Alignment == kAlignRight);
}

// Types painted as plain text by PaintCellText, with alignment and "...". The others, such as
// check boxes and images, are painted through their window.
bool TwListBrowser::IsTextCell(uint16_t displayType) {
    switch (displayType) {
        case TwColumnDisplay::kEditText:
        case TwColumnDisplay::kText:
        case TwColumnDisplay::kCategories:
        case TwColumnDisplay::kDate:
        case TwColumnDisplay::kDateTime:
        case TwColumnDisplay::kValueList:
            return true;
        default:
            return false;
    }
}

// Draws background and text straight to the device, taking only text and font from the window, and
// puts the device's colours and font back. A cell narrower than the margins gets its background
// alone.
void TwListBrowser::PaintCellText(gui::OutputDevice& device, const gui::Rect& rect, const gui::Window& window,
                                  gui::Color background, gui::Color text, bool rightAligned) {
    const gui::Color fill = device.GetFillColor();
    const gui::Color line = device.GetLineColor();
    const gui::Color oldText = device.GetTextColor();
    const gui::Font font = device.GetFont();
    device.SetFillColor(background);
    device.SetLineColor(background);
    device.DrawRect(rect);
    // Half the margin on either side: neighbouring columns' texts stay a
    // whole margin apart, and one too long ends in "..." inside its own.
    gui::Rect inside = rect;
    inside.left += kCellTextMargin / 2;
    inside.right -= kCellTextMargin / 2;
    if (inside.right >= inside.left) {
        device.SetFont(window.GetFont());
        device.SetTextColor(text);
        device.DrawText(inside, window.GetText(),
                        static_cast<uint16_t>(gui::kTextVCenter | gui::kTextEllipsis |
                                              (rightAligned ? gui::kTextRight : gui::kTextLeft)));
        device.SetFont(font);
    }
    device.SetFillColor(fill);
    device.SetLineColor(line);
    device.SetTextColor(oldText);
}

void TwListBrowser::PaintCursor(gui::OutputDevice& device, const gui::Rect&) {
    // Fills the cursor's row in the highlight colour, without the current cell unless the row is a
    // group or the new-entry row has the focus. Nothing is drawn while the highlight is hidden.
    if (rowModel_ == nullptr || cursorHighlightHidden_ || paintRow_ < 0 || paintRow_ != box_->GetCurRow()) return;
    const bool onGroup = paintRow_ < rowModel_->GetRowCount() && rowModel_->IsGroupRow(static_cast<uint16_t>(paintRow_));
    const gui::Region clip =
        onGroup || IsNewEntryRowFocused() ? gui::Region(GetRowRect(paintRow_)) : GetCursorRowRegion();
    if (clip.IsEmpty()) return;
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const gui::Color colour = box_->GetWindow().ContainsFocus() ? style.highlight : style.inactiveSelection;
    const bool wasClipped = device.IsClipped();
    const gui::Region oldClip = device.GetClipRegion();
    const gui::Color fill = device.GetFillColor();
    const gui::Color line = device.GetLineColor();
    // Drawing the bounds as one rectangle would cover the current cell too; the clip region leaves
    // it out.
    device.SetClipRegion(clip);
    device.SetFillColor(colour);
    device.SetLineColor(colour);
    device.DrawRect(clip.GetBounds());
    // A device without clipping is put back to none, as setting the region read from it would
    // leave clipping switched on.
    if (wasClipped) {
        device.SetClipRegion(oldClip);
    } else {
        device.ClearClipRegion();
    }
    device.SetFillColor(fill);
    device.SetLineColor(line);
}

// Paints the row after the last. The prompt stands only in the CreateField column, and the current
// cell is left out of the highlight.
void TwListBrowser::PaintNewEntryCell(gui::OutputDevice& device, const gui::Rect& rect,
                                      const TwBrowserColumnConfig& column, uint16_t columnId) {
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const bool highlighted = box_->GetCurRow() == paintRow_ && !cursorHighlightHidden_ &&
                             box_->GetCurColumnId() != columnId;
    const gui::Color fill = device.GetFillColor();
    const gui::Color line = device.GetLineColor();
    const gui::Color text = device.GetTextColor();
    device.SetFillColor(highlighted ? style.highlight : style.field);
    device.SetLineColor(highlighted ? style.highlight : style.field);
    device.DrawRect(rect);
    if (column.Field == config_->CreateField) {
        device.SetTextColor(highlighted ? style.highlightText : style.fieldText);
        device.DrawText(gui::Point{rect.left, rect.top}, kNewEntryText);
    }
    device.SetFillColor(fill);
    device.SetLineColor(line);
    device.SetTextColor(text);
}

// Paints the tree column's part of a row: for a group the band, text and expander, for an item
// just the connecting lines. Levels count from 1, so a group of level 1 starts at the left edge.
void TwListBrowser::PaintTreeCell(gui::OutputDevice& device, const gui::Rect& rect, uint16_t row) {
    const uint16_t groups = rowModel_->GetGroupingCount();
    const TwBrowserRowNode* node = rowModel_->GetNode(row);
    if (groups == 0 || node == nullptr) return;
    const bool isGroup = rowModel_->IsGroupRow(row);
    const bool lastRow = row + 1 >= rowModel_->GetRowCount();
    const gui::Image& image = node->open ? expanded_ : collapsed_;
    const TwBrowserTreeLines lines = GetBrowserTreeLines(rect, node->level, groups, isGroup, lastRow, image.GetSize());
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const gui::Color fill = device.GetFillColor();
    const gui::Color lineColor = device.GetLineColor();
    const gui::Color textColor = device.GetTextColor();
    device.SetFillColor(style.face);
    device.SetLineColor(style.face);
    device.DrawRect(lines.area);
    if (isGroup) {
        // The group's band runs across the whole row.
        const bool highlighted = box_->GetCurRow() == paintRow_ && !cursorHighlightHidden_;
        gui::Rect band = rect;
        band.left = rect.left + lines.indent * (node->level - 1);
        // Reaches past the tree column to the right edge of the window, as the band belongs to the
        // whole row.
        band.right = std::max(band.right, box_->GetDataWindow().GetOutputSize().width - 1);
        device.SetFillColor(highlighted ? style.highlight : style.face);
        device.SetLineColor(highlighted ? style.highlight : style.face);
        device.DrawRect(band);
        device.SetTextColor(highlighted ? style.highlightText : style.fieldText);
        binding::UString text;
        GetGroupRowText(text, row, node->level);
        // Adds up the columns scrolled out to the left, so the group text moves along with them.
        // At level 2 with 100 scrolled out, it starts 20 * 2 + 2 - 100, that is 58 left of the
        // cell's edge.
        int32_t scrolledWidth = 0;
        for (uint16_t p = 0; p < box_->GetScrolledColumns(); ++p) {
            scrolledWidth += box_->GetColumnWidth(box_->GetColumnId(p));
        }
        gui::Rect textRect = band;
        textRect.left = rect.left + kGroupTextIndent * node->level + 2 - scrolledWidth;
        device.DrawText(textRect, binding::Narrow(text), gui::kTextLeft | gui::kTextVCenter);
    }
    // Drawn after the band, which would otherwise paint over the lines and the expander.
    device.SetLineColor(style.shadow);
    for (const int32_t x : lines.verticals) device.DrawLine({x, lines.area.top}, {x, lines.area.bottom});
    if (lines.hasHorizontal) {
        device.DrawLine({lines.horizontalX, lines.horizontalY}, {lines.area.right, lines.horizontalY});
        if (!image.IsEmpty()) device.DrawImage({lines.expander.left, lines.expander.top}, image);
    }
    device.SetFillColor(fill);
    device.SetLineColor(lineColor);
    device.SetTextColor(textColor);
}

void TwListBrowser::GetGroupRowText(binding::UString& out, uint16_t row, uint16_t level) {
    // Gives the group's key value and the number of its direct children, such as "Work (2 items)".
    // A row without a node or a level outside the grouping leaves the text empty.
    out = binding::UString();
    const TwBrowserRowNode* node = rowModel_ != nullptr ? rowModel_->GetNode(row) : nullptr;
    if (node == nullptr || level == 0 || level > node->keyValues.size() || level > config_->ThreadInfos.Count()) return;
    GetValueText(out, config_->ThreadInfos.At(level - 1)->PropertyName, node->keyValues[level - 1]);
    const size_t count = node->children.size();
    std::string word;
    if (const tools::ResourceManager* resources = GetResourceManager()) {
        // A count of 0 takes the singular word, as 1 does.
        word = resources->LoadString(count <= 1 ? kItemString : kItemsString).str();
    }
    out = binding::Wide(binding::Narrow(out) + " (" + std::to_string(count) + " " + word + ")");
}

// Joins the rectangles of the row's fields from the first unscrolled column on. Empty when no
// field of the row is on the screen, which callers take as nothing to paint.
gui::Rect TwListBrowser::GetRowRect(int32_t row) const {
    gui::Region fields;
    for (uint16_t p = box_->GetScrolledColumns(); p < box_->GetColumnCount(); ++p) {
        const gui::Rect field = box_->GetFieldRect(row, box_->GetColumnId(p));
        if (!field.IsEmpty()) fields.Union(field);
    }
    if (fields.IsEmpty()) return gui::Rect();
    gui::Rect rect = fields.GetBounds();
    rect.left -= 2;
    rect.bottom += 1;
    return rect;
}

// The cursor's row without the current cell, which PaintField draws in normal colours. When the
// cell is off the screen, the whole row remains.
gui::Region TwListBrowser::GetCursorRowRegion() const {
    gui::Region region(GetRowRect(box_->GetCurRow()));
    const gui::Rect cell = box_->GetFieldRect(box_->GetCurRow(), box_->GetCurColumnId());
    if (!region.IsEmpty() && !cell.IsEmpty()) region.Exclude(cell);
    return region;
}

void TwListBrowser::InvalidateRow(int32_t row) {
    const uint16_t count = box_->GetColumnCount();
    if (count == 0) return;
    gui::Rect rect = box_->GetFieldRect(row, box_->GetColumnId(box_->GetScrolledColumns()));
    const gui::Rect last = box_->GetFieldRect(row, box_->GetColumnId(static_cast<uint16_t>(count - 1)));
    // Without both end fields there is no span to mark, and nothing is repainted.
    if (rect.IsEmpty() || last.IsEmpty()) return;
    rect.right = last.right + 5;
    rect.left -= 5;
    gui::Window data = box_->GetDataWindow();
    data.Invalidate(rect);
}

void TwListBrowser::InvalidateRegion(const gui::Region& region) {
    gui::Window data = box_->GetDataWindow();
    for (const gui::Rect& rect : region.GetRects()) data.Invalidate(rect);
}

// Repaints what the cursor left, remembers where it is now, and commits an edit that the cursor
// has moved away from. Reinitialise calls it too, after the columns are remade.
void TwListBrowser::CursorMoved() {
    const int32_t row = box_->GetCurRow();
    const uint16_t id = box_->GetCurColumnId();
    const uint16_t column = id != gui::BrowseBox::kNoColumn ? static_cast<uint16_t>(id - 1) : kNone;
    gui::Window data = box_->GetDataWindow();
    // The remembered row is a 16-bit number with kNone for no row, while the box says -1; they are
    // brought to one form before comparing.
    if (row == (lastCursorRow_ == kNone ? -1 : int32_t{lastCursorRow_})) {
        // Within the row only the two cells concerned repaint.
        if (column != kNone) data.Invalidate(box_->GetFieldRect(row, id));
        if (lastCursorColumn_ != column && lastCursorColumn_ != kNone) {
            data.Invalidate(box_->GetFieldRect(row, static_cast<uint16_t>(lastCursorColumn_ + 1)));
        }
    } else if (lastCursorRow_ != kNone && lastCursorRow_ < box_->GetRowCount()) {
        // Skipped when the old row no longer exists, for example after rows were removed at the
        // end.
        InvalidateRegion(gui::Region(GetRowRect(lastCursorRow_)));
    }
    lastCursorRow_ = row >= 0 ? static_cast<uint16_t>(row) : kNone;
    if (column == kNone) return;
    lastCursorColumn_ = column;
    if (row >= 0 && !cellEditor_.IsEmpty() && (editRow_ != row || editColumn_ != column)) {
        CommitAndEndCellEdit();
        gui::Window data = box_->GetDataWindow();
        data.GrabFocus();
    }
}

// ---- column commands ----

TwCommandDispatcher* TwListBrowser::QueryColumnDispatch(const binding::UString& url) {
    // Tells which command urls belong to the columns. The fixed ones are compared as commands and
    // the two with a tail are searched for in the url. Null means the url is not for this
    // dispatcher.
    for (const char16_t* literal : {kAutoColumnSize, kColumnsSubmenu, kBrowserColumns, kBrowserSort, kBrowserGroup}) {
        if (IsCommand(url, binding::UString(literal))) return &columnDispatcher_;
    }
    if (Contains(url, kHideColumn) || Contains(url, kColumnConfig)) return &columnDispatcher_;
    return nullptr;
}

void TwListBrowser::GetColumnCommandState(TwCommandState& state) {
    const binding::UString& url = state.URL;
    state.Enabled = true;
    if (IsCommand(url, binding::UString(kAutoColumnSize))) {
        InsertBool(state.Value, config_->AutoSize != 0);
    } else if (IsCommand(url, binding::UString(kBrowserColumns))) {
        // The dialogs come from hooks; without one the command is shown but disabled.
        state.Enabled = static_cast<bool>(TwHookRegistry::Get().GetColumnsDialog());
    } else if (IsCommand(url, binding::UString(kBrowserSort)) || IsCommand(url, binding::UString(kBrowserGroup))) {
        state.Enabled = static_cast<bool>(TwHookRegistry::Get().GetGroupSortDialog());
    } else if (Contains(url, kHideColumn)) {
        // The column is the one under the last header context menu. It cannot be hidden when it is
        // the CreateField column, nor when the menu was opened beside the columns.
        state.Enabled = contextColumn_ >= 1 && contextColumn_ <= config_->Columns.Count() &&
                        config_->Columns.At(static_cast<uint16_t>(contextColumn_ - 1))->Field != config_->CreateField;
    } else if (Contains(url, kColumnConfig)) {
        // The number is a configuration index counted from 0, not a column id: "?3" is the column
        // with id 4. Its value tells whether the column is shown.
        uint16_t n = 0;
        if (!NumberAfterQuestionMark(url, n) || n >= config_->Columns.Count()) {
            state.Enabled = false;
            return;
        }
        const TwBrowserColumnConfig& column = *config_->Columns.At(n);
        InsertBool(state.Value, column.Hidden == 0);
        state.Enabled = column.Field != config_->CreateField;
    }
}

void TwListBrowser::ExecuteColumnCommand(const binding::UString& url) {
    // Checks the limits again that GetColumnCommandState reports, so a command sent without asking
    // for its state cannot hide the CreateField column or reach past the list.
    if (IsCommand(url, binding::UString(kBrowserColumns)) || IsCommand(url, binding::UString(kBrowserSort)) ||
        IsCommand(url, binding::UString(kBrowserGroup))) {
        RunConfigurationDialog(url);
    } else if (IsCommand(url, binding::UString(kAutoColumnSize))) {
        config_->AutoSize = config_->AutoSize != 0 ? 0 : 1;
        columnDispatcher_.Invalidate(binding::UString(kAutoColumnSize));
        Reinitialise();
    } else if (Contains(url, kHideColumn)) {
        if (contextColumn_ < 1 || contextColumn_ > config_->Columns.Count()) return;
        TwBrowserColumnConfig& column = *config_->Columns.At(static_cast<uint16_t>(contextColumn_ - 1));
        // The column that takes new entries always shows.
        if (column.Field == config_->CreateField) return;
        column.Hidden = 1;
        Reinitialise();
    } else if (Contains(url, kColumnConfig)) {
        uint16_t n = 0;
        if (!NumberAfterQuestionMark(url, n) || n >= config_->Columns.Count()) return;
        TwBrowserColumnConfig& column = *config_->Columns.At(n);
        if (column.Field == config_->CreateField) return;
        column.Hidden = column.Hidden != 0 ? 0 : 1;
        columnDispatcher_.Invalidate(binding::Wide(binding::Narrow(binding::UString(kColumnConfig)) + "?" + std::to_string(n)));
        Reinitialise();
    }
}

void TwListBrowser::RunConfigurationDialog(const binding::UString& url) {
    // The dialog works on a clone, so what it does to the settings stays apart from the running
    // list until it has closed.
    const TwHookRegistry& hooks = TwHookRegistry::Get();
    const bool columns = IsCommand(url, binding::UString(kBrowserColumns));
    if (columns ? !hooks.GetColumnsDialog() : !hooks.GetGroupSortDialog()) return;
    TwObject::Ptr clone = config_->Clone();
    auto* copy = dynamic_cast<TwBrowserConfig*>(clone.get());
    if (copy == nullptr) return;
    const gui::Window& window = box_->GetWindow();
    if (columns) {
        (void)hooks.GetColumnsDialog()(window, *copy, headerNames_);
    } else {
        const uint16_t mode = IsCommand(url, binding::UString(kBrowserGroup)) ? kGroupingMode : kSortingMode;
        (void)hooks.GetGroupSortDialog()(window, mode, *copy, headerNames_);
    }
    // The dialog's own result is not looked at: a clone that still equals the configuration means
    // there is nothing to do, and the rebuild is saved.
    if (copy->Equals(*config_)) return;
    // Copied part by part into the existing configuration, which keeps its address. The row model
    // holds a pointer to its OpenGroups.
    config_->SortInfos = copy->SortInfos;
    config_->ThreadInfos = copy->ThreadInfos;
    config_->OpenGroups = copy->OpenGroups;
    config_->CreateField = copy->CreateField;
    config_->Columns = copy->Columns;
    config_->AutoSize = copy->AutoSize;
    Reinitialise();
}

// Lists the columns by title, while each command carries the configuration index. With Start at 0
// and Done at 1, the menu shows Done with "?1" above Start with "?0". Equal titles stay in
// configuration order.
std::unique_ptr<gui::Menu> TwListBrowser::CreateColumnMenu() {
    std::vector<std::pair<binding::UString, uint16_t>> titles;
    for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
        titles.emplace_back(config_->GetColumnHeaderText(*config_->Columns.At(i), headerNames_), i);
    }
    std::stable_sort(titles.begin(), titles.end(),
                     [](const auto& a, const auto& b) { return a.first.Compare(b.first) < 0; });
    // The item path stands between command and question mark. Contains and NumberAfterQuestionMark
    // read such a url whatever the path, as long as it holds no question mark itself.
    const std::string base = binding::Narrow(binding::UString(kColumnConfig)) + itemPath_ + "?";
    auto menu = std::make_unique<gui::Menu>();
    for (const auto& [title, index] : titles) {
        const uint16_t id = TwMenuItemIdCounter::Next();
        if (!menu->InsertItem(id, binding::Narrow(title))) continue;
        menu->SetItemCommand(id, base + std::to_string(index));
    }
    return menu;
}

// ---- keys, mouse and context menu ----

namespace {

// Rests on the key codes from kKeyDown to kKeyInsert being one unbroken range of movement keys.
bool IsNavigationKey(uint16_t key) {
    return (key >= gui::kKeyDown && key <= gui::kKeyInsert) || key == gui::kKeyTab;
}

}  // namespace

// Takes the events of the data window; true means the event is used up and the box does not get
// it.
bool TwListBrowser::DataEvent(const gui::Event& event) {
    if (destroying_) return false;
    switch (event.kind) {
        case gui::EventKind::kFocusIn:
        case gui::EventKind::kFocusOut:
            // The cursor's colours depend on the focus, so its row is painted again whenever the
            // focus comes or goes.
            if (box_->GetCurRow() != gui::BrowseBox::kNoRow) box_->RowModified(box_->GetCurRow());
            // Only the data window itself brings the highlight back; focus going to a child such
            // as a cell editor does not.
            if (event.kind == gui::EventKind::kFocusIn && event.source == box_->GetDataWindow()) SetCursorHighlight(false);
            return false;
        case gui::EventKind::kKeyInput:
            return KeyInput(event);
        case gui::EventKind::kMouseButtonDown:
            return MouseButtonDown(event);
        case gui::EventKind::kCommand:
            if (event.command.code != gui::kCommandContextMenu) return false;
            DataContextMenu(event);
            return true;
        default:
            return false;
    }
}

bool TwListBrowser::IsNewEntryRowFocused() const {
    const TwNewEntryBrowser* newEntry = headerBar_ != nullptr ? headerBar_->GetNewEntryBrowser() : nullptr;
    return newEntry != nullptr && newEntry->GetBrowseBox().GetWindow().ContainsFocus();
}

bool TwListBrowser::EnterNewEntryRow() {
    TwNewEntryBrowser* newEntry = headerBar_ != nullptr ? headerBar_->GetNewEntryBrowser() : nullptr;
    // False lets KeyInput go on with the key as usual when the list has no new-entry row.
    if (newEntry == nullptr) return false;
    // Comes before the focus moves, so the list's cursor does not stay highlighted beside the one
    // in the new-entry row. The column stays the same in both rows.
    SetCursorHighlight(true);
    gui::BrowseBox& entryBox = newEntry->GetBrowseBox();
    gui::Window entryData = entryBox.GetDataWindow();
    entryData.GrabFocus();
    (void)entryBox.GoToColumnId(box_->GetCurColumnId());
    return true;
}

bool TwListBrowser::KeyInput(const gui::Event& event) {
    // A key handed to an editor that the editor left to its parents: done.
    if (keyGuard_) return true;
    if (rowModel_ == nullptr) return false;
    const gui::KeyEvent& key = event.key;
    const uint16_t code = key.code & gui::kKeyMask;
    const bool control = (key.code & gui::kModControl) != 0;
    const int32_t cursor = box_->GetCurRow();
    const bool onGroup = cursor >= 0 && cursor < rowModel_->GetRowCount() && rowModel_->IsGroupRow(static_cast<uint16_t>(cursor));
    const TwBrowserRowNode* node = onGroup ? rowModel_->GetNode(static_cast<uint16_t>(cursor)) : nullptr;
    // With no cursor, -1 becomes 65535 here, which is no valid row; IsCellEditable then answers
    // false.
    const uint16_t row = static_cast<uint16_t>(cursor);
    // Copy, paste and cut belong to the frame around the browser.
    if (control && (code == gui::kKeyA + 2 || code == gui::kKeyA + 21 || code == gui::kKeyA + 23)) return false;
    if (code == gui::kKeySpace && !control && box_->GetCurColumnId() != gui::BrowseBox::kNoColumn &&
        IsCellEditable(row, box_->GetCurColumnId())) {
        return EditWithKey(key);
    }
    // Up past the first row, or Ctrl+Up from anywhere, enters the new-entry row.
    if (code == gui::kKeyUp && (control || cursor == 0) && EnterNewEntryRow()) return true;
    if (onGroup) {
        const bool open = node->open;
        if (code == gui::kKeyLeft || code == gui::kKeyRight) {
            // Left closes an open group and Right opens a closed one. In the other two cases
            // nothing changes, but the key is still used up, so the cursor does not move sideways.
            if (open == (code == gui::kKeyLeft)) rowModel_->ToggleGroup(row, !open);
            return true;
        }
        // Return turns the group either way, while plus only opens it and minus only closes it.
        if (code == gui::kKeyReturn || (code == gui::kKeyAdd && !open) || (code == gui::kKeySubtract && open)) {
            rowModel_->ToggleGroup(row, !open);
            return true;
        }
    }
    // Moving about stays with the box; a typed character (or Return) starts an edit.
    if (IsNavigationKey(code) || control) return false;
    // Characters below 0x20 and 0x7F are control codes and type nothing, so keys such as function
    // keys do not open an editor.
    if (code != gui::kKeyReturn && (key.character < 0x20 || key.character == 0x7F)) return false;
    if (cursor < 0 || !IsCellEditable(row, box_->GetCurColumnId())) return false;
    return EditWithKey(key);
}

// Opens an editor on the cursor's cell and gives it the key that started the edit, so the first
// typed character is not lost. The caller must have checked row and column. False when the cell
// got no editor.
bool TwListBrowser::EditWithKey(const gui::KeyEvent& key) {
    const uint16_t row = static_cast<uint16_t>(box_->GetCurRow());
    const TwBrowserRowNode* node = rowModel_->GetNode(row);
    StartCellEdit(static_cast<uint16_t>(box_->GetCurColumnId() - 1), row, node != nullptr ? node->item : nullptr);
    if (cellEditor_.IsEmpty()) return false;
    cellEditor_.GrabFocus();
    // Held only during the call: meanwhile EditorEvent lets the editor have the key, and KeyInput
    // swallows it if it comes back up.
    keyGuard_ = true;
    gui::PassKeyTo(cellEditor_, key);
    keyGuard_ = false;
    return true;
}

bool TwListBrowser::MouseButtonDown(const gui::Event& event) {
    // Sorts out a press in this order: second click of a pair, expander of a group, the box's own
    // handling, then an edit of the cell with the press passed on to its editor.
    const gui::MouseEvent& mouse = event.mouse;
    gui::Window data = box_->GetDataWindow();
    // Row and column are taken before the box handles the press, which may scroll the list under
    // the pointer.
    const int32_t row = box_->GetRowAtYPosPixel(mouse.y);
    const uint16_t column = box_->GetColumnAtXPosPixel(mouse.x);
    if (OpenOnSecondClick(data, mouse)) return true;
    if (column == kTreeColumn) {
        data.GrabFocus();
        if (ToggleGroupAtClick(row, mouse)) return true;
    }
    (void)box_->HandleDataEvent(event);
    // Only a plain left press on a data cell starts an edit; a right press or the press of a
    // double-click does not.
    if (row >= 0 && column != gui::BrowseBox::kNoColumn && IsCellEditable(static_cast<uint16_t>(row), column) &&
        mouse.clicks != 2 && (mouse.code & gui::kMouseLeft) != 0 && (mouse.code & gui::kMouseRight) == 0) {
        hasLastClick_ = false;  // the press handed on below is this one, not a second
        box_->GoToRow(row);
        box_->GoToColumnId(column);
        const TwBrowserRowNode* node = rowModel_->GetNode(static_cast<uint16_t>(row));
        StartCellEdit(static_cast<uint16_t>(column - 1), static_cast<uint16_t>(row), node != nullptr ? node->item : nullptr);
        const gui::Rect cell = box_->GetFieldRect(row, column);
        if (!cellEditor_.IsEmpty() && cell.Contains(gui::Point{mouse.x, mouse.y})) {
            // The editor expects the position from its own corner, so a press at 130 in a cell
            // starting at 100 becomes 30.
            gui::MouseEvent inside = mouse;
            inside.x -= cell.left;
            inside.y -= cell.top;
            gui::PassMouseTo(cellEditor_, inside);
        }
        // Noted after the press was passed on, because a control that commits on it clears
        // hasLastClick_ in CommitFromHandler.
        lastClickTime_ = std::chrono::steady_clock::now();
        lastClickPos_ = gui::Point{mouse.x, mouse.y};
        hasLastClick_ = true;
    }
    if (!box_->GetWindow().ContainsFocus()) data.GrabFocus();
    return true;
}

// Recognises a double-click by its own record of the last press, since the two presses may go to
// different windows: the first to the list and the second to the editor it opened.
bool TwListBrowser::OpenOnSecondClick(const gui::Window& window, const gui::MouseEvent& mouse) {
    if (!hasLastClick_ || rowModel_ == nullptr) return false;
    gui::Point at{mouse.x, mouse.y};
    AddWindowOffsets(box_->GetDataWindow(), window, at);
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const auto elapsed = std::chrono::steady_clock::now() - lastClickTime_;
    // At least 1 is used for the distance: the test is "at or beyond", so a setting of 0 would
    // turn down even a second click on the same pixel.
    if (elapsed >= std::chrono::milliseconds(style.doubleClickTime) ||
        std::abs(at.x - lastClickPos_.x) >= std::max(style.doubleClickDistance, 1) ||
        std::abs(at.y - lastClickPos_.y) >= std::max(style.doubleClickDistance, 1)) {
        return false;
    }
    const int32_t row = box_->GetRowAtYPosPixel(at.y);
    const uint16_t column = box_->GetColumnAtXPosPixel(at.x);
    if (row < 0 || row >= rowModel_->GetRowCount() || column == 0 || column > config_->Columns.Count()) return false;
    // Cleared so that a third quick click does not open the row again. The edit is committed
    // before the row opens, so the opened item has the value typed.
    hasLastClick_ = false;
    CommitCellEdit();
    OpenRow(static_cast<uint16_t>(row), binding::UString(u"beamer"));
    return true;
}

// True only for a click on the expander image of a group. Elsewhere in the tree column the press
// goes on to the box, which moves the cursor.
bool TwListBrowser::ToggleGroupAtClick(int32_t row, const gui::MouseEvent& mouse) {
    if (rowModel_ == nullptr || row < 0 || row >= rowModel_->GetRowCount() ||
        !rowModel_->IsGroupRow(static_cast<uint16_t>(row))) {
        return false;
    }
    const TwBrowserRowNode* node = rowModel_->GetNode(static_cast<uint16_t>(row));
    const gui::Image& image = node->open ? expanded_ : collapsed_;
    const gui::Rect expander = GetBrowserExpanderRect(box_->GetFieldRect(row, kTreeColumn), node->level,
                                                      rowModel_->GetGroupingCount(), image.GetSize());
    if (!expander.Contains(gui::Point{mouse.x, mouse.y})) return false;
    // Has to come before the toggle, which adds or removes rows and shifts the numbers an edit
    // relies on.
    CommitAndEndCellEdit();
    rowModel_->ToggleGroup(static_cast<uint16_t>(row), !node->open);
    return true;
}

void TwListBrowser::DataContextMenu(const gui::Event& event) {
    gui::Window data = box_->GetDataWindow();
    // A menu asked for from the keyboard leaves the focus where it is.
    if (event.command.byMouse) data.GrabFocus();
    TwBrowserContextMenuRecord record{event.command.x, event.command.y, false, false};
    gui::Point at{event.command.x, event.command.y};
    // A click in a child window, such as the cell editor, gives its position from there; it is
    // turned into the list's coordinates before row and column are looked up.
    if (!(event.source.IsEmpty() || event.source == data)) AddWindowOffsets(data, event.source, at);
    record.x = at.x;
    record.y = at.y;
    const int32_t row = box_->GetRowAtYPosPixel(at.y);
    const uint16_t column = box_->GetColumnAtXPosPixel(at.x);
    if (rowModel_ != nullptr && row >= 0 && row < rowModel_->GetRowCount() && column >= 1 &&
        column <= config_->Columns.Count()) {
        // The cursor goes to the cell first, so the menu's commands work on the row it was opened
        // over. Beside the cells the cursor stays and onCell remains false.
        box_->GoToRow(row);
        box_->GoToColumnId(column);
        record.onCell = true;
    }
    RequestContextMenu(record);
}

bool TwListBrowser::HeaderContextMenu(int32_t x, int32_t y, bool byMouse) {
    gui::Window data = box_->GetDataWindow();
    if (byMouse) data.GrabFocus();
    // Remembers the column for the hide command, which runs later from the menu and carries no
    // column of its own.
    if (const gui::HeaderBar* bar = box_->GetHeaderBar()) contextColumn_ = bar->GetItemAt(x);
    RequestContextMenu({x, y, true, false});
    return true;
}

void TwListBrowser::AutoSizeColumn(uint16_t columnId) {
    // Fits a column to its widest text. Date columns use the widest text possible, others the rows
    // now in sight, so later rows can still be wider.
    if (rowModel_ == nullptr || rowModel_->GetRowCount() == 0 || columnId == 0 || columnId > config_->Columns.Count()) {
        return;
    }
    // The rightmost column with a visible field, and the next one to its left that may give room.
    // Seen in the top row: row 0 is out of sight once the list scrolled down,
    // and a field's being seen across does not change from row to row.
    uint16_t rightmost = 0;
    uint16_t giver = 0;
    // Goes from right to left: the first column found in sight is the rightmost, and the next one
    // not Fixed becomes the giver.
    for (uint16_t p = box_->GetColumnCount(); p > 0; --p) {
        const uint16_t id = box_->GetColumnId(static_cast<uint16_t>(p - 1));
        if (rightmost == 0) {
            if (box_->IsFieldVisible(box_->GetTopRow(), id)) rightmost = id;
            continue;
        }
        if (id >= 1 && id <= config_->Columns.Count() && config_->Columns.At(static_cast<uint16_t>(id - 1))->Fixed == 0) {
            giver = id;
            break;
        }
    }
    const bool last = rightmost == columnId;
    const bool autoSize = config_->AutoSize != 0;
    // The last column can only grow at the cost of one to its left, and none is there to give.
    if (autoSize && last && giver == 0) return;
    CommitAndEndCellEdit();
    gui::Window data = box_->GetDataWindow();
    data.GrabFocus();
    const uint16_t index = static_cast<uint16_t>(columnId - 1);
    if (config_->Columns.At(index)->Fixed != 0 || index >= entries_.size()) return;
    const gui::Window& window = entries_[index].display;
    const gui::OutputDevice device(window);
    int32_t widest = 0;
    const uint16_t display = config_->Columns.At(index)->DisplayType;
    const bool dates = display == TwColumnDisplay::kDate || display == TwColumnDisplay::kDateTime;
    if (dates) {
        const bool withTime = display == TwColumnDisplay::kDateTime;
        widest = CellTextNeed(device, WidestListDateText(device, withTime, withTime));
    }
    const int32_t end =
        dates ? 0 : std::min<int32_t>(rowModel_->GetRowCount(), box_->GetTopRow() + box_->GetVisibleRowCount());
    for (int32_t row = box_->GetTopRow(); row < end; ++row) {
        // Group rows show no text in this column, so they do not count.
        if (rowModel_->IsGroupRow(static_cast<uint16_t>(row))) continue;
        const TwBrowserRowNode* node = rowModel_->GetNode(static_cast<uint16_t>(row));
        LoadCellWindow(index, node != nullptr ? node->item : nullptr, window, false);
        widest = std::max(widest, CellTextNeed(device, window.GetText()));
    }
    const int32_t fitted = std::max(widest, kMinColumnWidth);
    if (last && autoSize) {
        // The last column has none to its right to balance it, so the giver is resized instead.
        // From 100 to a fitted 130, a giver of 200 goes to 170, and ColumnResized hands the 30 to
        // the columns right of it.
        box_->SetColumnWidth(giver, box_->GetColumnWidth(giver) - (fitted - box_->GetColumnWidth(columnId)));
        ColumnResized(giver);
    } else {
        box_->SetColumnWidth(columnId, fitted);
        ColumnResized(columnId);
        // What the columns to its right could not give came off every
        // column, this one too: it takes that back from the others.
        const int32_t missing = fitted - box_->GetColumnWidth(columnId);
        if (autoSize && missing > 0) {
            const bool update = box_->GetUpdateMode();
            box_->SetUpdateMode(false);
            box_->SetColumnWidth(columnId, fitted);
            // The column gets the fitted width in the box and in the configuration alike, and is
            // then passed as the one to keep, so sharing out the missing width cannot shrink it
            // again.
            config_->Columns.At(index)->Width = fitted;
            DistributeColumnWidth(box_->GetColumnId(0) == kTreeColumn ? 1 : 0, -missing, columnId);
            box_->SetUpdateMode(update);
            // Makes this result the starting point for later layouts; otherwise the next Resize
            // would bring back the widths kept by ColumnResized.
            KeepGivenWidths();
        }
    }
}

int32_t TwListBrowser::CellTextNeed(const gui::OutputDevice& device, const std::string& text) {
    // Widths come rounded to whole pixels while drawing cuts a text at its
    // exact width: one pixel more keeps a text that just fits whole.
    return device.GetTextSize(text).width + kCellTextMargin + 1;
}
