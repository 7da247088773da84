/*
 * Moves a folder record into the controls of its property dialog and, after OK, back again. The
 * constructor takes the data view of the folder's server, LoadValues fills the server and user
 * lists, and StoreValues writes the choice into the record. Names in both lists may repeat, so
 * serverUids_ and userUids_ hold the uids by list position and must be changed together with the
 * list boxes. A new choice of server or user ends in SetDataView, which passes the view and the
 * user on to the form's translator.
 */
#include "client/explorer/TwFolderPropertyDialog.h"

#include <memory>
#include <utility>

#include "client/explorer/TwServerPropertyDialog.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxFormServices.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwResourceRecords.h"
#include "client/session/TwServerConnection.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"

using binding::UString;

namespace {

// The records of the resources whose term property equals value, with the
// property read; empty when the server cannot answer.
TwPropertySetUpdateList ResourcesWhere(const LocalDataViewRef& view, const char16_t* term, const TwValueHolder& value,
                                       const char16_t* read) {
    TwPropertySetUpdateList found;
    // The query's own result is dropped: no view, a failed query and no match all look alike to
    // the callers, which therefore treat an empty list as "not known".
    if (view.ref) {
        (void)QueryResources(*view.ref, term, value, {read}, found, "explorer", "the users of a server cannot be read");
    }
    return found;
}

UString ReadText(const TwPropertySetUpdate& record, const char16_t* name) {
    UString text;
    // A record without the property reads as empty text.
    if (const TwValueHolder* held = FindPropertyValueByName(record.Values, UString(name))) (void)ExtractUString(*held, text);
    return text;
}

gui::ListBox ListOf(FmxControl* control) {
    // A form may lack the control; the list box is then made from an empty window, and the methods
    // below test IsEmpty before using it.
    return gui::ListBox::From(control != nullptr ? control->GetWindow(true) : gui::Window());
}

}  // namespace

TwFolderPropertyDialog::TwFolderPropertyDialog(const gui::Window& parent, const TwResId& form,
                                               TwEnvironmentOptions& folder, TwOptions& configuration,
                                               TwGeneralPropertiesBlock::NodeRef node)
    : TwExplorerPropertyDialog(parent, form, std::move(node)), folder_(folder), configuration_(configuration) {
    // The signed index lets the loop end at -1, also for an empty list. If several servers share
    // the uid, the last one counts, and the search stops there even when it has no connection.
    for (int32_t i = configuration_.CalendarServers.Count() - 1; i >= 0; --i) {
        const TwCalendarServerPath* path = configuration_.CalendarServers.At(static_cast<uint16_t>(i));
        if (path->Uid != folder_.CalendarServerUid) continue;
        if (std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(*path)) {
            dataView_ = connection->GetDataView(false);
        }
        break;
    }
    // SetDataView is virtual, but an override in a derived dialog cannot be reached during
    // construction; the qualified call says so. A derived class has to do its own part in its own
    // constructor.
    if (dataView_.ref) TwFolderPropertyDialog::SetDataView(dataView_, folder_.CalendarUid);
}

void TwFolderPropertyDialog::SetNewTitle(uint16_t textId) {
    // A dialog with a node keeps its title, and titleSet_ stays false.
    if (GetGeneralBlock().GetNode()) return;
    titleSet_ = true;
    GetWindow().SetText(binding::Narrow(TwResId(textId).LoadUString()));
}

void TwFolderPropertyDialog::SetDataView(const LocalDataViewRef& dataView, const UString& userUid) {
    // UserSelected and SelectServer pass dataView_ itself as the argument, so the member must not
    // be cleared before this assignment. The translator is given the raw pointer from the member,
    // which holds the reference.
    dataView_ = dataView;
    TwPropertyValueTranslator& translator = GetControlList().GetTranslator();
    translator.SetDataView(dataView_.ref ? FmxFormServices::DataView(dataView_.ref.get()) : FmxFormServices::DataView());
    translator.SetUserId(userUid);
}

