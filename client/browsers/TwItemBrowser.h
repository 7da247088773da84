// What the list browsers of schedule items add to a data browser: the item
// kind ("Event" or "Task") with its header names, the clipboard formats,
// new items (the new-item command and the new-entry row's defaults), the
// filter and style dialogs (hooks of the dialogs' layer; without one the
// command is disabled), the item context menu, and items, participants,
// links and text taken by drops and pastes.
//
// Dropped and pasted data is untrusted: a schedule item is taken only from
// the browser's own calendar and of its own kind, every query and write
// goes through the frame's data view, and vCalendar text through the
// exchange parser with its limits.
//
// The browser dispatcher's provider sits on the frame's shared chain from
// construction to destruction and is taken off by identity. GUI thread only.
#pragma once

#include <cstdint>

#include "client/browsers/TwDataBrowser.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/reference.h"

class TwNewEntryBrowser;
struct TwScheduleItemDropManager;
namespace gui {
class DropEvent;
struct DropData;
}
namespace objmodel {
class XCursor;
}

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
    // Whether the item class has the "Links" a drop on an item fills.
    bool HasLinks() const { return hasLinks_; }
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

    // ---- drops and pastes ----
    bool QueryDrop(gui::DropEvent& event) override;
    bool ExecuteDrop(gui::DropEvent& event) override;
    // The clipboard's schedule item (a copy made by the server) or vCalendar
    // text; only where the user may write the container.
    void Paste();
    // Imports the vCalendar text of data into the calendar of the root
    // frame; the cursor lands on the last item imported. False when nothing
    // was imported.
    bool PasteVCalendar(const gui::DropData& data);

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

    // Leaves the open-ended import cursor to a test; the frame's calendar
    // otherwise.
    virtual void OpenImportCursor(binding::Reference<objmodel::XCursor>& out, bool events);

private:
    // The cells "Links" and "Participants" of the item row may both be edited.
    bool IsDropOnItemAllowed(uint16_t row) const;
    void LoadItemLists(TwScheduleItemDropManager& manager, uint16_t row);

    uint32_t participantsOffset_ = 0;
    bool hasLinks_ = false;
    UString kindName_;
    uint32_t scheduleItemFormat_ = 0;
    uint32_t vCalendarFormat_ = 0;
};
