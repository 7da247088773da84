/*
 * Adds to the data browser what item lists share: header names by kind, a new-entry row, filter,
 * view and column menus, and the taking in of items by drop or paste. Commands are offered, given
 * a state and run in three parallel methods that test the same URLs. A drop passes through a
 * TwScheduleItemDropManager and ends as an update of a row or the insertion of a new item, while
 * calendar data goes through PasteVCalendar into an import cursor. The new-entries flag decides
 * whether pasting is possible, and the subclass supplies the type name, the defaults and the
 * new-item command.
 */
#include "client/browsers/TwItemBrowser.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "client/browsers/TwBrowserHeaderBar.h"
#include "client/browsers/TwNewEntryBrowser.h"
#include "client/frame/TwCommandItemBinding.h"
#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/frame/TwTemplateMenus.h"
#include "client/options/TwBrowserConfig.h"
#include "client/frame/TwRootFrame.h"
#include "client/session/EventWriter.h"
#include "client/session/LocalDataView.h"
#include "client/session/PostMessageBox.h"
#include "client/session/PrepareVCalendarImport.h"
#include "client/session/TwImportReport.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/TwScheduleItemDropManager.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwResId.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwValueHolder.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/drop_data.h"
#include "platform/objmodel/cursor.h"
#include "platform/gui/event.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box.h"

using binding::UString;

namespace {

constexpr const char16_t* kRequired[] = {item_names::kTitle, u"Links", u"Participants", u"Categories"};

// What a drop may bring: onto an item participants and links; a new item
// also takes text as its title.
constexpr uint16_t kItemDropKinds = 7;
// The two masks differ by one bit: 15 is 7 with 8 added.
constexpr uint16_t kNewItemDropKinds = 15;

// Gives the first entry of the format. The pointer leads into data, so the caller must keep data
// alive while using it.
const gui::DropEntry* FindEntry(const gui::DropData* data, uint32_t format) {
    if (data == nullptr) return nullptr;
    for (const gui::DropEntry& entry : data->entries) {
        if (entry.format == format) return &entry;
    }
    return nullptr;
}

// Data that held nothing but entries too large to take: refused whole, and
// said, so a paste or drop is never lost in silence.
bool TellIfOnlyRefused(const gui::DropData* data) {
    // One usable entry is enough to go on; the refused ones beside it are then not mentioned here.
    if (data == nullptr || !data->entries.empty() || data->refused.empty()) return false;
    std::string why;
    for (const std::string& line : data->refused) why += (why.empty() ? "" : "\n") + line;
    PostMessageBox(gui::kMessageOk | gui::kMessageError, "Nothing was inserted: " + why + ".");
    return true;
}

// The "Uid" of the cursor's current row; empty without one.
UString CurrentUid(objmodel::XCursor& cursor) {
    const binding::Reference<binding::XPropertyAccessor> row = cursor.getCurrentRow();
    UString uid;
    if (row) (void)row->GetPropertyValue(UString(item_names::kUid)).GetString(uid);
    return uid;
}

// The list member of object at offset; null for a class without it.
TwValueList* ListAt(TwObject& object, uint32_t offset) {
    // The offset counts bytes from the start of the object and must come from that object's own
    // class, since the cast cannot tell one member from another.
    return offset == 0 ? nullptr : reinterpret_cast<TwValueList*>(reinterpret_cast<char*>(&object) + offset);
}

void AddName(TwPropertyNameList& names, const UString& name) {
    for (uint16_t i = 0; i < names.Count(); ++i) {
        if (names.At(i)->PropertyName == name) return;
    }
    names.Append()->PropertyName = name;
}

}  // namespace

TwItemBrowser::TwItemBrowser(const gui::Window& parent, uint16_t flags, TwFrame& frame, const UString& containerName,
                             const UString& containerUid, TwBrowserConfig& config, const UString& kindName)
    : TwDataBrowser(parent, flags, frame, containerName, containerUid, config), kindName_(kindName) {
    // The formats are registered under their names at run time, so the numbers must be in place
    // before a drop or paste is compared with them.
    scheduleItemFormat_ = gui::RegisterFormat(kScheduleItemFormat);
    vCalendarFormat_ = gui::RegisterFormat(kVCalendarFormat);
    SetHeaderNames(TwPropertyValueTexts::GetItemKindNameTable(kindName_));
    // Must be matched by the removal in the destructor, or the frame's chain would keep a provider
    // that is gone.
    frame.GetSharedDispatchChain().Push(GetBrowserDispatchProvider());
    gui::Window data = GetBrowseBox().GetDataWindow();
    data.SetDropTarget(true);
}

