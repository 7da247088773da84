/*
 * Shows a container's items as rows of a list, fed by a client data view that is asked for the
 * properties needed by the columns, the sorting and the threading. RebuildColumns makes the view
 * and its source, gives the source to the base list and freezes the box; the rows show when the
 * reload arrives in RowsChanged. An item controller follows the cursor's row and must go before
 * its item does. reselectKey_ carries a row's key across a change, so that the cursor finds the
 * item again under a new row number. Refusals thrown during input handling end as posted message
 * boxes.
 */
#include "client/browsers/TwDataBrowser.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwItemController.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/FormatValueForDisplay.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwDataViewBrowserSource.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/session/TwScheduleItemDataObject.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

namespace {

constexpr char16_t kAccessMode[] = u"AccessMode";
constexpr const auto& kUid = item_names::kUid;
constexpr const auto& kTitle = item_names::kTitle;
// Items leave a browser as copies or links, never moved.
constexpr uint8_t kDragActions = gui::kDropCopy | gui::kDropLink;
constexpr char16_t kDelete[] = u".rox:tw/delete";
constexpr char16_t kOpenDetails[] = u".rox:tw/opendetails";
// Only items the user may see more of than their free/busy time.
constexpr uint16_t kGreaterThan = 1;
constexpr uint16_t kVisibleAccess = 3;

bool HasName(const TwPropertyNameList& names, const UString& name) {
    for (uint16_t i = 0; i < names.Count(); ++i) {
        if (names.At(i)->PropertyName == name) return true;
    }
    return false;
}

// Skips empty names and those already listed, so a sort property that is also a visible column is
// not asked for a second time.
void AddName(TwPropertyNameList& names, const UString& name) {
    if (!name.IsEmpty() && !HasName(names, name)) names.Append()->PropertyName = name;
}

}  // namespace

TwDataBrowser::TwDataBrowser(const gui::Window& parent, uint16_t flags, TwFrame& frame, const UString& containerName,
                             const UString& containerUid, TwBrowserConfig& config)
    : TwListBrowser(parent, 0, flags, nullptr, &config),
      frame_(frame),
      containerName_(containerName),
      containerUid_(containerUid),
      config_(config) {
    // The destructor takes the provider off the same chain again, so the frame must outlive the
    // browser.
    frame_.GetChain().Push(GetColumnDispatchProvider());
}

TwDataBrowser::~TwDataBrowser() {
    // The controller first: its provider sits above ours on the chain.
    DeleteItemController();
    frame_.GetChain().Remove(GetColumnDispatchProvider());
    // The row model points at the source and at the view's items, and the source was made over the
    // view, so each goes before what it uses.
    DropRowModel();
    source_.reset();
    if (view_) {
        // Close may throw, and an exception leaving a destructor would end the program, so a
        // refusal here is logged instead.
        try {
            view_->Close();
        } catch (const binding::Exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "browsers", std::string("closing a browser's view: ") + e.what());
        }
        view_.Clear();
    }
}

// ---- the view ----

void TwDataBrowser::CollectPropertyNames(TwPropertyNameList& names) {
    const TwBrowserColumnConfigList& columns = config_.Columns;
    for (uint16_t i = 0; i < columns.Count(); ++i) {
        const TwBrowserColumnConfig& column = *columns.At(i);
        if (column.Hidden == 0 && !column.Field.IsEmpty()) names.Append()->PropertyName = column.Field;
    }
    // Asked for whether or not a column shows them: the view's filter tests AccessMode, and Uid is
    // what items are looked up by.
    names.Append()->PropertyName = UString(kAccessMode);
    names.Append()->PropertyName = UString(kUid);
    AddRequiredProperties(names);
    // Sorting and threading may use properties that no visible column shows. With a visible Title
    // column and sorting by Title and then Date, just Date is added here.
    for (uint16_t i = 0; i < config_.SortInfos.Count(); ++i) AddName(names, config_.SortInfos.At(i)->PropertyName);
    for (uint16_t i = 0; i < config_.ThreadInfos.Count(); ++i) AddName(names, config_.ThreadInfos.At(i)->PropertyName);
}

