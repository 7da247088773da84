/*
 * Runs one server's explorer node: commands come in through RunCommand, and users go out as child
 * announcements. SetOwnURL has to run first, because it turns the uid in the URL into the
 * configuration entry that the commands work on. Open stores the environment and the event, then
 * starts a view with this node as its listener. DataViewChanged turns that view's row notices into
 * child texts, and its load notice into the delayed CommandFinished. Entries can vanish between
 * calls or while a dialog runs, so the entry is looked up again before each such use.
 */
#include "client/explorer/TwServerExplorerComponent.h"

#include <array>
#include <memory>
#include <utility>

#include "client/explorer/InsertNewUser.h"
#include "client/explorer/ReadUserTemplate.h"
#include "client/explorer/TwServerOptionsDialog.h"
#include "client/explorer/TwServerPropertyDialog.h"
#include "client/explorer/TwUserDialogs.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/TwResourceRecords.h"
#include "client/session/TwServerConnection.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/gui/window.h"
#include "platform/osl/mutex.h"
#include "platform/tools/ref.h"

namespace {

using binding::UString;

// "delete" has to stay last: CommandNames hides it by handing out only the first four names. A new
// command goes before it, and both counts there change with it.
constexpr std::array<const char16_t*, 5> kCommands{u"open", u"showPropertyDialog", u"AdminServer", u"prepareMenu",
                                                   u"delete"};
constexpr const auto& kResources = item_names::kResourcesContainer;
constexpr uint16_t kEqual = 2;

TwOptions& Configuration() { return TwClientSession::Get().GetOptions(); }

// The position of entry in the list, searched from the last entry; -1 when
// the list no longer holds it.
int FindEntry(const TwCalendarServerPathList& list, const TwCalendarServerPath* entry) {
    if (entry == nullptr) return -1;
    // Counting from Count() down to 1 and reading at i - 1 keeps the unsigned index from wrapping
    // below zero. An empty list skips the loop.
    for (uint16_t i = list.Count(); i > 0; --i) {
        // Only addresses are compared and entry is never dereferenced, so a pointer to a record
        // already removed may be passed in.
        if (list.At(static_cast<uint16_t>(i - 1)) == entry) return i - 1;
    }
    return -1;
}

// The server's data view through the session's connection for path.
LocalDataViewRef ServerView(const TwCalendarServerPath& path, bool retry) {
    // The local shared pointer keeps the connection alive during the GetDataView call. Without a
    // connection the result is empty, so callers test its object before use.
    const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(path);
    return connection ? connection->GetDataView(retry) : LocalDataViewRef();
}

// Sets key only when the property's value can be extracted as a string; otherwise the list gets no
// pair for it, not even an empty one.
void AddIfText(TwKeyValueList& list, const char16_t* key, TwObject& row, const char16_t* property) {
    TwValueHolder value;
    row.GetPropertyValueByPath(UString(property), value);
    UString text;
    if (ExtractUString(value, text)) list.SetValue(UString(key), text);
}

// The server's configured name; without one its address (the URL less its
// scheme), or the local calendar's name. The default entry keeps the local
// calendar's name when a server URL points it elsewhere: that name would
// then say the wrong place, so its address stands in.
UString ShownName(const TwCalendarServerPath& server) {
    const UString local = TwResId(TwClientSession::kLocalServerName).LoadUString();
    // A name of nothing but spaces and tabs counts as no name.
    const bool named = server.Name.View().find_first_not_of(u" \t") != std::u16string_view::npos;
    const bool misleading = server.Name == local && !server.ServerURL.IsEmpty();
    if (named && !misleading) return server.Name;
    if (server.ServerURL.IsEmpty()) return local;
    std::u16string_view address = server.ServerURL.View();
    if (const size_t scheme = address.find(u"://"); scheme != std::u16string_view::npos) address.remove_prefix(scheme + 3);
    while (!address.empty() && address.back() == u'/') address.remove_suffix(1);
    return UString(std::u16string(address));
}

}  // namespace

TwServerExplorerComponent::TwServerExplorerComponent() {
    // Content() is filled under the application's global lock, here as in SetOwnURL;
    // DataViewChanged takes the same lock to read it.
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwExplorerContentProperties& content = Content();
    content.IsFolder = 1;
    content.HasFolder = 1;
    content.Rename = item_names::kTitle;
    content.TargetFrames = u";_document;_blank";
}

// The view was given this node as its listener, so it is closed before the node's memory goes.
TwServerExplorerComponent::~TwServerExplorerComponent() {
    CloseUsersView();
}