// The body runs before the base classes are destroyed, so the frame and the provider can still be
// reached here.
TwItemBrowser::~TwItemBrowser() { GetFrame().GetSharedDispatchChain().Remove(GetBrowserDispatchProvider()); }

uint16_t TwItemBrowser::GetCreationFlags(XRemoteScheduleDataView& view, const UString& containerName,
                                         const UString& containerUid) {
    // Cell editing is granted in both cases; the access mode decides only about new entries, and
    // with them pasting and the new-item command.
    return view.getAccessMode(containerName, containerUid) == 1 ? kFlagCellEditing | kFlagNewEntries : kFlagCellEditing;
}

// The row belongs to the header bar and is null when there is no bar or the bar has no such row,
// so callers must check.
TwNewEntryBrowser* TwItemBrowser::GetNewEntryBrowser() const {
    const TwBrowserHeaderBar* bar = GetHeaderBar();
    return bar != nullptr ? bar->GetNewEntryBrowser() : nullptr;
}

void TwItemBrowser::AddRequiredProperties(TwPropertyNameList& names) {
    for (const char16_t* name : kRequired) AddName(names, UString(name));
}

void TwItemBrowser::RebuildColumns() {
    // The base goes first, because the item class is then read from the view as the rebuild left
    // it.
    TwDataBrowser::RebuildColumns();
    const TwClientDataView* view = GetClientDataView();
    const TwObjectClass* cls = view != nullptr ? view->GetItemClass() : nullptr;
    // Kept for the drop code. Zero stands for a class without participants, which ListAt answers
    // with null.
    participantsOffset_ = cls != nullptr ? GetParticipantsMemberOffset(cls) : 0;
    hasLinks_ = cls != nullptr && cls->FindProperty(UString(u"Links")) != kTwNoProperty;
}

void TwItemBrowser::Reinitialise() {
    // The defaults are worked out anew at each reinitialisation, so those that depend on the
    // current day or the running filter do not go stale.
    if (TwNewEntryBrowser* entry = GetNewEntryBrowser()) {
        TwPropertyValueList defaults;
        FillNewItemDefaults(defaults);
        entry->SetDefaultValues(defaults);
    }
    TwDataBrowser::Reinitialise();
}

bool TwItemBrowser::IsNewEntryFocused() const {
    const TwNewEntryBrowser* entry = GetNewEntryBrowser();
    return entry != nullptr && entry->HasFocus();
}

void TwItemBrowser::GetGroupRowText(UString& out, uint16_t row, uint16_t level) {
    UString base;
    TwListBrowser::GetGroupRowText(base, row, level);
    const TwBrowserConfig& config = *GetConfiguration();
    UString name;
    // Levels count from 1 while the list counts from 0, so level 1 takes the first entry. A
    // property "Categories" that has no name in the table, with the base text "Work", reads
    // "Categories: Work".
    if (level >= 1 && level <= config.ThreadInfos.Count()) {
        const UString& property = config.ThreadInfos.At(static_cast<uint16_t>(level - 1))->PropertyName;
        const TwResourcePairTable* names = TwPropertyValueTexts::GetItemKindNameTable(kindName_);
        if (names != nullptr) names->FindFirst(name, property);
        // A property the table does not name reads as itself, not "Not found".
        if (name.IsEmpty() || name == UString(TwResourcePairTable::kNotFound)) name = property;
    }
    out = name + UString(u": ") + base;
}

// ---- commands ----

bool TwItemBrowser::IsNewItemCommand(const UString& url) const { return IsCommand(url, UString(GetNewItemCommand())); }

