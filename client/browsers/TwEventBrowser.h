// The list of the events of one calendar: an item browser of kind "Event"
// and one of the views of the event-view component, whose selection it
// takes over after each reload. Its column commands carry "/event".
#pragma once

#include "client/browsers/TwEventViewInterface.h"
#include "client/browsers/TwItemBrowser.h"
#include "platform/tools/date_time.h"

class TwEventBrowser : public TwItemBrowser, public TwEventViewInterface {
public:
    static constexpr const char16_t* kNewEvent = u".rox:tw/TwV_NewEvent";
    static constexpr uint16_t kNewEntryText = 532;
    static constexpr uint16_t kEventImage = 268;

    TwEventBrowser(const gui::Window& parent, uint16_t flags, TwFrame& frame, const UString& containerName,
                   const UString& containerUid, TwBrowserConfig& config);
    // A running cell edit is stored first.
    ~TwEventBrowser() override;

    // ---- the item browser's operations ----
    void AddRequiredProperties(TwPropertyNameList& names) override;
    void EditFilters() override { RunOptionsDialog(true); }
    void EditViews() override { RunOptionsDialog(false); }
    // Today 08:00 to 09:00, and the running filter's categories.
    void FillNewItemDefaults(TwPropertyValueList& values) override;
    void GetItemTypeName(UString& out) override { out = UString(u"event"); }
    const char16_t* GetNewItemCommand() const override { return kNewEvent; }
    TwCommandDispatcher* QueryBrowserDispatch(const UString& url) override;
    gui::Window CreateCustomCellWindow(const TwBrowserColumnConfig& column) override;

    // ---- the view's operations ----
    void SaveSelection(std::vector<UString>& uids) override;
    // The start dates of the selected items, sorted.
    void GetShownDates(CDateList& dates) override;
    // The start dates of the selected items, last selected first; none
    // when the items have no start date.
    void CollectStartDates(std::vector<tools::Date>& out);
    // The selected uids and the container path.
    void GetSelectedItems(std::vector<UString>& uids, UString& path) override;
    using TwDataBrowser::GetSelectedItems;

protected:
    // A zooming wheel steps the component's view mode.
    bool DataEvent(const gui::Event& event) override;
    // The component's selection gets the cursor.
    void ReloadEnded() override;
};