const binding::ClassRecord* TwServerExplorerComponent::GetStaticClassInfo() {
    // Built on the first call and kept from then on, so each call returns the same address.
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        UString(u"TwServerExplorerComponent"), TwExplorerNode::StaticClassRecord(), {}, [] {
            // The cast names the base through which XInterface is reached. DataViewChanged takes
            // the same route when it gives this node as an event's source.
            return binding::Reference<binding::XInterface>(
                static_cast<desktop::XExplorerCommands*>(new TwServerExplorerComponent()));
        }});
    return record.get();
}

bool TwServerExplorerComponent::SetOwnURL(const UString& url) {
    TwExplorerNode::SetOwnURL(url);
    // The uid is kept beside the pointer because OnTitleChange finds the entry by uid, not by
    // address.
    serverUid_ = TwKeyValueList(url).GetValue(UString(u"serveruid"));
    server_ = Configuration().FindCalendarServer(serverUid_);
    // On failure server_ is null, so the commands that need an entry do nothing, and the content
    // set below stays as it was.
    if (server_ == nullptr) return false;
    const osl::Guard lock(gui::Application::GetGlobalLock());
    TwExplorerContentProperties& content = Content();
    content.Title = ShownName(*server_);
    content.ContentType.Type = u"application/x-schedule-server";
    content.ViewDescription = u"QuorvelIcon;115";
    return true;
}

TwCalendarServerPath* TwServerExplorerComponent::GetServer() {
    // Once the entry is found missing the pointer is dropped for good, so a later record placed at
    // the same address is not taken for this server by the next call.
    if (FindEntry(Configuration().CalendarServers, server_) < 0) server_ = nullptr;
    return server_;
}

// Being const, this checks the address with FindEntry instead of GetServer, which may clear
// server_. The check has to stand before the && so that server_ is read only while the list still
// holds it.
std::span<const char16_t* const> TwServerExplorerComponent::CommandNames() const {
    // Only a remote server can be deleted: the local one is always there.
    const bool remote =
        FindEntry(Configuration().CalendarServers, server_) >= 0 && !server_->ServerURL.IsEmpty();
    return std::span<const char16_t* const>(kCommands.data(), remote ? 5 : 4);
}

// The result says whether the command is over. Only "open" and "delete" can answer false; the
// others, and names not known here, answer true.
bool TwServerExplorerComponent::RunCommand(
    const UString& command, const binding::Any&, const desktop::ExplorerCommandEvent& event,
    const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) {
    if (command == UString(u"open")) {
        return Open(event, environment);
    }
    if (command == UString(u"delete")) {
        return Delete(event, environment);
    } else if (command == UString(u"AdminServer")) {
        AdminServer();
    } else if (command == UString(u"CreateUser")) {
        CreateUser();
    } else if (command == UString(u"prepareMenu")) {
        RefreshPopupMenu();
    } else if (command == UString(u"showPropertyDialog")) {
        ShowPropertyDialog();
    }
    return true;
}

bool TwServerExplorerComponent::Delete(const desktop::ExplorerCommandEvent& event,
                                       const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) {
    TwCalendarServerPathList& servers = Configuration().CalendarServers;
    // An entry that is already gone counts as deleted: the pointer is cleared and the command ends
    // with nothing removed.
    const int at = FindEntry(servers, server_);
    if (at < 0) {
        server_ = nullptr;
        return true;
    }
    return RemoveAndSave(servers, static_cast<uint16_t>(at), server_, event, environment);
}

bool TwServerExplorerComponent::Open(const desktop::ExplorerCommandEvent& event,
                                     const binding::Reference<desktop::XExplorerCommandEnvironment>& environment) {
    TwCalendarServerPath* server = GetServer();
    if (server == nullptr) return true;
    const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(*server);
    if (!connection) return true;
    // Closing the former view first keeps a second "open" from leaving two views reporting the
    // same users. It comes after the connection test, so without a connection the former view goes
    // on.
    CloseUsersView();
    const LocalDataViewRef view = connection->GetDataView(true);
    if (view.object == nullptr) return true;

    TwPropertyNameList names;
    // These are the four properties that ChildText reads from a row; one added there has to be
    // requested here too.
    for (const char16_t* name : {u"Name", u"Login", u"CalendarURL", u"EMail"}) names.Append()->PropertyName = name;
    TwPropertySetQuery query;
    query.Type = 2;
    // The single term keeps only rows whose "IsScheduleableResource" equals true.
    TwPropertyQuery* term = query.Query.Append();
    term->PropertyName = u"IsScheduleableResource";
    term->Operator = kEqual;
    InsertBool(term->Value, true);
    const binding::Reference<TwClientDataView> users = tools::Make<TwClientDataView>(
        binding::Reference<XRemoteScheduleDataView>(view.object), UString(kResources), UString(), query, names);
    usersView_ = users.get();
    // Listener, environment and event are all in place before Refresh, so the load notice finds
    // them however early it comes.
    usersView_->SetListener(this);
    pending_ = environment;
    // Without its source: the node does not hold itself while it waits.
    pendingEvent_ = event;
    pendingEvent_.Source = {};
    usersView_->Refresh(false);
    // False leaves the command open; DataViewChanged reports its end when the view has loaded.
    return false;
}