// Puts a new view, source and row model in place of the old ones. The new view and source are both
// made before a member changes, so a failure in making them leaves source_ and view_ as they were.
void TwDataBrowser::RebuildColumns() {
    const LocalDataViewRef& local = frame_.GetLocalDataView();
    if (!local.ref) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "browsers", "a data browser in a frame without a data view");
        loading_ = false;
        return;
    }
    TwPropertyNameList names;
    CollectPropertyNames(names);
    TwPropertySetQuery filter;
    filter.Type = 2;
    // Lets through items whose AccessMode is greater than 3: one with 4 is listed, one with 3 is
    // not.
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = UString(kAccessMode);
    term->Operator = kGreaterThan;
    InsertUInt16(term->Value, kVisibleAccess);

    gui::BrowseBox& box = GetBrowseBox();
    // The old row model points at the old source and the old view's items:
    // both are held until the base rebuild has replaced it.
    std::unique_ptr<TwDataViewBrowserSource> oldSource;
    binding::Reference<TwClientDataView> oldView;
    try {
        binding::Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
            TwClientDataView::DataViewRef(local.ref.get()), containerName_, containerUid_, filter, names);
        auto source = std::make_unique<TwDataViewBrowserSource>(view.get());
        // From here on the members hold the new pair. If a later step throws, the handler below
        // still closes the old view through the local reference.
        oldSource = std::exchange(source_, std::move(source));
        oldView = std::exchange(view_, std::move(view));
        SetDataSource(source_.get());
        // Set around the base call alone: the reload notice that follows the refresh further down
        // has to get through.
        rebuilding_ = true;
        TwListBrowser::RebuildColumns();
        rebuilding_ = false;
        // The new row model is in place, so the old source can go, and after it the view it was
        // made over.
        oldSource.reset();
        if (oldView) oldView->Close();
        oldView.Clear();

        frame_.ConnectDataView(*view_, true);
        // Frozen before the refresh is asked for. In the other order, a reload that came at once
        // would thaw the box first and the freeze after it would stay.
        box.SetUpdateMode(false);
        view_->Refresh(false);
    } catch (...) {
        // Without rows to wait for the box would stay frozen.
        rebuilding_ = false;
        loading_ = false;
        box.SetUpdateMode(true);
        if (oldView) {
            try {
                oldView->Close();
            } catch (const binding::Exception&) {
                // The failure on its way out says more.
            }
        }
        throw;
    }
}

void TwDataBrowser::DestroyColumnWindows() {
    TwListBrowser::DestroyColumnWindows();
    DeleteItemController();
    // The view is closed but view_ keeps its reference until the next rebuild or the destructor,
    // so a view that is set need not be open.
    if (view_) view_->Close();
    GetBrowseBox().Clear();
}

void TwDataBrowser::Reinitialise() {
    // Set before the base starts, so that column sizes changing during the rebuild are ignored by
    // ColumnResized. The reload notice or a failed RebuildColumns clears it.
    loading_ = true;
    TwListBrowser::Reinitialise();
}

TwObject* TwDataBrowser::FindViewItemByUid(const UString& uid) const {
    return view_ ? view_->FindItem(uid) : nullptr;
}

// Goes from the row to the source index to the view's key, because the model's rows need not be
// numbered like the view's items. Group rows, rows out of range and a browser without a view give
// an empty key, which callers take as no item.
UString TwDataBrowser::GetRowKey(uint16_t row) const {
    const TwBrowserRowModel* model = GetRowModel();
    if (model == nullptr || !view_ || row >= model->GetRowCount() || model->IsGroupRow(row)) return UString();
    const uint16_t index = model->GetSourceIndex(row);
    return index < view_->GetItemCount() ? view_->GetKey(index) : UString();
}

// ---- rows ----

