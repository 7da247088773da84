/*
 * Stands for one user's calendar in the explorer and turns commands and renames into changes on
 * its server. SetOwnURL has to succeed first, because it finds the server entry and the calendar
 * uid the commands work with. They reach the entry through GetServer, which forgets it once the
 * configuration no longer holds it; deleting, renaming and the property dialog also need the
 * server's data view from ServerView. If the entry or a needed view is missing, the command ends
 * without a message.
 */
#include "client/explorer/TwUserExplorerComponent.h"

#include <array>
#include <memory>

#include "client/explorer/TwFolderExplorerComponent.h"
#include "client/explorer/TwUserDialogs.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/TwResourceRecords.h"
#include "client/session/TwServerConnection.h"
#include "core/items/TwClientResource.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"
#include "platform/osl/mutex.h"

namespace {

using binding::UString;

constexpr std::array<const char16_t*, 5> kCommands{u"open", u"showPropertyDialog", u"delete", u"NewTask",
                                                   u"NewEvent"};
constexpr const auto& kResources = item_names::kResourcesContainer;

TwOptions& Configuration() { return TwClientSession::Get().GetOptions(); }

// Compares addresses and never looks into entry, since it may point to an entry that has already
// been removed from the list.
bool HoldsEntry(const TwCalendarServerPathList& list, const TwCalendarServerPath* entry) {
    if (entry == nullptr) return false;
    for (uint16_t i = list.Count(); i > 0; --i) {
        if (list.At(static_cast<uint16_t>(i - 1)) == entry) return true;
    }
    return false;
}

// Without a connection the result is an empty reference, so callers test its object for null
// before using it. retry is handed on to GetDataView unchanged.
LocalDataViewRef ServerView(const TwCalendarServerPath& path, bool retry) {
    const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(path);
    return connection ? connection->GetDataView(retry) : LocalDataViewRef();
}

void SendOne(LocalDataView& view, TwPropertySetUpdateList& changes) {
    view.updateContainer(UString(kResources), UString(), changes);
}

}  // namespace

TwUserExplorerComponent::TwUserExplorerComponent() {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwExplorerContentProperties& content = Content();
    content.IsFolder = 1;
    content.Rename = item_names::kTitle;
    content.TargetFrames = u";_top;_blank";
}

const binding::ClassRecord* TwUserExplorerComponent::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        UString(u"TwUserExplorerComponent"), TwExplorerNode::StaticClassRecord(), {}, [] {
            return binding::Reference<binding::XInterface>(
                static_cast<desktop::XExplorerCommands*>(new TwUserExplorerComponent()));
        }});
    return record.get();
}

bool TwUserExplorerComponent::SetOwnURL(const UString& url) {
    TwExplorerNode::SetOwnURL(url);
    const TwKeyValueList list(url);
    // server_ points into the configuration's own list and is no copy. When the uid is not found
    // the method returns before the calendar uid, title and content type are set.
    server_ = Configuration().FindCalendarServer(list.GetValue(UString(u"serveruid")));
    if (server_ == nullptr) return false;
    calendarUid_ = list.GetValue(UString(u"calendaruid"));
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwExplorerContentProperties& content = Content();
    // A user without a name is known by the login.
    content.Title = list.GetValue(UString(u"title"));
    // The search gives npos for an empty title as well as for one made only of blanks and tabs, so
    // both fall back to the login.
    if (content.Title.View().find_first_not_of(u" \t") == std::u16string_view::npos) {
        content.Title = list.GetValue(UString(u"login"));
    }
    content.ContentType.Type = u"application/x-schedule-user";
    content.ViewDescription = u"QuorvelIcon;116";
    return true;
}

TwCalendarServerPath* TwUserExplorerComponent::GetServer() {
    // The list can change between two commands, so the pointer is checked again on each call. Once
    // the entry is found missing, server_ stays null until SetOwnURL finds a server again.
    if (!HoldsEntry(Configuration().CalendarServers, server_)) server_ = nullptr;
    return server_;
}

std::span<const char16_t* const> TwUserExplorerComponent::CommandNames() const { return kCommands; }

