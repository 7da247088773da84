// One event or task as the client offers it to the clipboard or a drag: its
// own "ScheduleItem" format (a component URL that opens the item form),
// vCalendar text of the item, and bookmarks of the item form. Shared by
// reference; its members never change after construction.
//
// vCalendar text is written through a calendar service of the scripting
// layer, made by the hook registry's service maker over a clone of the
// item's data view: without a maker that format gives nothing. The clone is
// logged in as the view's user, so the server's rights decide what is read.
//
// GUI thread only: the shared format list is not locked.
#pragma once

#include <optional>
#include <vector>

#include "client/session/EventWriter.h"
#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"
#include "platform/gui/drop_data.h"

class TwScheduleItemDataObject final : public gui::DataObject {
public:
    static constexpr char16_t kItemFormComponent[] = u".component:tw/formular";

    // With times, the item carries the event's times, so a drop places it
    // without asking the server for them.
    TwScheduleItemDataObject(LocalDataViewRef dataView, binding::UString title, binding::UString container,
                             binding::UString calendarUid, binding::UString itemUid,
                             std::optional<EventWriter::Times> times = std::nullopt);

    // The one list shared by every data object: schedule item, vCalendar,
    // then the bookmark formats from the last to the first.
    const std::vector<uint32_t>& GetFormats() override;
    // False for a format not offered, a vCalendar request without container
    // or service maker, and an item that wrote no text.
    bool GetData(gui::DataRequest& request) override;

private:
    bool WriteVCalendar(const binding::UString& uid, const binding::UString& container, std::string& out) const;

    const LocalDataViewRef dataView_;
    const binding::UString title_;
    const binding::UString container_;
    const binding::UString calendarUid_;
    const binding::UString itemUid_;
    const std::optional<EventWriter::Times> times_;
};
