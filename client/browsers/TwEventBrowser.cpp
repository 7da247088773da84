/*
 * Fits the item browser to events: it adds the start and end dates to what the view loads,
 * prepares the values of a new event and answers the new-event command. It also serves as a view
 * of the event component. Uids of selected rows go out through SaveSelection and GetSelectedItems,
 * and after a reload the component's list comes back in through ReloadEnded, which turns its ids
 * into row selections. Start dates are read from the view's items by uid, so they need a view
 * whose class has that property.
 */
#include "client/browsers/TwEventBrowser.h"

#include "client/frame/CDateList.h"
#include "client/frame/TwFrame.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/TwClientDataView.h"
#include "core/dataview/OccurrenceId.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/event.h"
#include "platform/gui/image.h"
#include "platform/tools/date_time.h"
#include "platform/tools/resource_manager.h"
#include "client/browsers/TwBrowserHeaderBar.h"

using binding::UString;

namespace {

constexpr const auto& kStartDate = item_names::kStartDate;
constexpr const auto& kEndDate = item_names::kEndDate;
constexpr char16_t kCategories[] = u"Categories";

}  // namespace

TwEventBrowser::TwEventBrowser(const gui::Window& parent, uint16_t flags, TwFrame& frame, const UString& containerName,
                               const UString& containerUid, TwBrowserConfig& config)
    : TwItemBrowser(parent, flags, frame, containerName, containerUid, config, UString(u"Event")),
      TwEventViewInterface(&frame) {
    SetItemPath("/event");
    if (TwBrowserHeaderBar* bar = GetHeaderBar()) bar->SetNewEntryText(TwResId(kNewEntryText).LoadUString());
    SetItemTypeName(UString(u"event"));
}

// The edit is committed here because in a base destructor virtual calls would no longer reach this
// class's overrides.
TwEventBrowser::~TwEventBrowser() {
    (void)RunInputHandler([this] {
        CommitCellEdit();
        return true;
    });
}

void TwEventBrowser::AddRequiredProperties(TwPropertyNameList& names) {
    TwItemBrowser::AddRequiredProperties(names);
    for (const char16_t* name : {kStartDate, kEndDate}) {
        // The list may already hold the name, for example from the base class, so it is searched
        // first and no name is asked for twice.
        bool found = false;
        for (uint16_t i = 0; i < names.Count() && !found; ++i) found = names.At(i)->PropertyName == UString(name);
        if (!found) names.Append()->PropertyName = UString(name);
    }
}

void TwEventBrowser::FillNewItemDefaults(TwPropertyValueList& values) {
    // The day is read once, so start and end fall on the same date even when midnight passes in
    // between.
    const tools::Date today = tools::Date::Today();
    TwValueHolder start;
    InsertDateTime(start, tools::DateTime(today, tools::Time(8, 0, 0)));
    AppendPropertyValue(values, UString(kStartDate), start);
    TwValueHolder end;
    InsertDateTime(end, tools::DateTime(today, tools::Time(9, 0, 0)));
    AppendPropertyValue(values, UString(kEndDate), end);
    const auto* filter =
        dynamic_cast<TwFilterOptions*>(GetFrame().FindOptions(UString(u"EventFilterOptions"), TwFrame::OptionSlot::kHolder));
    // Without filter options of the expected type, or with no categories in them, the new event
    // gets its two dates only.
    if (filter != nullptr && !filter->Categories.IsEmpty()) {
        TwValueHolder categories;
        categories.SetValue(&filter->Categories, GetSplitUStringType());
        AppendPropertyValue(values, UString(kCategories), categories);
    }
}

TwCommandDispatcher* TwEventBrowser::QueryBrowserDispatch(const UString& url) {
    // Other commands get null here; the base class is not asked.
    return IsCommand(url, UString(kNewEvent)) ? GetColumnDispatcher() : nullptr;
}

gui::Window TwEventBrowser::CreateCustomCellWindow(const TwBrowserColumnConfig& column) {
    gui::Window window = TwItemBrowser::CreateCustomCellWindow(column);
    if (const tools::ResourceManager* resources = GetResourceManager()) {
        window.SetImage(gui::Image::FromResource(*resources, kEventImage));
    }
    return window;
}

// ---- the view ----

void TwEventBrowser::SaveSelection(std::vector<UString>& uids) { TwDataBrowser::GetSelectedItems(uids); }

void TwEventBrowser::GetSelectedItems(std::vector<UString>& uids, UString& path) {
    TwDataBrowser::GetSelectedItems(uids);
    const TwClientDataView* view = GetClientDataView();
    // Without a view there is no path to ask for, so the container's name stands in.
    path = view != nullptr ? view->GetContainerPath() : GetContainerName();
}

void TwEventBrowser::CollectStartDates(std::vector<tools::Date>& out) {
    out.clear();
    const TwClientDataView* view = GetClientDataView();
    const TwObjectClass* cls = view != nullptr ? view->GetItemClass() : nullptr;
    // The handle is looked up once on the class and then serves for each item in the loop.
    const uint16_t handle = cls != nullptr ? cls->FindProperty(UString(kStartDate)) : kTwNoProperty;
    if (handle == kTwNoProperty) return;
    std::vector<UString> keys;
    TwDataBrowser::GetSelectedItems(keys);
    // Runs from the back: selected keys a, b, c give the dates of c, b, a. An item that is not in
    // the view, or whose value is no date and time, is left out, so the result can be shorter than
    // the selection. Equal dates are kept.
    for (size_t i = keys.size(); i > 0; --i) {
        const TwObject* item = FindViewItemByUid(keys[i - 1]);
        TwValueHolder value;
        tools::DateTime start;
        if (item != nullptr && item->GetPropertyValue(handle, value) && ExtractDateTime(value, start)) {
            out.push_back(start.GetDate());
        }
    }
}

void TwEventBrowser::GetShownDates(CDateList& dates) {
    std::vector<tools::Date> starts;
    CollectStartDates(starts);
    for (const tools::Date& date : starts) {
        // A list at its cap keeps the dates it has.
        if (!dates.InsertSorted(date)) break;
    }
}

bool TwEventBrowser::DataEvent(const gui::Event& event) {
    // Only a wheel command in view-step mode is consumed here; other events keep the base class's
    // handling.
    if (event.kind == gui::EventKind::kCommand && event.command.code == gui::kCommandWheel &&
        event.command.mode == gui::kWheelViewStep) {
        StepViewMode(event);
        return true;
    }
    return TwItemBrowser::DataEvent(event);
}

void TwEventBrowser::ReloadEnded() {
    const std::vector<UString>* selection = GetSelection();
    // Without an owner there is no selection to take over, and the box keeps its own.
    if (selection == nullptr) return;
    GetBrowseBox().ClearSelection();
    // Works on a copy, so the loop stays valid if selecting a row changes the component's list.
    const std::vector<UString> ids = *selection;
    // From the back, so the first id is selected last: for a, b, c the cursor ends on a, provided
    // its row is found.
    for (size_t i = ids.size(); i > 0; --i) {
        UString uid;
        (void)ParseOccurrenceId(ids[i - 1], uid);
        SelectRowByKey(uid, true);
    }
}