void TwFolderPropertyDialog::LoadValues() {
    TwFormDialog::LoadValues();
    TwGeneralPropertiesBlock& block = GetGeneralBlock();
    // The name can be set only after Bind, since the block finds "!Name" through the container
    // given here.
    block.Bind(TwGeneralPropertiesBlock::kRowType | TwGeneralPropertiesBlock::kRowContent,
               FindControl(u"!GlobalProperties"));
    block.SetName(folder_.Name);
    (void)FindControl(u"!AddServer");
    servers_ = ListOf(FindControl(u"!ServerPathUid"));
    users_ = ListOf(FindControl(u"UserResource"));
    if (!servers_.IsEmpty()) {
        servers_.Clear();
        serverUids_.clear();
        uint16_t shown = gui::kListNone;
        for (uint16_t i = 0; i < configuration_.CalendarServers.Count(); ++i) {
            const TwCalendarServerPath* path = configuration_.CalendarServers.At(i);
            const uint16_t pos = ListServer(*path);
            if (path->Uid == folder_.CalendarServerUid && shown == gui::kListNone) shown = pos;
        }
        if (shown != gui::kListNone) servers_.SelectEntryPos(shown);
        servers_.SetSelectHandler([this] { ServerSelected(); });
    }
    FillUsers();
    // When the folder's user is not listed, this loop selects nobody, and StoreValues then keeps
    // that user as long as the server stays the same.
    for (size_t i = 0; i < userUids_.size(); ++i) {
        if (userUids_[i] == folder_.CalendarUid) users_.SelectEntryPos(static_cast<uint16_t>(i));
    }
    if (!users_.IsEmpty()) users_.SetSelectHandler([this] { UserSelected(); });
}

void TwFolderPropertyDialog::FillUsers() {
    // The uids are cleared before the test, so a form without a user list never keeps those of an
    // earlier server.
    userUids_.clear();
    if (users_.IsEmpty()) return;
    users_.Clear();
    TwValueHolder yes;
    InsertBool(yes, true);
    const TwPropertySetUpdateList found = ResourcesWhere(dataView_, u"IsScheduleableResource", yes, u"Name");
    for (uint16_t i = 0; i < found.Count(); ++i) {
        const TwPropertySetUpdate* record = found.At(i);
        // The server's built-in technical account has no Uid: no folder
        // can show it.
        if (record->Uid.IsEmpty()) continue;
        // Stopping here keeps userUids_ from gaining a uid for which the list has no row.
        if (users_.InsertEntry(binding::Narrow(ReadText(*record, u"Name"))) == gui::kListNone) break;
        userUids_.push_back(record->Uid);
    }
}

UString TwFolderPropertyDialog::GetSelectedUserUid() const {
    // Empty covers a missing list, no selection and a position without a uid; StoreValues reads
    // each of them as nobody chosen.
    if (users_.IsEmpty() || users_.GetSelectEntryCount() == 0) return {};
    const uint16_t pos = users_.GetSelectEntryPos();
    return pos < userUids_.size() ? userUids_[pos] : UString();
}

void TwFolderPropertyDialog::UserSelected() { SetDataView(dataView_, GetSelectedUserUid()); }

uint16_t TwFolderPropertyDialog::ListServer(const TwCalendarServerPath& path) {
    const uint16_t pos = servers_.InsertEntry(binding::Narrow(path.Name));
    if (pos != gui::kListNone && pos <= serverUids_.size()) {
        // The list box decides the position, so the uid goes in at the same place: with uids a, b
        // and a new server c listed at 1, the result is a, c, b. The size test above keeps the
        // insertion point within the vector.
        serverUids_.insert(serverUids_.begin() + pos, path.Uid);
    }
    return pos;
}

const TwCalendarServerPath* TwFolderPropertyDialog::GetSelectedServer() const {
    if (servers_.IsEmpty() || servers_.GetSelectEntryCount() == 0) return nullptr;
    const uint16_t pos = servers_.GetSelectEntryPos();
    // The choice is resolved by uid in the configuration, so a server that is no longer configured
    // gives null even if its row is still shown.
    return pos < serverUids_.size() ? configuration_.FindCalendarServer(serverUids_[pos]) : nullptr;
}