TwCommandDispatcher* TwItemBrowser::QueryColumnDispatch(const UString& url) {
    // The new-item command gets the dispatcher even without the new-entries flag;
    // GetColumnCommandState then shows it as disabled. Paste is not claimed without the flag and
    // is left to the base class.
    if (IsCommand(url, UString(kEditFilters)) || IsCommand(url, UString(kEditViews)) || IsNewItemCommand(url) ||
        ((GetFlags() & kFlagNewEntries) != 0 && IsCommand(url, UString(kPaste)))) {
        return GetColumnDispatcher();
    }
    return TwDataBrowser::QueryColumnDispatch(url);
}

void TwItemBrowser::GetColumnCommandState(TwCommandState& state) {
    const TwHookRegistry& hooks = TwHookRegistry::Get();
    if (IsNewItemCommand(state.URL)) {
        state.Enabled = (GetFlags() & kFlagNewEntries) != 0;
    } else if (IsCommand(state.URL, UString(kEditFilters))) {
        // The dialogs are hooks that may not be registered; without one the command is shown as
        // disabled.
        state.Enabled = static_cast<bool>(hooks.GetFilterDialog());
    } else if (IsCommand(state.URL, UString(kEditViews))) {
        state.Enabled = static_cast<bool>(hooks.GetStyleDialog());
    } else if (IsCommand(state.URL, UString(kPaste))) {
        state.Enabled = (GetFlags() & kFlagNewEntries) != 0;
    } else {
        TwDataBrowser::GetColumnCommandState(state);
    }
}

void TwItemBrowser::ExecuteColumnCommand(const UString& url) {
    if (IsNewItemCommand(url)) {
        // Checked again because the dispatcher is handed out for this command whatever the flag
        // says.
        if ((GetFlags() & kFlagNewEntries) != 0) StartNewItem();
    } else if (IsCommand(url, UString(kEditFilters))) {
        EditFilters();
    } else if (IsCommand(url, UString(kEditViews))) {
        EditViews();
    } else if (IsCommand(url, UString(kPaste))) {
        (void)RunInputHandler([&] {
            Paste();
            return true;
        });
    } else {
        TwDataBrowser::ExecuteColumnCommand(url);
    }
}

void TwItemBrowser::RunOptionsDialog(bool filter) {
    const TwHookRegistry& hooks = TwHookRegistry::Get();
    // Both hooks have the same signature, so the filter and the style dialog differ only in which
    // one is picked here.
    const TwHookRegistry::ItemOptionsDialog& dialog = filter ? hooks.GetFilterDialog() : hooks.GetStyleDialog();
    if (!dialog) return;
    TwFrame& frame = GetFrame();
    (void)dialog(GetBrowseBox().GetWindow(), kindName_, frame.GetRoot()->GetRunningOptionsState(),
                 frame.GetLocalDataView(), GetContainerUid());
}

void TwItemBrowser::StartNewItem() {
    TwNewEntryBrowser* entry = GetNewEntryBrowser();
    if (entry == nullptr) return;
    gui::Window window = GetBrowseBox().GetDataWindow();
    window.GrabFocus();
    entry->GrabFocus();
    const TwBrowserColumnConfigList& columns = GetConfiguration()->Columns;
    // EditColumn counts columns from 1. With three columns and the create field in the second, i
    // is 3 without a match, then 2, where At(1) matches and column 2 is opened. Without a match
    // the row keeps the focus and no cell is opened.
    for (uint16_t i = columns.Count(); i > 0; --i) {
        if (columns.At(static_cast<uint16_t>(i - 1))->Field != GetConfiguration()->CreateField) continue;
        entry->EditColumn(i);
        return;
    }
}

// ---- the context menu ----