bool TwUserExplorerComponent::RunCommand(const UString& command, const binding::Any&,
                                         const desktop::ExplorerCommandEvent&,
                                         const binding::Reference<desktop::XExplorerCommandEnvironment>&) {
    if (command == UString(u"delete")) {
        Delete();
    } else if (command == UString(u"NewEvent") || command == UString(u"NewTask")) {
        TwCalendarServerPath* server = GetServer();
        if (server == nullptr) return true;
        // The uid is copied out of the entry, so making the folder does not depend on the entry
        // staying in the list.
        const UString serverUid = server->Uid;
        if (command == UString(u"NewEvent")) {
            NewEventFolder(serverUid, calendarUid_);
        } else {
            NewTaskFolder(serverUid, calendarUid_);
        }
    } else if (command == UString(u"showPropertyDialog")) {
        ShowPropertyDialog();
    }
    return true;
}

// Sends the removal only after three steps have succeeded: the server is still configured, its
// view is there, and the user's record could be read by uid. The record is needed for its
// administrator flag.
void TwUserExplorerComponent::Delete() {
    TwCalendarServerPath* server = GetServer();
    if (server == nullptr) return;
    const LocalDataViewRef view = ServerView(*server, true);
    if (view.object == nullptr) return;
    TwClientResource record;
    if (!GetResourceByUid(*view.object, calendarUid_, record)) return;
    // The count is made only when the user is an administrator. With two of them it gives 2 and
    // the removal goes on; with one the message appears and nothing is sent.
    if (record.IsAdministrator != 0 && CountAdministrators(*view.object) == 1) {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageInfo,
                              binding::Narrow(TwResId(kOnlyAdministratorText).LoadUString()), kOnlyAdministratorText)
            .Execute();
        return;
    }
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* remove = changes.Append();
    remove->Type = TwPropertySetUpdate::kRemove;
    remove->Uid = calendarUid_;
    SendOne(*view.object, changes);
}

void TwUserExplorerComponent::ShowPropertyDialog() {
    // The function is copied, so resetting or replacing the installed dialogs while this one runs
    // does not destroy the function being executed.
    const TwUserDialogs::ExistingUser dialog = TwUserDialogs::Get().existingUser;
    TwCalendarServerPath* server = GetServer();
    if (!dialog || server == nullptr) return;
    // The view is fetched only to see that there is one; without it the dialog is not opened.
    if (ServerView(*server, false).object == nullptr) return;
    // The dialog works on a copy because the entry may leave the configuration while it is open.
    // For the same reason GetServer is asked again afterwards, and the earlier pointer is not
    // reused.
    TwCalendarServerPath path;
    path.AssignMembers(*server);
    const binding::Reference<binding::XPropertyAccessor> node(static_cast<binding::XPropertyAccessor*>(this));
    // With any other result the copy is dropped, and with it whatever the dialog changed in its
    // calendars.
    if (dialog(path, calendarUid_, node) != 1) return;
    // The dialog's "!ShowAlarms" choice, into the entry if it is still there.
    if (TwCalendarServerPath* live = GetServer()) live->Calendars = path.Calendars;
    TwClientSession& session = TwClientSession::Get();
    (void)session.SaveOptionsOrTell();
    // Runs after the calendar list has been written back, so the connections are updated from the
    // new choice.
    session.UpdateServerConnections();
}

void TwUserExplorerComponent::FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) {
    entries.push_back(MenuEntry(kNewTaskText, u"NewTask"));
    entries.push_back(MenuEntry(kNewEventText, u"NewEvent"));
    entries.push_back(MenuSeparator());
}

// The update carries the single property "Name", so the user's other values are not part of the
// request.
void TwUserExplorerComponent::OnTitleChange(const UString& title) {
    TwCalendarServerPath* server = GetServer();
    if (server == nullptr) return;
    const LocalDataViewRef view = ServerView(*server, true);
    if (view.object == nullptr) return;
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Type = TwPropertySetUpdate::kUpdate;
    change->Uid = calendarUid_;
    TwValueHolder name;
    InsertUString(name, title);
    AppendPropertyValue(change->Values, UString(u"Name"), name);
    SendOne(*view.object, changes);
}