void TwFolderPropertyDialog::ServerSelected() {
    if (const TwCalendarServerPath* path = GetSelectedServer()) SelectServer(*path);
}

void TwFolderPropertyDialog::SelectServer(const TwCalendarServerPath& path) {
    // Dropped first, so that a server without a connection does not go on showing the users of the
    // previous one.
    dataView_ = {};
    if (std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(path)) {
        dataView_ = connection->GetDataView(false);
    }
    FillUsers();
    // FillUsers has read the new view by now. A uid in userUids_ also proves that the user list
    // exists, so users_ needs no test of its own.
    if (!userUids_.empty()) users_.SelectEntryPos(0);
    SetDataView(dataView_, userUids_.empty() ? UString() : userUids_.front());
}

void TwFolderPropertyDialog::AddServerClicked() {
    UString uid;
    if (!CreateServerEntry(uid)) return;
    // CreateServerEntry hands back only a uid, so the entry itself is fetched from the
    // configuration. The server becomes the current one even on a form that has no server list.
    if (const TwCalendarServerPath* path = configuration_.FindCalendarServer(uid)) {
        if (!servers_.IsEmpty()) {
            const uint16_t pos = ListServer(*path);
            if (pos != gui::kListNone) servers_.SelectEntryPos(pos);
        }
        SelectServer(*path);
    }
    TwClientSession& session = TwClientSession::Get();
    (void)session.SaveOptionsOrTell();
    session.UpdateServerConnections();
}

void TwFolderPropertyDialog::StoreValues() {
    folder_.Name = GetGeneralBlock().GetName();
    bool serverChanged = false;
    if (const TwCalendarServerPath* path = GetSelectedServer()) {
        // Must be worked out before the next line overwrites the old uid; both the user and the
        // login below depend on it.
        serverChanged = path->Uid != folder_.CalendarServerUid;
        folder_.CalendarServerUid = path->Uid;
    }
    const UString user = GetSelectedUserUid();
    // Take a folder with server S1 and user U1. S1 with nobody chosen keeps U1 and the login; S2
    // with nobody chosen clears both; S2 with U2 chosen stores U2 and drops the old login until
    // the query below supplies a new one.
    if (user.IsEmpty()) {
        // Nobody listed on the same server keeps the folder's user (the
        // server may be out of reach); on another server that user is no
        // user of it.
        if (serverChanged) {
            folder_.CalendarUid = UString();
            folder_.CalendarName = UString();
        }
        return;
    }
    // The login goes with the user: another user's is never kept.
    if (user != folder_.CalendarUid || serverChanged) folder_.CalendarName = UString();
    folder_.CalendarUid = user;
    TwValueHolder uid;
    InsertUString(uid, user);
    const TwPropertySetUpdateList found = ResourcesWhere(dataView_, item_names::kUid, uid, u"Login");
    // Only a single match is trusted. Otherwise an unchanged user on the same server keeps the
    // login already stored, and a changed one is left with an empty login.
    if (found.Count() == 1) folder_.CalendarName = ReadText(*found.At(0), u"Login");
}

bool TwFolderPropertyDialog::IsNameValid() {
    const UString name = GetGeneralBlock().GetName();
    if (name.IsEmpty()) return false;
    for (int32_t i = configuration_.Environments.Count() - 1; i >= 0; --i) {
        const TwEnvironmentOptions* other = configuration_.Environments.At(static_cast<uint16_t>(i));
        // The folder being edited is itself in the list and is told apart by Uid, so keeping its
        // old name is valid.
        if (other->Name == name && other->Uid != folder_.Uid) return false;
    }
    return true;
}

void TwFolderPropertyDialog::HandleControl(const UString& name) {
    if (name == UString(u"!Ok")) {
        // Checked before End, so an invalid name leaves the dialog open and StoreValues never sees
        // it. "!Cancel" skips the check.
        if (!IsNameValid()) {
            Tell(kNameNotValidText);
            GetGeneralBlock().FocusName();
            return;
        }
        End(1);
    } else if (name == UString(u"!Cancel")) {
        End(0);
    } else if (name == UString(u"!AddServer")) {
        AddServerClicked();
    }
}