int32_t TwDataBrowser::ModelRow(int32_t boxRow) const {
    // During a removal the box has already dropped rows that the model still holds, so box rows
    // from the gap on are shifted. With 2 rows going at index 3, box row 2 stays 2 and box row 3
    // is model row 5. An index of 0xFFFF means that no removal is under way; negative rows pass
    // unchanged.
    if (boxRow < 0 || removingIndex_ == 0xFFFF || boxRow < removingIndex_) return boxRow;
    return boxRow + removingCount_;
}

void TwDataBrowser::RowsChanged(uint16_t index, uint16_t count, uint16_t kind) {
    TwBrowserRowModel* model = GetRowModel();
    gui::BrowseBox& box = GetBrowseBox();
    switch (kind) {
        case TwBrowserChange::kRemoving: {
            // Read before the base call, which takes the rows out of the box and may move the
            // cursor. For index 3 and count 2, a cursor on 3 or 4 is among the rows that go.
            const int32_t cursor = box.GetCurRow();
            const bool cursorGoes = cursor >= index && cursor < int32_t{index} + count;
            // An item that changes place is removed and then inserted again. Its key is kept here
            // so that the insertion can put the cursor back on it.
            if (model != nullptr && model->IsMovingItem() && cursorGoes) reselectKey_ = GetRowKey(static_cast<uint16_t>(cursor));
            // The controller holds a pointer to its item and must go while the item is still
            // there. Deleting it also ends the loop through the condition. The 32-bit counter does
            // not wrap when index plus count passes 65535.
            for (uint32_t row = index; controller_ && model != nullptr && row < uint32_t{index} + count; ++row) {
                const TwBrowserRowNode* node = model->GetNode(static_cast<uint16_t>(row));
                if (node != nullptr && node->item == controllerItem_) DeleteItemController();
            }
            // Set before the base call, since a cursor move caused by it arrives in CursorMoved,
            // which maps the box row through ModelRow.
            removingIndex_ = index;
            removingCount_ = count;
            TwListBrowser::RowsChanged(index, count, kind);
            UpdateItemController(ModelRow(box.GetCurRow()));
            removingIndex_ = 0xFFFF;
            removingCount_ = 0;
            break;
        }
        case TwBrowserChange::kResetting:
            TwListBrowser::RowsChanged(index, count, kind);
            // A reset leaves no row to keep a controller for; the reload that follows makes one
            // for the new cursor row.
            DeleteItemController();
            break;
        case TwBrowserChange::kReloaded:
            // The empty model a rebuild makes before the view loads is no reload.
            if (rebuilding_) break;
            // The base is not called for a reload, the box is filled here: emptied while still
            // frozen, then thawed, then told of the rows in one step.
            box.Clear();
            box.SetUpdateMode(true);
            if (model != nullptr && model->GetRowCount() > 0) box.RowsInserted(0, model->GetRowCount(), true);
            loading_ = false;
            ReloadEnded();
            // The box may have placed its cursor without telling.
            UpdateItemController(box.GetCurRow());
            break;
        case TwBrowserChange::kInserted:
            TwListBrowser::RowsChanged(index, count, kind);
            // Runs from the last new row down to index: for index 3 and count 2 it looks at rows 4
            // and 3. An empty reselectKey_ ends it, and a key not found among these rows stays for
            // a later insertion.
            for (uint32_t row = uint32_t{index} + count; row > index && !reselectKey_.IsEmpty(); --row) {
                const uint16_t at = static_cast<uint16_t>(row - 1);
                if (GetRowKey(at) != reselectKey_) continue;
                (void)box.GoToRow(at);
                // The key serves once; if it stayed, a later insertion of the same item would pull
                // the cursor away from where the user has gone since.
                reselectKey_ = UString();
                if (IsNewEntryFocused()) SetCursorHighlight(false);
            }
            break;
        default:
            TwListBrowser::RowsChanged(index, count, kind);
            break;
    }
}