bool TwItemBrowser::ShowContextMenu(const TwBrowserContextMenuRecord& record) {
    // A click on a cell ends here even when the base showed no menu, so the list menu is left to
    // the space outside the cells and to the header.
    if (TwDataBrowser::ShowContextMenu(record) || record.onCell) return true;
    TwFrame* root = GetFrame().GetRoot();
    TwCommandMenu menu(&root->GetWindowProvider(), TwResId(record.onHeader ? kHeaderMenu : kListMenu));
    // Declared after the menu and so destroyed before it, which is why the submenus are detached
    // at the end. They stay null without a running options state.
    std::unique_ptr<gui::Menu> filters;
    std::unique_ptr<gui::Menu> styles;
    if (TwRunningOptionsState* state = root->GetRunningOptionsState()) {
        filters = CreateFilterMenu(*state, kindName_);
        styles = CreateStyleMenu(*state, kindName_);
    }
    const std::unique_ptr<gui::Menu> columns = CreateColumnMenu();
    AttachSubmenu(menu.GetMenu(), UString(u"!filters"), filters.get());
    AttachSubmenu(menu.GetMenu(), UString(u"!styles"), styles.get());
    AttachSubmenu(menu.GetMenu(), UString(u"!columns"), columns.get());
    gui::Window window = GetBrowseBox().GetDataWindow();
    if (record.onHeader) {
        if (const gui::HeaderBar* bar = GetBrowseBox().GetHeaderBar()) window = bar->GetWindow();
    }
    menu.Execute(window, gui::Point{record.x, record.y});
    // The submenus go before the menu that points at them.
    AttachSubmenu(menu.GetMenu(), UString(u"!filters"), nullptr);
    AttachSubmenu(menu.GetMenu(), UString(u"!styles"), nullptr);
    AttachSubmenu(menu.GetMenu(), UString(u"!columns"), nullptr);
    return true;
}

// ---- drops ----

bool TwItemBrowser::IsDropOnItemAllowed(uint16_t row) const {
    const TwBrowserRowModel* model = GetRowModel();
    const TwClientDataView* view = GetClientDataView();
    const TwObjectClass* cls = view != nullptr ? view->GetItemClass() : nullptr;
    if (model == nullptr || cls == nullptr) return false;
    const uint16_t links = cls->FindProperty(UString(u"Links"));
    const uint16_t participants = cls->FindProperty(UString(u"Participants"));
    // Both properties must be editable, because a drop writes both lists back together.
    return model->IsCellEditable(links, row) && model->IsCellEditable(participants, row);
}

// Gives the manager the item's present participants and links. ExecuteDrop later assigns the
// manager's lists back whole, so without this step the entries already there would be lost. The
// row must be a valid row of an existing model.
void TwItemBrowser::LoadItemLists(TwScheduleItemDropManager& manager, uint16_t row) {
    TwObject* item = GetRowModel()->GetNode(row)->item;
    if (item == nullptr) return;
    if (const TwValueList* list = ListAt(*item, participantsOffset_)) (void)manager.Participants.Assign(*list);
    // Passed as const because the stored item is only read here; a drop changes a clone.
    if (const TwValueList* list = GetItemLinks(std::as_const(*item))) (void)manager.Links.Assign(*list);
}

bool TwItemBrowser::QueryDrop(gui::DropEvent& event) {
    const bool writable = (GetFlags() & kFlagNewEntries) != 0;
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (writable && FindEntry(data.get(), vCalendarFormat_) != nullptr) return true;
    // Taken only to say why nothing of it is inserted.
    if (writable && data != nullptr && data->entries.empty() && !data->refused.empty()) {
        if (event.ReceiverMayChoose() && event.SourceAllows(gui::kDropCopy)) event.SetAction(gui::kDropCopy);
        return true;
    }
    const TwBrowserRowModel* model = GetRowModel();
    const int32_t row = GetBrowseBox().GetRowAtYPosPixel(event.GetPosition().y);
    // The row is checked against both ends before it is narrowed to 16 bits: with five rows, 0 to
    // 4 pass, while -1 and 5 count as outside. A group row has no item to change and falls through
    // to the new-item case.
    if (model != nullptr && row >= 0 && row < model->GetRowCount() && !model->IsGroupRow(static_cast<uint16_t>(row))) {
        if (!IsDropOnItemAllowed(static_cast<uint16_t>(row))) return false;
        TwScheduleItemDropManager manager(kItemDropKinds);
        // This manager lives only for the query; ExecuteDrop builds and loads its own.
        LoadItemLists(manager, static_cast<uint16_t>(row));
        return manager.QueryDrop(event);
    }
    // Away from an item a drop means a new item, which the flag must allow.
    if (!writable) return false;
    TwScheduleItemDropManager manager(kNewItemDropKinds);
    return manager.QueryDrop(event);
}

