#include "client/browsers/TwItemBrowser.h"

#include <memory>

#include "client/browsers/TwBrowserHeaderBar.h"
#include "client/browsers/TwNewEntryBrowser.h"
#include "client/frame/TwCommandItemBinding.h"
#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/frame/TwTemplateMenus.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwResId.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/menu.h"

using binding::UString;

namespace {

constexpr const char16_t* kRequired[] = {u"Title", u"Links", u"Participants", u"Categories"};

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
    scheduleItemFormat_ = gui::RegisterFormat(kScheduleItemFormat);
    vCalendarFormat_ = gui::RegisterFormat(kVCalendarFormat);
    SetHeaderNames(TwPropertyValueTexts::GetItemKindNameTable(kindName_));
    frame.GetSharedDispatchChain().Push(GetBrowserDispatchProvider());
}

TwItemBrowser::~TwItemBrowser() { GetFrame().GetSharedDispatchChain().Remove(GetBrowserDispatchProvider()); }

uint16_t TwItemBrowser::GetCreationFlags(XRemoteScheduleDataView& view, const UString& containerName,
                                         const UString& containerUid) {
    return view.getAccessMode(containerName, containerUid) == 1 ? kFlagCellEditing | kFlagNewEntries : kFlagCellEditing;
}

TwNewEntryBrowser* TwItemBrowser::GetNewEntryBrowser() const {
    const TwBrowserHeaderBar* bar = GetHeaderBar();
    return bar != nullptr ? bar->GetNewEntryBrowser() : nullptr;
}

void TwItemBrowser::AddRequiredProperties(TwPropertyNameList& names) {
    for (const char16_t* name : kRequired) AddName(names, UString(name));
}

void TwItemBrowser::RebuildColumns() {
    TwDataBrowser::RebuildColumns();
    const TwClientDataView* view = GetClientDataView();
    const TwObjectClass* cls = view != nullptr ? view->GetItemClass() : nullptr;
    participantsOffset_ = cls != nullptr ? GetParticipantsMemberOffset(cls) : 0;
    linksOffset_ = cls != nullptr ? GetLinksMemberOffset(cls) : 0;
}

void TwItemBrowser::Reinitialise() {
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
        state.Enabled = static_cast<bool>(hooks.GetFilterDialog());
    } else if (IsCommand(state.URL, UString(kEditViews))) {
        state.Enabled = static_cast<bool>(hooks.GetStyleDialog());
    } else if (IsCommand(state.URL, UString(kPaste))) {
        // Pasting items comes with the clipboard's item formats.
        state.Enabled = false;
    } else {
        TwDataBrowser::GetColumnCommandState(state);
    }
}

void TwItemBrowser::ExecuteColumnCommand(const UString& url) {
    if (IsNewItemCommand(url)) {
        if ((GetFlags() & kFlagNewEntries) != 0) StartNewItem();
    } else if (IsCommand(url, UString(kEditFilters))) {
        EditFilters();
    } else if (IsCommand(url, UString(kEditViews))) {
        EditViews();
    } else if (IsCommand(url, UString(kPaste))) {
        // Refused until items can be pasted.
    } else {
        TwDataBrowser::ExecuteColumnCommand(url);
    }
}

void TwItemBrowser::RunOptionsDialog(bool filter) {
    const TwHookRegistry& hooks = TwHookRegistry::Get();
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
    for (uint16_t i = columns.Count(); i > 0; --i) {
        if (columns.At(static_cast<uint16_t>(i - 1))->Field != GetConfiguration()->CreateField) continue;
        entry->EditColumn(i);
        return;
    }
}

// ---- the context menu ----

bool TwItemBrowser::ShowContextMenu(const TwBrowserContextMenuRecord& record) {
    if (TwDataBrowser::ShowContextMenu(record) || record.onCell) return true;
    TwFrame* root = GetFrame().GetRoot();
    TwCommandMenu menu(&root->GetWindowProvider(), TwResId(record.onHeader ? kHeaderMenu : kListMenu));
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