// Moves the cursor to the item's row. An item the model knows but has no row for is made visible
// when reveal is set, and its row is then looked up afresh. A key that still has no row leaves the
// cursor where it is.
void TwDataBrowser::SelectRowByKey(const UString& key, bool reveal) {
    TwBrowserRowModel* model = GetRowModel();
    if (model == nullptr) return;
    uint16_t row = model->FindRowByKey(key);
    if (row == TwBrowserRowModel::kNone && reveal) {
        if (TwObject* item = model->FindItemByUid(key)) {
            model->RevealItem(item);
            row = model->FindRowByKey(key);
        }
    }
    if (row != TwBrowserRowModel::kNone) (void)GetBrowseBox().GoToRow(row);
}

// Gives the keys of the selected rows in row order, or the cursor row's key when nothing is
// selected or the box takes no multiple selection. With rows 2 and 5 selected and the cursor on 7,
// row 7 is not included. Group rows have no key and are left out. Without a cursor the result is
// empty, whatever is selected.
void TwDataBrowser::GetSelectedItems(std::vector<UString>& out) {
    out.clear();
    gui::BrowseBox& box = GetBrowseBox();
    const int32_t cursor = box.GetCurRow();
    if (cursor == gui::BrowseBox::kNoRow) return;
    const auto add = [&](int32_t row) {
        const UString key = GetRowKey(static_cast<uint16_t>(row));
        if (!key.IsEmpty()) out.push_back(key);
    };
    const bool several = (box.GetMode() & gui::BrowseBox::kModeMultiSelection) != 0 && !box.IsNewEntryMode();
    if (several && box.GetSelectRowCount() > 0) {
        for (int32_t row = 0; row < box.GetRowCount(); ++row) {
            if (box.IsRowSelected(row)) add(row);
        }
        return;
    }
    add(cursor);
}

void TwDataBrowser::RemoveRow(uint16_t row) {
    // A key left from an earlier edit must not move the cursor during insertions after the
    // removal.
    reselectKey_ = UString();
    try {
        TwListBrowser::RemoveRow(row);
    } catch (const binding::Exception& refusal) {
        ShowRefusal(refusal);
    }
}

void TwDataBrowser::UpdateRow(uint16_t row, const TwObject& object) {
    // Taken before the change is sent, because the change may move the item to another row, where
    // row would no longer name it.
    reselectKey_ = GetRowKey(row);
    try {
        TwListBrowser::UpdateRow(row, object);
    } catch (const binding::Exception& refusal) {
        ShowRefusal(refusal);
    }
}

// Gives the new item its Uid here instead of waiting for one, so the key of its row is known
// before the row exists and the cursor can go to it when it is inserted. A refusal is not caught
// here, unlike in UpdateRow, but passes to the caller.
void TwDataBrowser::InsertRow(const TwObject& object, const TwValueList& names) {
    UString uid;
    MakeUniqueId(uid);
    TwObject::Ptr copy = object.Clone();
    TwValueHolder value;
    InsertUString(value, uid);
    copy->SetPropertyValueByPath(UString(kUid), value);
    TwPropertyNameList wanted;
    // A list of another element type cannot be assigned; wanted then names the Uid alone.
    if (names.GetElementType() == wanted.GetElementType()) wanted.Assign(names);
    AddName(wanted, UString(kUid));
    reselectKey_ = uid;
    TwListBrowser::InsertRow(*copy, wanted);
}

void TwDataBrowser::StartCellEdit(uint16_t columnIndex, uint16_t row, const TwObject* item) {
    // Without an item there is no row to take a key from, and the key noted earlier stays.
    if (item != nullptr) reselectKey_ = GetRowKey(row);
    TwListBrowser::StartCellEdit(columnIndex, row, item);
}