bool TwItemBrowser::ExecuteDrop(gui::DropEvent& event) {
    gui::BrowseBox& box = GetBrowseBox();
    box.ClearSelection();
    if ((GetFlags() & kFlagNewEntries) != 0 && TellIfOnlyRefused(event.GetData().get())) return false;
    const TwBrowserRowModel* model = GetRowModel();
    const int32_t row = box.GetRowAtYPosPixel(event.GetPosition().y);
    const bool onRow = model != nullptr && row >= 0 && row < model->GetRowCount();
    // Outside the rows a drop can only create an item, so without the flag there is nothing to do.
    if (!onRow && (GetFlags() & kFlagNewEntries) == 0) return false;
    const bool onItem = onRow && !model->IsGroupRow(static_cast<uint16_t>(row));

    TwScheduleItemDropManager manager(onRow ? kItemDropKinds : kNewItemDropKinds);
    if (!onRow) {
        const std::shared_ptr<const gui::DropData> data = event.GetData();
        if (data == nullptr) return false;
        // Calendar data has its own way in and bypasses the manager.
        if (FindEntry(data.get(), vCalendarFormat_) != nullptr) return PasteVCalendar(*data);
    }
    if (onItem) {
        if (!IsDropOnItemAllowed(static_cast<uint16_t>(row))) return false;
        LoadItemLists(manager, static_cast<uint16_t>(row));
    }
    const bool taken = manager.ExecuteDrop(event);
    // The manager changed nothing, so nothing is stored, though the drop itself may count as
    // taken.
    if (manager.Modified == 0) return taken;

    if (onItem) {
        const uint16_t at = static_cast<uint16_t>(row);
        // The change is made on a clone, so the item in the row stays as stored if the server
        // refuses the update.
        TwObject::Ptr copy = GetRowModel()->GetNode(at)->item->Clone();
        if (TwValueList* list = ListAt(*copy, participantsOffset_)) (void)list->Assign(manager.Participants);
        if (TwValueList* list = GetItemLinks(*copy)) (void)list->Assign(manager.Links);
        // CanChangeRow is asked before the update and RowChangeDone reported after it. If the
        // change is not allowed, the clone is dropped and the cursor still goes to the row.
        if (GetRowModel()->CanChangeRow(at)) {
            UpdateRow(at, *copy);
            // The model is fetched and checked again, because it may not be the same one after the
            // update.
            if (TwBrowserRowModel* rows = GetRowModel()) rows->RowChangeDone(at);
        }
        (void)box.GoToRow(row);
        InvalidateRow(row);
        return taken;
    }

    // Outside the rows or on a group row: a new item.
    const TwNewEntryBrowser* entry = GetNewEntryBrowser();
    const TwClientDataView* view = GetClientDataView();
    // The new-entry row's class comes first and the view's is used when there is no such row. With
    // neither, no item can be built.
    TwObjectClass* cls = entry != nullptr ? entry->GetRowClass() : view != nullptr ? view->GetItemClass() : nullptr;
    if (cls == nullptr) return taken;
    TwValueHolder fresh;
    // The holder is filled with a default object of the class and item is reached through its
    // value, so fresh must live until InsertRow has run.
    fresh.CreateDefault(cls);
    TwObject* item = cls->ObjectFromValue(fresh.GetMutableValue());
    if (item == nullptr) return taken;
    // The offset is asked of cls instead of taken from participantsOffset_, which was worked out
    // for the view's class and need not fit the new-entry row's.
    if (TwValueList* list = ListAt(*item, GetParticipantsMemberOffset(cls))) (void)list->Assign(manager.Participants);
    if (TwValueList* list = GetItemLinks(*item)) (void)list->Assign(manager.Links);
    TwValueHolder title;
    InsertUString(title, manager.Title);
    item->SetPropertyValueByPath(UString(item_names::kTitle), title);
    // All properties of the class are named, so the default values are handed over along with the
    // dropped ones.
    TwPropertyNameList names;
    for (uint16_t handle = 0; handle < cls->GetPropertyCount(); ++handle) {
        names.Append()->PropertyName = cls->GetPropertyDescriptor(handle)->GetName();
    }
    // An exception from the server passes through here to the caller.
    InsertRow(*item, names);
    return taken;
}

// ---- pastes ----

