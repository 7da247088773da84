/*
 * Supplies one schedule item as clipboard or drag data in three kinds of format: a bookmark, the
 * program's own item URL and vCalendar text. GetFormats announces them and GetData produces the
 * one requested, trying bookmarks first, then building the key-value list that serves the other
 * two. WriteVCalendar reads the item again through a cloned data view, so the text reflects the
 * stored item at the time of the request.
 */
#include "client/session/TwScheduleItemDataObject.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/session/PrepareVCalendarImport.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwItemMail.h"
#include "client/session/TwKeyValueList.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwValueHolder.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exception_text.h"
#include "platform/binding/exceptions.h"
#include "platform/objmodel/cursor.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

namespace {

// The vCalendar writer's mode for clipboard and drag data: one envelope,
// tasks written.
constexpr uint8_t kClipboardMode = 1;
constexpr uint16_t kOperatorEqual = 2;
constexpr char16_t kEventsComponent[] = u"Events";

}  // namespace

TwScheduleItemDataObject::TwScheduleItemDataObject(LocalDataViewRef dataView, UString title, UString container,
                                                   UString calendarUid, UString itemUid,
                                                   std::optional<EventWriter::Times> times)
    : dataView_(std::move(dataView)), title_(std::move(title)), container_(std::move(container)),
      calendarUid_(std::move(calendarUid)), itemUid_(std::move(itemUid)), times_(std::move(times)) {}

// Filled at the first call and then shared by all objects. The item format comes first, vCalendar
// second, then the bookmark formats in reverse: if GetBookmarkFormats returns a, b, they are
// listed as b, a.
const std::vector<uint32_t>& TwScheduleItemDataObject::GetFormats() {
    static std::vector<uint32_t> formats;
    if (!formats.empty()) return formats;
    formats.push_back(gui::RegisterFormat(gui::kScheduleItemFormat));
    formats.push_back(gui::RegisterFormat(gui::kVCalendarFormat));
    const std::vector<uint32_t> bookmarks = gui::GetBookmarkFormats();
    formats.insert(formats.end(), bookmarks.rbegin(), bookmarks.rend());
    return formats;
}

bool TwScheduleItemDataObject::GetData(gui::DataRequest& request) {
    const std::vector<uint32_t> bookmarks = gui::GetBookmarkFormats();
    for (auto it = bookmarks.rbegin(); it != bookmarks.rend(); ++it) {
        if (*it != request.format) continue;
        UString url;
        // Without a data view the bookmark is still delivered, with its title and an empty
        // address.
        if (dataView_.object != nullptr) {
            MakeItemFormUrl(*dataView_.object, url, container_, itemUid_, calendarUid_, 1);
        }
        request.bookmark = gui::Bookmark{binding::Narrow(url), binding::Narrow(title_)};
        request.bytes = binding::Narrow(url);
        return true;
    }

    TwKeyValueList list{UString(kItemFormComponent)};
    list.SetValue(u"type", GetContainerItemType(container_));
    // Left out when empty, so the URL carries a "user" entry only for a known calendar.
    if (!calendarUid_.IsEmpty()) list.SetValue(u"user", calendarUid_);
    list.SetValue(u"page", u"1");
    list.SetValue(u"uid", itemUid_);
    list.SetValue(u"container", container_);
    // Times given at construction go into the item URL; the vCalendar branch takes just uid and
    // container from the list.
    if (times_) EventWriter::TimesToItem(list, *times_);

    if (request.format == gui::RegisterFormat(gui::kScheduleItemFormat)) {
        request.bytes = binding::Narrow(list.GetUrl());
        return true;
    }
    if (request.format == gui::RegisterFormat(gui::kVCalendarFormat)) {
        return WriteVCalendar(list.GetValue(u"uid"), list.GetValue(u"container"), request.bytes);
    }
    return false;
}

// out is written only on success, so a false answer leaves the caller's bytes alone. An empty
// container is refused at the start, since the path decides what is exported.
bool TwScheduleItemDataObject::WriteVCalendar(const UString& uid, const UString& container, std::string& out) const {
    if (container.IsEmpty() || dataView_.object == nullptr) return false;
    LocalDataViewRef clone;
    CloneLocalDataView(*dataView_.object, clone);
    // The service the cursor reads through is made on the clone, not on the view this object
    // holds; without a service there is nothing to read from and the format is not delivered.
    const binding::Reference<binding::XInterface> service = TwHookRegistry::Get().MakeService(
        binding::Reference<XRemoteScheduleDataView>(clone.ref.get()));
    if (!service) return false;

    TwPropertyQueryList filter;
    TwPropertyQuery* term = filter.Append();
    term->PropertyName = item_names::kUid;
    term->Operator = kOperatorEqual;
    InsertUString(term->Value, uid);
    // The last "."-separated component decides the kind.
    const std::u16string_view path = container.View();
    const size_t dot = path.rfind(u'.');
    // "Team.Events" gives "Events" and selects events; "Team.Tasks" selects tasks, as does any
    // other ending. A path without a dot is compared whole, so plain "Events" counts too. The
    // match is exact, so "Team.MyEvents" is not an events container.
    const bool events = path.substr(dot == std::u16string_view::npos ? 0 : dot + 1) == kEventsComponent;

    binding::Reference<objmodel::XCursor> cursor;
    TwVCalendar::CreateContainerCursor(cursor, service.get(), container, calendarUid_, events, filter);
    TwVCalendar writer(kClipboardMode);
    // Its zone is described beside a series, for a calendar without it.
    try {
        // Runs before the export so that the writer has the zone when it writes the items. A
        // failure is only reported, and the export goes on without the description.
        PrepareVCalendarImport(writer, dataView_.object, UString());
    } catch (const binding::Exception& e) {
        // The text then names the zone only, which a drop on a calendar of
        // the same server needs no more than.
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwScheduleItemDataObject",
                        "the dragged item's zone is not described: " + binding::ReasonText(e));
    }
    // Has to follow the same flag the cursor was created with, as that flag decided which kind of
    // item it returns.
    if (events) {
        writer.ExportEvents(cursor);
    } else {
        writer.ExportTasks(cursor);
    }
    std::optional<std::string> text = writer.WriteToMemory();
    // An empty text counts as failure, so the receiver is never handed a vCalendar format with no
    // content.
    if (!text || text->empty()) return false;
    out = std::move(*text);
    return true;
}