// The log gets the exception's own text. The user sees the resource text, followed after a blank
// line by the refusal's message if it has one.
void TwDataBrowser::ShowRefusal(const binding::Exception& refusal) {
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "browsers", std::string("the server refused a change: ") + refusal.what());
    std::string text = binding::Narrow(TwResId(kRefusedText).LoadUString());
    if (!refusal.Message().IsEmpty()) text += "\n\n" + binding::Narrow(refusal.Message());
    // Refusals come from cell edits that end on a focus change and from
    // destructors: the box is shown once those have unwound.
    PostMessageBox(gui::kMessageOk | gui::kMessageError, text, kRefusedText);
}

// Runs handler and turns a refusal into a message. Nested calls run unguarded, so that a refusal
// unwinds the whole outer handler and is shown once. It then returns true, so the input counts as
// handled and is not passed on.
bool TwDataBrowser::RunInputHandler(const std::function<bool()>& handler) {
    if (guarding_) return handler();
    guarding_ = true;
    bool handled = true;
    try {
        handled = handler();
    } catch (const binding::Exception& refusal) {
        guarding_ = false;
        ShowRefusal(refusal);
        return true;
    }
    guarding_ = false;
    return handled;
}

// ---- texts and choices ----

void TwDataBrowser::GetValueText(UString& out, const UString& property, const TwValueHolder& value) {
    FormatValueForDisplay(out, containerName_, property, value);
}

void TwDataBrowser::GetChoices(TwValueList& out, const UString& property) {
    out.Clear();
    // The texts are strings, so a list of another element type comes back empty.
    if (out.GetElementType() != GetUStringType()) return;
    std::vector<UString> texts;
    const LocalDataViewRef& local = frame_.GetLocalDataView();
    TwPropertyValueTexts::GetPropertyValueTexts(texts, TwPropertyValueTexts::DataView(local.ref.get()), containerName_,
                                                property, frame_.GetRoot()->GetCalendarUid());
    for (const UString& text : texts) (void)out.Insert(out.Count(), &text);
}

void TwDataBrowser::GetChoiceText(UString& out, const UString& property, uint16_t number) {
    TwPropertyValueTexts::GetPropertyCodeText(out, containerName_, property, number);
}

uint16_t TwDataBrowser::GetChoiceIndex(const UString& property, const UString& text) {
    return TwPropertyValueTexts::GetPropertyCodeFromText(containerName_, property, text);
}

// ---- the item controller ----

void TwDataBrowser::DeleteItemController() {
    controller_.reset();
    controllerItem_ = nullptr;
}

// Expects a row of the model, so during a removal a box row has to go through ModelRow first. An
// item that already has the controller keeps it, even under a new row number; group rows and rows
// out of range leave none.
void TwDataBrowser::UpdateItemController(int32_t row) {
    TwBrowserRowModel* model = GetRowModel();
    if (model == nullptr || row < 0 || row >= model->GetRowCount() || model->IsGroupRow(static_cast<uint16_t>(row))) {
        DeleteItemController();
        return;
    }
    TwObject* item = model->GetNode(static_cast<uint16_t>(row))->item;
    if (controller_ && controllerItem_ == item) return;
    // The old controller goes before the new one is made, so the two never have their providers on
    // the frame's chain together.
    DeleteItemController();
    const UString key = GetRowKey(static_cast<uint16_t>(row));
    if (item == nullptr || key.IsEmpty()) return;
    controller_ = std::make_unique<TwItemController>(item, &frame_, key, containerName_, containerUid_, true);
    controllerItem_ = item;
}

void TwDataBrowser::CursorMoved() {
    // While the box is frozen its cursor need not match the model; the reload updates the
    // controller itself once the rows are in.
    if (GetBrowseBox().GetUpdateMode()) UpdateItemController(ModelRow(GetBrowseBox().GetCurRow()));
    TwListBrowser::CursorMoved();
}

// ---- commands, keys and menus ----

void TwDataBrowser::ColumnResized(uint16_t columnId) {
    if (loading_) return;
    // Sizes that change because the running options are being switched are not passed on as
    // resizes either.
    if (TwRunningOptionsState* state = frame_.GetRoot()->GetRunningOptionsState(); state != nullptr && state->IsChanging())
        return;
    TwListBrowser::ColumnResized(columnId);
}

