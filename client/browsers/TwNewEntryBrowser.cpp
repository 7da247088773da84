#include "client/browsers/TwNewEntryBrowser.h"

#include <utility>

#include "client/browsers/TwDataBrowser.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/event.h"
#include "platform/gui/input_forward.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"

using binding::UString;

namespace {

// The browse box's mode bits the row does without (automatic sizing, column
// scrolling) and the one it needs (its owner fits the columns).
constexpr uint32_t kModeAutoSizeBit = 0x40000;
constexpr uint32_t kModeFitBit = 0x400;
// Centred vertically, left, one line.
constexpr uint16_t kPlaceholderLayout = gui::kTextLeft | gui::kTextVCenter;

}  // namespace

bool TwNewEntryBrowser::keyGuard_ = false;

TwNewEntryConfigHolder::TwNewEntryConfigHolder(const TwBrowserConfig& main)
    : ownObject(main.Clone()), ownConfig(dynamic_cast<TwBrowserConfig*>(ownObject.get())) {
    // Of the main browser's own class (the task or event list's layout), so
    // that its members copy over: a plain layout takes none from those.
    if (ownConfig == nullptr) {
        ownObject = TwBrowserConfig().Clone();
        ownConfig = static_cast<TwBrowserConfig*>(ownObject.get());
    }
    ownConfig->SortInfos.Clear();
    ownConfig->ThreadInfos.Clear();
}

TwNewEntryBrowser::TwNewEntryBrowser(TwListBrowser& main)
    : TwNewEntryConfigHolder(*main.GetConfiguration()),
      TwListBrowser(main.GetBrowseBox().GetWindow(), 0, kFlags, nullptr, ownConfig),
      main_(main) {
    GetBrowseBox().SetNewEntryMode(false);
}

TwNewEntryBrowser::~TwNewEntryBrowser() {
    DropRowModel();
    source_.reset();
    list_.reset();
    rowClass_.reset();
}

TwObject* TwNewEntryBrowser::GetRowObject() const {
    if (!list_ || list_->Count() == 0 || !rowClass_) return nullptr;
    return rowClass_->ObjectFromValue(list_->GetObject(0));
}

void TwNewEntryBrowser::SetPlaceholderText(const UString& text) {
    placeholder_ = text;
    gui::Window data = GetBrowseBox().GetDataWindow();
    data.Invalidate();
}

bool TwNewEntryBrowser::HasFocus() const {
    return const_cast<TwNewEntryBrowser*>(this)->GetBrowseBox().GetWindow().ContainsFocus();
}

void TwNewEntryBrowser::GrabFocus() {
    gui::Window data = GetBrowseBox().GetDataWindow();
    data.GrabFocus();
}

void TwNewEntryBrowser::EditColumn(uint16_t columnId) {
    gui::BrowseBox& box = GetBrowseBox();
    if (box.GetRowCount() == 0) return;
    (void)box.GoToRow(0);
    (void)box.GoToColumnId(columnId);
    gui::KeyEvent key;
    key.code = gui::kKeyReturn;
    key.character = 13;
    gui::PassKeyTo(box.GetDataWindow(), key);
}

// ---- columns and the row ----

uint32_t TwNewEntryBrowser::GetBrowseMode() const {
    // The column-scroll bit stays: in this box it is what lets the row follow
    // the list's column scroll (the row shows no scroll bar either way).
    return (TwListBrowser::GetBrowseMode() & ~kModeAutoSizeBit) | kModeFitBit;
}

void TwNewEntryBrowser::Reinitialise() {
    const TwBrowserConfig& mainConfig = *main_.GetConfiguration();
    (void)ownConfig->AssignMembers(mainConfig);
    ownConfig->SortInfos.Clear();
    ownConfig->ThreadInfos.Clear();
    TwListBrowser::Reinitialise();
}

void TwNewEntryBrowser::DestroyColumnWindows() {
    TwListBrowser::DestroyColumnWindows();
    // The row model points at the source: it goes first.
    DropRowModel();
    SetDataSource(nullptr);
    source_.reset();
    list_.reset();
    rowClass_.reset();
}

void TwNewEntryBrowser::RebuildColumns() {
    const TwBrowserDataSource* mainSource = main_.GetDataSource();
    TwObjectClass* mainClass = mainSource != nullptr ? mainSource->GetRowClass() : nullptr;
    if (mainClass == nullptr) return;
    rowClass_ = TwGenericObjectClass::CopyClass(*mainClass);
    ResetPropertyValueHandles(defaults_);
    ResolvePropertyValueHandles(rowClass_.get(), defaults_);
    if (TwObject* defaults = rowClass_->GetDefaultObject()) defaults->SetPropertyValues(defaults_);
    list_ = std::make_unique<TwValueList>(rowClass_.get());
    (void)list_->InsertDefault(0);
    source_ = std::make_unique<TwValueListBrowserSource>(list_.get());
    SetDataSource(source_.get());
    TwListBrowser::RebuildColumns();
    const TwBrowserRowModel* mainModel = main_.GetRowModel();
    if (const uint16_t groups = mainModel != nullptr ? mainModel->GetGroupingCount() : 0; groups > 0) {
        (void)GetBrowseBox().InsertDataColumn(kTreeColumn, "", kTreeColumnWidth * groups, kHeaderBits, 0);
    }
    Resize();
    // New columns start unscrolled: back under the list's headers.
    const int32_t behind = int32_t{main_.GetBrowseBox().GetScrolledColumns()} - GetBrowseBox().GetScrolledColumns();
    if (behind != 0) GetBrowseBox().ScrollColumns(behind);
}

