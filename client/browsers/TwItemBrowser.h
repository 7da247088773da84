// What the list browsers of schedule items add to a data browser: the item
// kind ("Event" or "Task") with its header names, the clipboard formats,
// new items (the new-item command and the new-entry row's defaults), the
// filter and style dialogs (hooks of the dialogs' layer; without one the
// command is disabled) and the item context menu. Items are not dropped
// here: drops are refused.
//
// The browser dispatcher's provider sits on the frame's shared chain from
// construction to destruction and is taken off by identity. GUI thread only.
#pragma once

#include <cstdint>

#include "client/browsers/TwDataBrowser.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyValue.h"

class TwNewEntryBrowser;

class TwItemBrowser : public TwDataBrowser {
public:
    static constexpr uint16_t kListMenu = 259;
    static constexpr uint16_t kHeaderMenu = 271;
    static constexpr const char16_t* kEditFilters = u".rox:tw/editfilters";
    static constexpr const char16_t* kEditViews = u".rox:tw/editviews";
    static constexpr const char16_t* kPaste = u".rox:Paste";
    static constexpr const char* kScheduleItemFormat = "ScheduleItem";
    static constexpr const char* kVCalendarFormat = "+//ISBN 1-887687-00-9::versit::PDI//vCalendar";

    TwItemBrowser(const gui::Window& parent, uint16_t flags, TwFrame& frame, const UString& containerName,
                  const UString& containerUid, TwBrowserConfig& config, const UString& kindName);
    ~TwItemBrowser() override;

    // What the creators pass: cell editing and the new-entry row where the
    // user may write the container (access mode 1), else cell editing only.
    static uint16_t GetCreationFlags(XRemoteScheduleDataView& view, const UString& containerName,
                                     const UString& containerUid);

    const UString& GetKindName() const { return kindName_; }
    uint32_t GetParticipantsOffset() const { return participantsOffset_; }
    uint32_t GetLinksOffset() const { return linksOffset_; }
    uint32_t GetScheduleItemFormat() const { return scheduleItemFormat_; }
    uint32_t GetVCalendarFormat() const { return vCalendarFormat_; }
    // The row above the list that takes new items; null without flag 0x0002.
    TwNewEntryBrowser* GetNewEntryBrowser() const;

    // The new-item command: the new-entry row edits the CreateField's cell.
    void StartNewItem();

    // ---- the data browser's operations ----
    void AddRequiredProperties(TwPropertyNameList& names) override;
    void RebuildColumns() override;
    void Reinitialise() override;
    void GetGroupRowText(UString& out, uint16_t row, uint16_t level) override;
    bool ShowContextMenu(const TwBrowserContextMenuRecord& record) override;
    TwCommandDispatcher* QueryColumnDispatch(const UString& url) override;
    void GetColumnCommandState(TwCommandState& state) override;
    void ExecuteColumnCommand(const UString& url) override;

    // 72 to 76.
    virtual void EditFilters() = 0;
    virtual void EditViews() = 0;
    virtual void FillNewItemDefaults(TwPropertyValueList& values) = 0;
    virtual void GetItemTypeName(UString& out) = 0;
    // The new-item command of the kind.
    virtual const char16_t* GetNewItemCommand() const = 0;

protected:
    // Runs the filter (filter true) or style dialog hook of the kind.
    void RunOptionsDialog(bool filter);
    bool IsNewEntryFocused() const override;
    bool IsNewItemCommand(const UString& url) const;

private:
    uint32_t participantsOffset_ = 0;
    uint32_t linksOffset_ = 0;
    UString kindName_;
    uint32_t scheduleItemFormat_ = 0;
    uint32_t vCalendarFormat_ = 0;
};