void TwDataBrowser::ColumnDispatcherActiveChanged(bool active, bool forced) {
    if (forced) SetCursorHighlight(!active);
}

// Guarded in its own right for commands that do not come through DataEvent; within one, the outer
// guard takes the refusal.
void TwDataBrowser::ExecuteColumnCommand(const UString& url) {
    (void)RunInputHandler([&] {
        TwListBrowser::ExecuteColumnCommand(url);
        return true;
    });
}

void TwDataBrowser::StartItemDrag(const gui::CommandEvent& command) {
    gui::BrowseBox& box = GetBrowseBox();
    const TwBrowserRowModel* model = GetRowModel();
    // The row and column come from where the mouse is, not from the cursor, which is then moved
    // there so that the dragged item is also the current one.
    const int32_t row = box.GetRowAtYPosPixel(command.y);
    const uint16_t column = box.GetColumnAtXPosPixel(command.x);
    if (model == nullptr || column == gui::BrowseBox::kNoColumn || column > config_.Columns.Count() || row < 0 ||
        row >= model->GetRowCount() || model->IsGroupRow(static_cast<uint16_t>(row))) {
        return;
    }
    (void)box.GoToRow(row);
    (void)box.GoToColumnId(column);
    const TwObject* item = model->GetNode(static_cast<uint16_t>(row))->item;
    TwValueHolder value;
    UString title;
    if (item == nullptr) return;
    item->GetPropertyValueByPath(UString(kTitle), value);
    // An item whose title reads empty has none to carry.
    if (!ExtractUString(value, title) || title.IsEmpty()) return;
    // The dragged data names the item by container and key, not by a pointer to it, so it does not
    // depend on the row staying in the model.
    StartDragData(std::make_shared<TwScheduleItemDataObject>(frame_.GetLocalDataView(), title, containerName_,
                                                             containerUid_, GetRowKey(static_cast<uint16_t>(row))),
                  kDragActions);
}

bool TwDataBrowser::DataEvent(const gui::Event& event) {
    return RunInputHandler([&] {
        if (event.kind == gui::EventKind::kCommand && event.command.code == gui::kCommandStartDrag) {
            StartItemDrag(event.command);
        }
        // Delete removes an item just in browsers with cell editing. If nothing on the frame's
        // chain takes the command, the key goes on to the base like other input.
        if (event.kind == gui::EventKind::kKeyInput && (event.key.code & gui::kKeyMask) == gui::kKeyDelete &&
            (GetFlags() & kFlagCellEditing) != 0) {
            const TwDispatchRequest request{UString(kDelete)};
            if (TwCommandDispatcher* dispatcher = frame_.GetChain().QueryDispatch(request)) {
                dispatcher->Execute(request.URL);
                return true;
            }
        }
        return TwListBrowser::DataEvent(event);
    });
}

bool TwDataBrowser::ShowContextMenu(const TwBrowserContextMenuRecord& record) {
    // The controller belongs to the cursor's row, so the menu is for that item, opened at the
    // given point. On a group row or outside the cells there is none, and false tells the caller
    // so.
    if (!record.onCell || !controller_) return false;
    controller_->ShowContextMenu(GetBrowseBox().GetDataWindow(), gui::Point{record.x, record.y});
    return true;
}

// Works on the cursor's item through its controller; the row passed in is not looked at.
void TwDataBrowser::OpenRow(uint16_t /*row*/, const UString& /*frame*/) {
    // The controller's edit shows the Details pane itself.
    if (controller_) {
        controller_->ExecuteEdit();
        return;
    }
    // Without a controller there is no item to edit, so the Details pane is merely asked for, and
    // nothing happens if the root window has no dispatcher for it.
    const TwDispatchRequest request{UString(kOpenDetails)};
    if (TwCommandDispatcher* dispatcher = frame_.GetRoot()->GetWindowProvider().QueryDispatch(request)) {
        dispatcher->Execute(request.URL);
    }
}
