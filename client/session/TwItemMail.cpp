/*
 * Makes an e-mail message from a calendar item and builds the address of an item's form.
 * ComposeItemMail finds the out-box, reads the item through its own copy of the view, has the
 * message made in the out-box folder and hands its address to the registered component loader. A
 * step it cannot do without shows a message box and returns, so later steps can rely on the
 * earlier ones. MakeItemFormUrl stands apart from this and only gathers key-value pairs into an
 * address.
 */
#include "client/session/TwItemMail.h"

#include <string>
#include <vector>

#include "client/options/TwCalendarServerPath.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwKeyValueList.h"
#include "core/dataview/TwDataViewQuery.h"
#include "core/protocols/ComposeNotificationMessage.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/property_set.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"

namespace {

using binding::Reference;
using binding::UString;

constexpr char16_t kFormAddress[] = u".component:tw/formular";
constexpr char16_t kNewWindow[] = u"_blank";
constexpr char16_t kUtc[] = u"UTC";
constexpr uint16_t kEqual = 2;
constexpr uint16_t kRequestMethod = 1;

Reference<binding::XInterface> Create(const char16_t* service) {
    return binding::ServiceManager::Instance().CreateInstance(service);
}

void ShowNoOutBox() {
    gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageInfo,
                        binding::Narrow(TwResId(kNoOutBoxText).LoadUString()), kNoOutBoxText);
    (void)box.Execute();
}

// The other ends of a send the user asked for, told with their reason
// rather than ending silently.
void ShowCannotSend(const char* why) {
    gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageWarning,
                        std::string("The item cannot be sent as e-mail: ") + why, 0);
    (void)box.Execute();
}

// The case counts, and the part may stand anywhere in the text.
bool Contains(const UString& text, const char16_t* part) { return text.View().find(part) != std::u16string_view::npos; }

}  // namespace

void ComposeItemMail(LocalDataView& view, const UString& itemUid, const UString& path, const UString& calendarUid) {
    const Reference<mail::XMailSystem> system = mail::QueryMailSystem(Create(mail::kSystemService).get());
    if (!system) {
        ShowCannotSend("no mail system is set up.");
        return;
    }
    // The out-box is looked up before the server is asked for anything, so a user without one is
    // told at once. With several, the first is used.
    const std::vector<UString> outBoxes = system->getContentAddresses(UString(), mail::kOutBoxType);
    if (outBoxes.empty()) {
        ShowNoOutBox();
        return;
    }
    const Reference<mail::XAnchor> anchor = mail::QueryAnchor(Create(mail::kAnchorService).get());
    // The folder is asked for only after bind has succeeded; a missing anchor and a failed bind
    // both end as an empty folder, so one test covers them.
    const Reference<mail::XFolder> folder =
        anchor && anchor->bind(outBoxes.front()) ? anchor->getFolder() : Reference<mail::XFolder>();
    if (!folder) {
        ShowCannotSend("the out-box could not be opened.");
        return;
    }

    // A view of its own, so the caller's keeps its zone.
    const Reference<XRemoteScheduleDataView> utcView = view.clone();
    if (!utcView) {
        ShowCannotSend("the connection to the server is lost.");
        return;
    }
    // Has to be set before the query runs on this view, so that the item is read with its times in
    // UTC.
    utcView->setTimeZone(kUtc);
    TwDataViewQuery query(utcView, path, calendarUid);
    TwValueHolder uid;
    InsertUString(uid, itemUid);
    query.AddFilterTerm(item_names::kUid, uid, kEqual);
    query.Run();
    // Guards the At(0) below, which needs at least one result.
    if (query.Result().Count() == 0) {
        ShowCannotSend("the item was not found; it may have been deleted.");
        return;
    }

    // The base container: the last name of the path ("Events").
    const size_t dot = path.View().rfind(u'.');
    // A path "a.b.Events" gives "Events", and one without a dot is used whole.
    const UString container = dot == std::u16string_view::npos ? path : UString(path.View().substr(dot + 1));
    Reference<binding::XPropertyAccessor> message;
    CreateNotificationMessage(message, folder, query.Result().At(0)->Values, container, kRequestMethod, 1);
    if (!message) {
        ShowCannotSend("the message could not be made.");
        return;
    }

    const TwHookRegistry::ComponentLoader& loader = TwHookRegistry::Get().GetComponentLoader();
    const Reference<mail::XAnchor> messageAnchor = mail::QueryAnchor(message.get());
    if (loader && messageAnchor) loader(messageAnchor->getAddress(), kNewWindow, 0, {});
}

void MakeItemFormUrl(LocalDataView& view, UString& out, const UString& path, const UString& itemUid,
                     const UString& calendarUid, uint8_t withPage) {
    TwKeyValueList list(kFormAddress);
    TwCalendarServerPath server;
    // Without a server path the address simply carries no serveruid.
    if (view.GetServerPath(server)) list.SetValue(u"serveruid", server.Uid);
    list.SetValue(u"calendaruid", calendarUid);
    list.SetValue(u"uid", itemUid);
    if (withPage != 0) list.SetValue(u"page", u"1");
    // The type follows from the path: "Events" gives event_norecur and "RecurringEvents" gives
    // event. The test for events comes first, so a path with both words is never a task, and a
    // path with neither gets no type at all.
    if (Contains(path, u"Events")) {
        list.SetValue(u"type", Contains(path, u"Recurring") ? u"event" : u"event_norecur");
    } else if (Contains(path, u"Tasks")) {
        list.SetValue(u"type", u"task");
    }
    out = list.GetUrl();
}
