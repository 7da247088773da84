#include "client/browsers/TwListBrowser.h"

#include <algorithm>

#include "client/session/TwBrowserDataSource.h"
#include "client/browsers/TwBrowserWindowListener.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/FormatValueForDisplay.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwValueList.h"
#include "platform/gui/header_bar.h"
#include "platform/tools/resource_manager.h"

TwListBrowser::TwListBrowser(const gui::Window& parent, uint32_t style, uint16_t flags, TwBrowserDataSource* source,
                             TwBrowserConfig* config)
    : source_(source), config_(config), flags_(flags) {
    box_ = std::make_unique<gui::BrowseBox>(parent, style, static_cast<gui::BrowseBoxOwner&>(*this));
    windowListener_ = tools::Make<TwBrowserWindowListener>(this);
    contextMenuCall_ = std::make_unique<TwMainThreadCall>([this](uint32_t) { ContextMenuCalled(); });
    if (const tools::ResourceManager* resources = GetResourceManager()) {
        collapsed_ = gui::Image::FromResource(*resources, kCollapsedImage);
        expanded_ = gui::Image::FromResource(*resources, kExpandedImage);
    }
    box_->SetDataRowHeight(box_->GetDataRowHeight() + kExtraRowHeight);
    if ((flags_ & kFlagNewEntries) != 0) box_->SetNewEntryMode(true);
    lastDataSize_ = box_->GetDataWindow().GetOutputSize();
    CreateHeaderBar();
}

// The row model, the column entries and the editor go first; the members
// then go in reverse order of declaration, the browse box last.
TwListBrowser::~TwListBrowser() {
    rowModel_.reset();
    DestroyColumnWindows();
    cellEditor_.Destroy();
    // A holder of the window listener may tell it later: it forgets us now.
    windowListener_->Detach();
}

// ---- configuration to columns and rows ----

uint32_t TwListBrowser::GetBrowseMode() const { return config_->AutoSize != 0 ? kModeAutoSize : kModeOwnWidths; }

void TwListBrowser::CreateHeaderBar() {
    if ((flags_ & kFlagNoHeaderBar) == 0) box_->CreateHeaderBar();
}

void TwListBrowser::DestroyColumnWindows() {
    for (TwBrowserColumnEntry& entry : entries_) {
        entry.display.Destroy();
        entry.focusedCursor.Destroy();
        entry.unfocusedCursor.Destroy();
    }
    entries_.clear();
}

void TwListBrowser::RebuildColumns() {
    rowModel_.reset();
    rowModel_ = std::make_unique<TwBrowserRowModel>(source_);
    rowModel_->AddListener(this);
    if (rowModelHook_ != nullptr) rowModelHook_->RowModelMade(*rowModel_);
    rowModel_->SetGrouping(config_->ThreadInfos);
    rowModel_->SetOpenGroups(&config_->OpenGroups);

    box_->RemoveColumns();
    box_->SetMode(GetBrowseMode());
    const TwBrowserColumnConfigList& columns = config_->Columns;
    const uint16_t count = columns.Count();
    entries_.assign(count, TwBrowserColumnEntry());
    // By Position, and in list order within one; a Position past the
    // entries shows nowhere.
    for (uint16_t position = 0; position < count; ++position) {
        for (uint16_t j = 0; j < count; ++j) {
            const TwBrowserColumnConfig& column = *columns.At(j);
            if (column.Hidden != 0 || column.Position != position) continue;
            (void)box_->InsertDataColumn(static_cast<uint16_t>(j + 1), binding::Narrow(column.GetHeaderText(headerNames_)),
                                         static_cast<int32_t>(column.Width), kHeaderBits);
        }
    }
    if (const uint16_t groups = rowModel_->GetGroupingCount(); groups > 0) {
        (void)box_->InsertDataColumn(kTreeColumn, "", kTreeColumnWidth * groups, kHeaderBits, 0);
    }
    const TwObjectClass* cls = source_->GetRowClass();
    for (uint16_t j = count; j > 0; --j) {
        const uint16_t handle = cls != nullptr ? cls->FindProperty(columns.At(j - 1)->Field) : kNone;
        entries_[j - 1].propertyHandle = handle;
    }
    ApplyConfiguration();
    Resize();
    if (gui::HeaderBar* header = box_->GetHeaderBar()) {
        gui::Window bar = header->GetWindow();
        bar.Invalidate();
    }
}

void TwListBrowser::ApplyConfiguration() {
    rowModel_->SetSorting(config_->SortInfos);
    rowModel_->SetGrouping(config_->ThreadInfos);
    rowModel_->ApplySortAndGrouping();
}