void TwNewEntryBrowser::Resize() {
    gui::BrowseBox& box = GetBrowseBox();
    const gui::BrowseBox& mainBox = main_.GetBrowseBox();
    for (uint16_t p = box.GetColumnCount(); p > 0; --p) {
        const uint16_t id = box.GetColumnId(static_cast<uint16_t>(p - 1));
        if (mainBox.GetColumnPos(id) != gui::BrowseBox::kAppend) box.SetColumnWidth(id, mainBox.GetColumnWidth(id));
    }
    gui::Window window = box.GetWindow();
    window.Invalidate();
}

void TwNewEntryBrowser::ColumnsScrolled() {
    gui::BrowseBox& mainBox = main_.GetBrowseBox();
    const int32_t difference = int32_t{GetBrowseBox().GetScrolledColumns()} - mainBox.GetScrolledColumns();
    if (difference != 0) mainBox.ScrollColumns(difference);
}

void TwNewEntryBrowser::GetChoices(TwValueList& out, const UString& property) { main_.GetChoices(out, property); }

void TwNewEntryBrowser::GetChoiceText(UString& out, const UString& property, uint16_t number) {
    main_.GetChoiceText(out, property, number);
}

uint16_t TwNewEntryBrowser::GetChoiceIndex(const UString& property, const UString& text) {
    return main_.GetChoiceIndex(property, text);
}

// ---- committing ----

void TwNewEntryBrowser::ResetRow() {
    if (!rowClass_ || !source_) return;
    if (const TwObject* defaults = rowClass_->GetDefaultObject()) source_->UpdateRow(0, *defaults);
}

void TwNewEntryBrowser::InsertNewEntry() {
    TwObject* row = GetRowObject();
    if (row == nullptr) return;
    TwValueHolder fresh;
    fresh.CreateDefault(rowClass_.get());
    const TwObject* defaults = rowClass_->ObjectFromValue(fresh.GetMutableValue());
    if (defaults == nullptr || row->Equals(*defaults)) return;
    TwPropertyNameList names;
    for (uint16_t handle = 0; handle < rowClass_->GetPropertyCount(); ++handle) {
        names.Append()->PropertyName = rowClass_->GetPropertyDescriptor(handle)->GetName();
    }
    main_.InsertRow(*row, names);
    ResetRow();
}

bool TwNewEntryBrowser::CommitNewEntry() {
    try {
        InsertNewEntry();
    } catch (const binding::Exception& refusal) {
        // What was typed stays for another try.
        TwDataBrowser::ShowRefusal(refusal);
        return false;
    }
    return true;
}

TwFrameComponent::StoreOutcome TwNewEntryBrowser::StoreBeforeQuit(std::string& reason) {
    if (!GetCellEditor().IsEmpty()) {
        // The cell's text goes into the row; the focus stays in the row, so
        // the editor's end commits nothing behind the quit's back.
        CommitCellEdit();
        if (GetCellEditor().ContainsFocus()) GrabFocus();
        EndCellEdit();
    }
    return TwFrameComponent::StoreForQuit([this] { InsertNewEntry(); }, reason);
}

void TwNewEntryBrowser::DiscardUnstored() {
    EndCellEdit();
    ResetRow();
}

bool TwNewEntryBrowser::RunInputHandler(const std::function<bool()>& handler) {
    try {
        return handler();
    } catch (const binding::Exception& refusal) {
        TwDataBrowser::ShowRefusal(refusal);
        return true;
    }
}

// ---- input ----

void TwNewEntryBrowser::MoveToMainBrowser(bool control) {
    gui::BrowseBox& mainBox = main_.GetBrowseBox();
    gui::Window data = mainBox.GetDataWindow();
    data.GrabFocus();
    if (!control) (void)mainBox.GoToRow(0);
    const uint16_t column = GetBrowseBox().GetCurColumnId();
    if (column >= 1 && column <= GetConfiguration()->Columns.Count()) (void)mainBox.GoToColumnId(column);
}

bool TwNewEntryBrowser::EditorKeyInput(const gui::Event& event) {
    const uint16_t key = event.key.code & gui::kKeyMask;
    if (key != gui::kKeyReturn || (event.key.code & gui::kModControl) == 0) return false;
    // Back in the row the edit is stored; then the row goes in.
    GrabFocus();
    (void)CommitNewEntry();
    return true;
}