void TwServerExplorerComponent::CloseUsersView() {
    // The member is cleared before Close, so notices sent while closing fail the first test in
    // DataViewChanged, and a repeated call returns at once.
    TwClientDataView* view = std::exchange(usersView_, nullptr);
    if (view == nullptr) return;
    // The destructor calls this too, and an exception leaving a destructor would end the program.
    try {
        view->Close();
    } catch (const binding::Exception&) {
        // The query went with its connection.
    }
}

// Takes the uid from the row itself if it holds one as a string. Otherwise it looks for the row by
// address in the view and takes the key at that position; without a match the uid is empty.
UString TwServerExplorerComponent::RowUid(TwClientDataView* view, TwObject& row) const {
    TwValueHolder value;
    row.GetPropertyValueByPath(UString(item_names::kUid), value);
    UString uid;
    if (ExtractUString(value, uid)) return uid;
    for (uint16_t i = 0; view != nullptr && i < view->GetItemCount(); ++i) {
        if (view->GetItem(i) == &row) return view->GetKey(i);
    }
    return uid;
}

UString TwServerExplorerComponent::ChildText(const UString& ownUrl, const UString& uid, TwObject& row) {
    TwKeyValueList list(ownUrl);
    // The own URL as the list writes it: the cut must fall where the added
    // pairs begin, whatever the URL's encoding.
    const UString own = list.GetUrl();
    list.SetValue(UString(u"calendaruid"), uid);
    AddIfText(list, u"calendarurl", row, u"CalendarURL");
    AddIfText(list, u"title", row, u"Name");
    AddIfText(list, u"login", row, u"Login");
    AddIfText(list, u"email", row, u"EMail");
    const UString url = list.GetUrl();
    // The extra 1 skips the separator. With an own URL of 20 characters and a full one of 45, cut
    // is 21 and the last 24 characters are returned. The length test below gives an empty text
    // when nothing follows the separator.
    const int32_t cut = own.Length() + 1;
    return url.Length() > cut ? url.Copy(cut) : UString();
}

void TwServerExplorerComponent::DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    // Notices from a view that was closed or replaced are dropped here.
    if (view != usersView_ || view == nullptr) return;
    UString text;
    if (item != nullptr) {
        const UString uid = RowUid(view, *item);
        // The built-in accounts are no users to show.
        if (IsBuiltInAccount(uid)) item = nullptr;
    }
    if (item != nullptr) {
        UString ownUrl;
        {
            // The inner block releases the lock before the row is read and before anything is
            // announced.
            const osl::Guard lock(gui::Application::GetGlobalLock());
            ownUrl = Content().OwnURL;
        }
        text = ChildText(ownUrl, RowUid(view, *item), *item);
    }
    switch (kind) {
        case TwClientDataView::kInserted:
        case TwClientDataView::kChanged:
            if (item != nullptr) AnnounceNewChild(text);
            return;
        // A child is known by its text, which contains the row's values, so a change is told in
        // two halves. When a title goes from "Room 1" to "Room 2", this case removes the child
        // under the old text and kChanged adds it under the new one.
        case TwClientDataView::kChanging:
        case TwClientDataView::kRemoving:
            if (item != nullptr) AnnounceDeleteChild(text);
            return;
        case TwClientDataView::kLoaded: {
            // The environment moves to a local before the call out, so each "open" is finished
            // once: a later load notice finds nothing pending and returns.
            const binding::Reference<desktop::XExplorerCommandEnvironment> environment = std::move(pending_);
            pending_ = {};
            if (!environment) return;
            desktop::ExplorerCommandEvent finished = pendingEvent_;
            // Puts back the source that Open had cleared, in a copy only, so the stored event
            // still holds no reference to the node.
            finished.Source =
                binding::Reference<binding::XInterface>(static_cast<desktop::XExplorerCommands*>(this));
            environment->CommandFinished(finished);
            return;
        }
        default:
            return;
    }
}