void TwListBrowser::Reinitialise() {
    reloading_ = true;
    DestroyColumnWindows();
    RebuildColumns();
    reloading_ = false;
}

void TwListBrowser::Resize() {
    inResize_ = true;
    // The box has laid itself out; the widths that follow the window come
    // with the column handling.
    inResize_ = false;
    gui::Window window = box_->GetWindow();
    window.Invalidate();
}

void TwListBrowser::Resized() {
    if (windowListener_) windowListener_->WindowResized();
}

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
            if (!cellEditor_.IsEmpty() && editRow_ >= index) editRow_ = static_cast<uint16_t>(editRow_ + count);
            box_->RowsInserted(index, count, box_->GetUpdateMode());
            break;
        case TwBrowserChange::kChanged:
            for (uint32_t row = index; row < uint32_t{index} + count; ++row) {
                box_->RowModified(static_cast<int32_t>(row), gui::BrowseBox::kAllColumns);
            }
            break;
        case TwBrowserChange::kRemoving:
            removalStart_ = index;
            removalCount_ = count;
            if (!cellEditor_.IsEmpty()) {
                if (editRow_ >= index && editRow_ < uint32_t{index} + count) {
                    // The edited row goes: the edit ends unstored.
                    if (cellEditor_.HasFocus()) {
                        gui::Window data = box_->GetDataWindow();
                        data.GrabFocus();
                    }
                    cellEditor_.Destroy();
                } else if (editRow_ > index) {
                    editRow_ = static_cast<uint16_t>(editRow_ - std::min<uint16_t>(editRow_ - index, count));
                }
            }
            box_->RowsRemoved(index, count, true);
            removalStart_ = kNone;
            break;
        case TwBrowserChange::kResetting: {
            box_->Clear();
            const int32_t height = box_->GetDataWindow().GetOutputSize().height;
            VisibleRows(box_->GetTopRow(), (height - 1) / box_->GetDataRowHeight() + 1);
            break;
        }
        default:
            break;
    }
}

bool TwListBrowser::SeekRow(int32_t row) {
    paintRow_ = row;
    return true;
}

void TwListBrowser::SetCursorHighlight(bool hidden) {
    if (cursorHighlightHidden_ == hidden) return;
    cursorHighlightHidden_ = hidden;
    if (box_->GetCurRow() != gui::BrowseBox::kNoRow) box_->RowModified(box_->GetCurRow());
}

bool TwListBrowser::IsCellEditable(uint16_t row, uint16_t columnId) const {
    return rowModel_ != nullptr && row < rowModel_->GetRowCount() && columnId >= 1 &&
           columnId <= config_->Columns.Count() && !rowModel_->IsGroupRow(row);
}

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

void TwListBrowser::UpdateRow(uint16_t row, const TwObject& object) {
    if (rowModel_ != nullptr) rowModel_->UpdateRow(row, object);
}

void TwListBrowser::InsertRow(const TwObject& object, const TwValueList& names) {
    if (rowModel_ != nullptr) rowModel_->InsertRow(object, names);
}

void TwListBrowser::GetValueText(binding::UString& out, const binding::UString& property, const TwValueHolder& value) {
    const TwObjectClass* cls = source_->GetRowClass();
    FormatValueForDisplay(out, cls != nullptr ? cls->GetName() : binding::UString(), property, value);
}

void TwListBrowser::GetChoices(TwValueList& out, const binding::UString& /*property*/) { out.Clear(); }

void TwListBrowser::GetChoiceText(binding::UString& out, const binding::UString& /*property*/, uint16_t /*number*/) {
    out = binding::UString();
}

uint16_t TwListBrowser::GetChoiceIndex(const binding::UString& /*property*/, const binding::UString& /*text*/) { return 0; }

void TwListBrowser::GetChoiceImage(gui::Image& out, const binding::UString& /*property*/, uint16_t /*number*/) {
    out = gui::Image();
}

// ---- context menu ----

bool TwListBrowser::ShowContextMenu(const TwBrowserContextMenuRecord& /*record*/) { return true; }

void TwListBrowser::RequestContextMenu(const TwBrowserContextMenuRecord& record) {
    pendingMenu_ = record;
    contextMenuCall_->Post(0);
}

void TwListBrowser::ContextMenuCalled() {
    if (!pendingMenu_) return;
    const TwBrowserContextMenuRecord record = *pendingMenu_;
    pendingMenu_.reset();
    ShowContextMenu(record);
}