bool TwNewEntryBrowser::DataEvent(const gui::Event& event) {
    if (event.kind != gui::EventKind::kKeyInput) return RunInputHandler([&] { return OtherInput(event); });
    if (keyGuard_) return true;
    keyGuard_ = true;
    bool handled = false;
    try {
        handled = RunInputHandler([&] { return KeyInput(event); });
    } catch (...) {
        keyGuard_ = false;
        throw;
    }
    keyGuard_ = false;
    return handled;
}

uint16_t TwNewEntryBrowser::GetCreateColumnId() {
    // The row's copy of the configuration holds the columns; the create
    // field is the main browser's.
    const TwBrowserConfig& config = *GetConfiguration();
    const binding::UString& field = main_.GetConfiguration()->CreateField;
    for (uint16_t i = 0; i < config.Columns.Count(); ++i) {
        const TwBrowserColumnConfig& column = *config.Columns.At(i);
        if (column.Field != field || column.Hidden != 0) continue;
        const uint16_t id = static_cast<uint16_t>(i + 1);
        if (GetBrowseBox().GetColumnPos(id) != gui::BrowseBox::kAppend) return id;
    }
    return 0;
}

bool TwNewEntryBrowser::OtherInput(const gui::Event& event) {
    gui::BrowseBox& box = GetBrowseBox();
    switch (event.kind) {
        case gui::EventKind::kMouseButtonDown: {
            const bool placeholder = std::exchange(placeholderShown_, false) || !HasFocus();
            const uint16_t create = GetCreateColumnId();
            // The placeholder asks for a new item: the press starts its
            // title, also where it fell on the marker or a check box.
            if (!placeholder || create == 0 || (event.mouse.code & gui::kMouseLeft) == 0) {
                return TwListBrowser::DataEvent(event);
            }
            GrabFocus();
            EditColumn(create);
            return true;
        }
        case gui::EventKind::kFocusIn:
            if (event.source == box.GetDataWindow()) {
                gui::Window data = box.GetDataWindow();
                data.Invalidate();
            }
            return TwListBrowser::DataEvent(event);
        case gui::EventKind::kFocusOut: {
            if (box.GetWindow().ContainsFocus()) return TwListBrowser::DataEvent(event);
            gui::Window data = box.GetDataWindow();
            data.Invalidate();
            // A selected row would paint over the placeholder.
            box.ClearSelection();
            placeholderShown_ = true;
            const bool handled = TwListBrowser::DataEvent(event);
            SetCursorHighlight(true);
            (void)CommitNewEntry();
            return handled;
        }
        default:
            return TwListBrowser::DataEvent(event);
    }
}

bool TwNewEntryBrowser::KeyInput(const gui::Event& event) {
    const uint16_t key = event.key.code & gui::kKeyMask;
    const bool control = (event.key.code & gui::kModControl) != 0;
    switch (key) {
        case gui::kKeyUp:
            return true;
        case gui::kKeyDown:
            MoveToMainBrowser(control);
            return true;
        case gui::kKeyReturn:
            if (control) {
                (void)CommitNewEntry();
                return true;
            }
            return TwListBrowser::DataEvent(event);
        case gui::kKeyEscape:
            ResetRow();
            return TwListBrowser::DataEvent(event);
        default: {
            placeholderShown_ = false;
            if (TwListBrowser::DataEvent(event)) return true;
            // A character for a column that takes none is the title's.
            const char32_t typed = event.key.character;
            const uint16_t create = GetCreateColumnId();
            if (control || typed < 0x20 || typed == 0x7F || create == 0 || GetBrowseBox().GetCurColumnId() == create) {
                return false;
            }
            if (GetBrowseBox().GetCurRow() < 0) (void)GetBrowseBox().GoToRow(0);
            (void)GetBrowseBox().GoToColumnId(create);
            return TwListBrowser::DataEvent(event);
        }
    }
}

// ---- painting ----

bool TwNewEntryBrowser::SeekRow(int32_t row) {
    // Without the focus the placeholder covers the row.
    if (!HasFocus()) return false;
    return TwListBrowser::SeekRow(row);
}

void TwNewEntryBrowser::PaintDataWindow(gui::OutputDevice& device, const gui::Rect& area) {
    gui::BrowseBoxOwner::PaintDataWindow(device, area);
    if (HasFocus()) return;
    const gui::StyleSettings style = gui::Settings::GetStyle();
    const gui::Size size = GetBrowseBox().GetDataWindow().GetOutputSize();
    const gui::Rect band = gui::Rect::FromPosSize({0, 0}, {size.width, GetBrowseBox().GetDataRowHeight()});
    device.SetLineColor(style.shadow);
    // The face colour, not the band's: this window covers the whole band, and
    // in the band's own colour the row would not show as a place to click.
    device.SetFillColor(style.face);
    device.DrawRect(band);
    device.SetTextColor(style.fieldText);
    gui::Rect text = band;
    text.left += 4;
    device.DrawText(text, binding::Narrow(placeholder_), kPlaceholderLayout);
}