bool TwServerExplorerComponent::HasAdministrationRight() {
    TwCalendarServerPath* server = GetServer();
    if (server == nullptr) return false;
    const LocalDataViewRef view = ServerView(*server, false);
    // Mode 1 is the administration right, the same test RunServerOptions makes. A missing entry,
    // connection or view counts as having no right.
    return view.object != nullptr && view.object->getAccessMode(UString(kResources), UString()) == 1;
}

void TwServerExplorerComponent::FillPopupMenu(std::vector<desktop::ExplorerMenuEntry>& entries) {
    // Asked once per filling, so both entries follow the same answer.
    const bool administrator = HasAdministrationRight();
    entries.push_back(MenuEntry(kCreateUserText, u"CreateUser", administrator ? 0 : desktop::kMenuEntryDisabled));
    entries.push_back(MenuSeparator());
    if (!administrator) return;
    entries.push_back(MenuEntry(kAdminServerText, u"AdminServer"));
    entries.push_back(MenuSeparator());
}

void TwServerExplorerComponent::AdminServer() {
    TwCalendarServerPath* server = GetServer();
    if (server == nullptr) return;
    // Read before the connection is used and the dialog runs, since the entry is not looked at
    // again afterwards.
    const bool local = server->ServerURL.IsEmpty();
    const LocalDataViewRef view = ServerView(*server, false);
    if (view.object == nullptr) return;
    (void)RunServerOptions(*view.object, local);
}

void TwServerExplorerComponent::CreateUser() {
    TwResource templ;
    if (!ReadUserTemplate(templ)) return;
    const TwUserDialogs::NewUser dialog = TwUserDialogs::Get().newUser;
    TwCalendarServerPath* server = GetServer();
    if (!dialog || server == nullptr) return;
    // The dialog runs a modal loop: the entry may go meanwhile.
    TwCalendarServerPath path;
    path.AssignMembers(*server);
    TwResource collected;
    // The new user starts out with all the template's values, and the dialog changes this copy.
    collected.AssignMembers(templ);
    if (dialog(path, templ, collected) != 1) return;
    TwClientSession& session = TwClientSession::Get();
    // Looked up again after the modal loop. Only the calendars are copied back, so other changes
    // made to the entry meanwhile survive.
    if (TwCalendarServerPath* live = GetServer()) {
        // The dialog's "!ShowAlarms" choice for the new user.
        live->Calendars = path.Calendars;
        const LocalDataViewRef view = ServerView(path, true);
        if (view.object != nullptr) InsertNewUser(*view.object, collected);
        (void)session.SaveOptionsOrTell();
    }
    session.UpdateServerConnections();
}

void TwServerExplorerComponent::ShowPropertyDialog() {
    TwCalendarServerPath* server = GetServer();
    if (server == nullptr) return;
    const binding::Reference<binding::XPropertyAccessor> node(static_cast<binding::XPropertyAccessor*>(this));
    TwServerPropertyDialog dialog(gui::Window(), *server, node);
    {
        // The block ends this scope object as soon as the dialog closes, on cancel as well, and
        // before the entry is changed below.
        const DialogScope saveAfterwards(*this);
        if (dialog.Execute() != 1) return;
    }
    // The dialog worked on its own copy, so an entry removed meanwhile just means the edits are
    // dropped.
    server = GetServer();
    if (server == nullptr) return;
    dialog.ApplyToServerPath(*server);
    TwClientSession& session = TwClientSession::Get();
    session.UpdateServerConnections();
    (void)session.SaveOptionsOrTell();
}

void TwServerExplorerComponent::OnTitleChange(const UString& title) {
    TwCalendarServerPath* server = Configuration().FindCalendarServer(serverUid_);
    // An unchanged title stops here and causes no save.
    if (server == nullptr || server->Name == title) return;
    const UString before = server->Name;
    server->Name = title;
    // The callback refers to the local variable before, so it may run only while SaveRename has
    // not returned. It finds the entry anew by uid and restores nothing if the entry has gone.
    SaveRename([this, &before] {
        if (TwCalendarServerPath* entry = Configuration().FindCalendarServer(serverUid_)) entry->Name = before;
    });
}