void TwItemBrowser::Paste() {
    if ((GetFlags() & kFlagNewEntries) == 0) return;
    const std::shared_ptr<gui::DropData> data = gui::ReadClipboard();
    if (data == nullptr || TellIfOnlyRefused(data.get())) return;
    // A schedule item is preferred to calendar data. Once such an entry is found it decides the
    // paste: if a check below fails, nothing is inserted and the calendar data is not tried.
    if (const gui::DropEntry* entry = FindEntry(data.get(), scheduleItemFormat_)) {
        const TwKeyValueList keys(binding::Wide(entry->text));
        UString type;
        GetItemTypeName(type);
        // The item must come from this same container and be of this list's type; a task pasted
        // into a list of events does nothing.
        if (keys.GetValue(u"user") != GetContainerUid() || keys.GetValue(u"type") != type) return;
        const UString uid = keys.GetValue(u"uid");
        if (uid.IsEmpty()) return;
        const LocalDataViewRef& local = GetFrame().GetLocalDataView();
        if (!local.ref) return;
        // Source and target are the same container, as the check above made sure. The empty value
        // list means that no property is given a different value for the copy.
        EventWriter(*local.ref, GetContainerName(), GetContainerUid())
            .CopyWith(GetContainerName(), GetContainerUid(), uid, TwPropertyValueList());
        return;
    }
    (void)PasteVCalendar(*data);
}

void TwItemBrowser::OpenImportCursor(binding::Reference<objmodel::XCursor>& out, bool events) {
    const binding::Reference<binding::XPropertyAccessor> calendar = GetFrame().GetRoot()->GetCalendarDescriptor();
    // The cursor is left as it was, so the caller must test it before importing.
    if (!calendar) return;
    // Opened empty to take new rows, the configured filter kept.
    TwVCalendar::CreateItemCursor(out, *calendar, events, true, false);
}

namespace {

// A paste or drop that left something out says so, on a later turn; one
// that took everything stays quiet, its items showing in the list.
void TellSkipped(const TwVCalendar& calendar, bool events) {
    TwImportReport report(events ? "events" : "tasks");
    report.AddImportProblems(calendar);
    if (!report.HasSkipped()) return;
    report.SetStored(calendar.GetStoredCount());
    report.Post();
}

}  // namespace

// Returns true only when at least one item was written. A failed parse, a missing cursor and an
// import that stored nothing all give false.
bool TwItemBrowser::PasteVCalendar(const gui::DropData& data) {
    GetBrowseBox().ClearSelection();
    const gui::DropEntry* entry = FindEntry(&data, vCalendarFormat_);
    if (entry == nullptr) return false;
    TwVCalendar calendar;
    UString type;
    GetItemTypeName(type);
    const bool events = type == UString(u"event");
    // The parser takes a 32-bit length, so a longer text is turned away before the cast:
    // 4294967306 bytes would otherwise be passed as 10.
    if (entry->text.size() > UINT32_MAX || !calendar.ParseMemory(entry->text.data(), static_cast<uint32_t>(entry->text.size()))) {
        TellSkipped(calendar, events);
        return false;
    }
    auto* root = dynamic_cast<TwRootFrame*>(GetFrame().GetRoot());
    // The parsed calendar is prepared before its items are written. A root frame of another type
    // gives an empty URL.
    PrepareVCalendarImport(calendar, GetFrame().GetLocalDataView().object,
                           root != nullptr ? root->GetCalendarUrl() : UString());
    binding::Reference<objmodel::XCursor> cursor;
    OpenImportCursor(cursor, events);
    if (!cursor) return false;
    // The current row holds the last item written; every import gives it a
    // new Uid, so an unchanged Uid means nothing was imported.
    const UString before = CurrentUid(*cursor);
    if (events) {
        calendar.ImportEvents(cursor);
    } else {
        calendar.ImportTasks(cursor);
    }
    // Told before the result is judged, so an import that stored nothing still reports what it
    // skipped.
    TellSkipped(calendar, events);
    const UString uid = CurrentUid(*cursor);
    // With an empty Uid before the import, "A" afterwards means success, while a Uid that is still
    // empty means that no row was written.
    if (uid.IsEmpty() || uid == before) return false;
    // The row is not there yet, since rows arrive with the server's change records. The Uid is
    // therefore left with the browser for the cursor and with the model for revealing the row, to
    // be used on insertion.
    SetReselectKey(uid);
    if (TwBrowserRowModel* model = GetRowModel()) model->SetRevealUid(uid);
    return true;
}
