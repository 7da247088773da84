/*
 * Runs the property form of one user, either a new one prefilled from a template or an existing
 * one read from the server. The constructors fetch the data view, LoadValues gets the record and
 * has SetUpPages bind the blocks, HandleControl checks the input on "!Ok", and StoreValues sends
 * an existing user's changes. bound_ links these steps: until the pages are bound, "!Ok" ends the
 * dialog with 0 and StoreValues does nothing. record_ holds the loaded values against which
 * changes are found.
 */
#include "client/explorer/TwUserPropertyDialog.h"

#include <memory>
#include <string>
#include <utility>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxFormServices.h"
#include "client/forms/TwPropertyValueTranslator.h"
#include "client/options/TwCalendarOptions.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwContainerUpdates.h"
#include "client/session/TwResourceRecords.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwResId.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

namespace {


// A missing page or control gives an empty box, so users of the result test IsEmpty first.
gui::CheckBox BoxOf(FmxControl* page, const char16_t* name) {
    FmxControl* control = page != nullptr ? page->FindChild(UString(name)) : nullptr;
    return gui::CheckBox::From(control != nullptr ? control->GetWindow(true) : gui::Window());
}

void Diagnose(const char* what, const binding::Exception& e) {
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "explorer", std::string(what) + binding::Narrow(e.Message()));
}

}  // namespace

TwUserPropertyDialog::TwUserPropertyDialog(const gui::Window& parent, TwCalendarServerPath& serverPath,
                                           const TwResource& record)
    : TwExplorerPropertyDialog(parent, TwResId(kForm), {}),
      newUser_(true),
      serverPath_(serverPath),
      editedUid_(record.Uid) {
    record_.AssignByName(record);
    GetWindow().SetText(binding::Narrow(TwResId(kNewTitleText).LoadUString()));
    // Without a connection dataView_ stays empty. The constructor does not report this; LoadValues
    // does, when it finds no view.
    if (std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(serverPath_)) {
        dataView_ = connection->GetDataView(false);
    }
}

TwUserPropertyDialog::TwUserPropertyDialog(const gui::Window& parent, TwCalendarServerPath& serverPath,
                                           const UString& uid, TwGeneralPropertiesBlock::NodeRef node)
    : TwExplorerPropertyDialog(parent, TwResId(kForm), std::move(node)),
      newUser_(false),
      serverPath_(serverPath),
      editedUid_(uid) {
    if (std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(serverPath_)) {
        dataView_ = connection->GetDataView(false);
    }
}

FmxControl* TwUserPropertyDialog::Page() { return FindControl(u"!Datafolder"); }

// Works out the rights of the logged-in user first, because binding the account block depends on
// them. If the view knows no user, both flags stay false and the rights boxes are hidden.
void TwUserPropertyDialog::SetUpPages(bool readOnly) {
    FmxControl* page = Page();
    TwGeneralPropertiesBlock& general = GetGeneralBlock();
    general.Bind(TwGeneralPropertiesBlock::kAllRows, page != nullptr ? page->FindChild(UString(u"!GlobalProperties")) : nullptr);
    general.SetImage(kImage);
    general.SetText(u"!Type", TwResId(kTypeText).LoadUString());
    general.SetText(u"!Location", serverPath_.Name);
    general.SetText(u"!Content", TwResId(kContentText).LoadUString());

    bool isAdmin = false;
    bool onlyAdmin = false;
    UString userUid;
    if (dataView_.object != nullptr) {
        if (const std::shared_ptr<const TwResource> user = dataView_.object->GetUser()) {
            userUid = user->Uid;
            isAdmin = user->IsAdministrator != 0;
            // The count matters only when an administrator edits his own account. If it gives 1
            // his administrator box is disabled, if it gives 2 the count does not stop him from
            // clearing it. For another user's account no count is made.
            if (isAdmin && user->Uid == editedUid_) {
                try {
                    onlyAdmin = CountAdministrators(*dataView_.object) == 1;
                } catch (const binding::Exception& e) {
                    // Not knowing, the box is not offered; the server keeps
                    // the last administrator anyway.
                    Diagnose("the administrators cannot be counted: ", e);
                    onlyAdmin = true;
                }
            }
        }
    }
    account_.Bind(page, readOnly, isAdmin, onlyAdmin);
    categories_.Bind(page, readOnly, GetWindow());
    reminder_.Bind(page, readOnly);
    workTime_.Bind(page, readOnly, GetWindow());
    showAlarms_ = BoxOf(page, u"!ShowAlarms");
    readAccess_ = BoxOf(page, u"!ReadAccess");
    if (!readAccess_.IsEmpty()) readAccess_.Enable(!readOnly);
    // The designates need the server's view, so without one this block is not bound. userUid is
    // empty when the view has no user.
    if (dataView_.ref) {
        TwPropertyValueTranslator& translator = GetControlList().GetTranslator();
        translator.SetDataView(FmxFormServices::DataView(dataView_.ref.get()));
        translator.SetUserId(userUid);
        designates_.Bind(page, readOnly, GetWindow(), dataView_);
    }
    // Set last, so that "!Ok" and StoreValues act only after the blocks have been bound.
    bound_ = true;
}

void TwUserPropertyDialog::LoadValues() {
    // Returning here leaves bound_ false: the user sees the message, and "!Ok" then closes the
    // form without storing anything.
    if (!dataView_.ref || dataView_.object == nullptr) {
        Tell(kNoRecordText);
        return;
    }
    if (newUser_) {
        // The access mode is not consulted for a new user, whose form can always be edited.
        SetUpPages(false);
        workTime_.LoadDefaults();
        LoadPages(record_);
        // A template without work times would replace the defaults by
        // nothing: the new user then had no work time at all.
        if (record_.TimeModifiers.Count() == 0) workTime_.LoadDefaults();
        return;
    }
    // A login is never changed.
    if (FmxControl* login = FindControl(u"!Login")) login->GetWindow(true).Enable(false);
    TwClientResource found;
    bool known = false;
    try {
        known = GetResourceByUid(*dataView_.object, editedUid_, found);
    } catch (const binding::Exception& e) {
        Diagnose("a user cannot be read: ", e);
    }
    // A read that failed with an exception and a uid the server does not know end alike: the
    // message is shown and the pages stay unbound.
    if (!known) {
        Tell(kNoRecordText);
        return;
    }
    record_.AssignMembers(found);
    const uint16_t mode = record_.AccessMode;
    // The whole mask is compared, not just tested for non-zero. If kMayChange has several bits, a
    // mode holding only some of them still makes the form read-only.
    SetUpPages((mode & kMayChange) != kMayChange);
    // Viewing is a right of its own: without it the pages are bound but not filled.
    if ((mode & kMayView) == kMayView) LoadPages(record_);
    // The test comes before the decrement, so three entries give i the values 2, 1, 0 and an empty
    // list skips the loop. The search stops at the last matching entry, which is also the one
    // StoreShowAlarms changes.
    for (uint16_t i = serverPath_.Calendars.Count(); i-- > 0;) {
        const TwCalendarOptions* calendar = serverPath_.Calendars.At(i);
        if (calendar->CalendarUid != editedUid_) continue;
        if (!showAlarms_.IsEmpty()) showAlarms_.SetChecked(calendar->ShowAlarms != 0);
        break;
    }
}

// Fills the blocks from record. SetUpPages has to run before it, since the blocks get their
// controls there.
void TwUserPropertyDialog::LoadPages(const TwResource& record) {
    account_.Load(record);
    categories_.Load(record.Categories);
    workTime_.Load(record.TimeModifiers);
    designates_.Load(record.Designates);
    reminder_.LoadAccessLevel(record.DefaultAccessLevel);
    reminder_.LoadReminderDistance(record.DefaultReminderDistance);
    reminder_.SetAlarmOn(record.DefaultAlarmOn != 0);
    if (!readAccess_.IsEmpty()) readAccess_.SetChecked(record.ReadAccess != 0);
}

// Reads the whole form into record. The three lists are cleared before they are filled, so that an
// entry taken out in the form does not survive from the old record.
void TwUserPropertyDialog::CollectValues(TwResource& record) {
    record.Categories.Clear();
    categories_.Store(record.Categories);
    record.TimeModifiers.Clear();
    record.TimeModifiers = workTime_.GetTimeModifiers();
    record.Designates.Clear();
    designates_.Store(record.Designates);
    account_.Store(record);
    // Nobody is an administrator by default: a new user's insert carries
    // the flag, also where the box is hidden. Removing others' invitations
    // from one's own calendar is every user's right: without its box the
    // record keeps what it had (the template's, else the class default).
    record.IsAdministrator = account_.GetIsAdmin().IsEmpty() ? 0 : (account_.GetIsAdmin().IsChecked() ? 1 : 0);
    record.DefaultAlarmOn = reminder_.IsAlarmOn() ? 1 : 0;
    record.DefaultReminderDistance = reminder_.GetReminderDistance(record.DefaultReminderDistance);
    record.DefaultAccessLevel = reminder_.GetAccessLevel(record.DefaultAccessLevel);
    // The condition before the question mark is taken as a whole: the box must exist and be
    // checked to give 1, and a missing box gives 0.
    record.ReadAccess = !readAccess_.IsEmpty() && readAccess_.IsChecked() ? 1 : 0;
}

// Puts the account fields of the form into a copy of the record and checks that, so record_ keeps
// its loaded values when the dialog stays open or is cancelled. Without a view there is nothing to
// ask, and the login passes.
bool TwUserPropertyDialog::CheckLogin() {
    if (dataView_.object == nullptr) return true;
    TwResource copy;
    copy.AssignByName(record_);
    account_.Store(copy);
    try {
        return IsLoginUnique(*dataView_.object, copy);
    } catch (const binding::Exception& e) {
        // Unknown: the server refuses a used login on insert anyway.
        Diagnose("a login cannot be checked: ", e);
        return true;
    }
}

bool TwUserPropertyDialog::IsShowAlarmsChecked() const { return !showAlarms_.IsEmpty() && showAlarms_.IsChecked(); }

void TwUserPropertyDialog::HandleControl(const UString& name) {
    if (name == UString(u"!Cancel")) {
        End(0);
        return;
    }
    if (name != UString(u"!Ok")) return;
    // Nothing was loaded that could be stored, so "!Ok" has the same result as "!Cancel".
    if (!bound_) {
        End(0);
        return;
    }
    // Both checks run even if the first one fails. With an empty name and a used login the user
    // gets two messages, and the focus is asked for the login last.
    bool pass = true;
    if (GetGeneralBlock().GetName().IsEmpty()) {
        Tell(kEmptyNameText);
        GetGeneralBlock().FocusName();
        pass = false;
    }
    if (!CheckLogin()) {
        Tell(kLoginTakenText);
        account_.FocusLogin();
        pass = false;
    }
    if (pass) End(1);
}

void TwUserPropertyDialog::StoreValues() {
    if (!bound_) return;
    // A new user is not sent from here; only the alarm choice and the name below are stored for
    // him.
    if (!newUser_ && dataView_.object != nullptr) {
        // The form is read into a copy so that record_ still has the loaded values to compare
        // with. SetPropertyValues then takes the new values into record_ and lists in changed
        // those that differ. If only the e-mail differs, the update carries that one value.
        TwClientResource copy;
        copy.AssignMembers(record_);
        CollectValues(copy);
        TwPropertyValueList values;
        copy.GetPropertyValues(values);
        TwPropertyValueList changed;
        record_.SetPropertyValues(values, &changed);
        // With no difference there is no request to the server.
        if (changed.Count() != 0) {
            TwPropertySetUpdateList changes;
            TwPropertySetUpdate* change = changes.Append();
            change->Type = TwPropertySetUpdate::kUpdate;
            change->Uid = editedUid_;
            change->Values = changed;
            try {
                dataView_.object->updateContainer(UString(kResourcesContainerPath), UString(), changes);
            } catch (const binding::Exception& e) {
                Diagnose("a user could not be changed: ", e);
                // The text of the exception is preferred, and what() stands in when it is empty. A
                // refusal does not end the method: the steps after this block still run.
                Tell(kUpdateRefusedText, e.Message().IsEmpty() ? std::string(e.what()) : binding::Narrow(e.Message()));
            }
        }
    }
    StoreShowAlarms();
    GetGeneralBlock().StoreName(GetGeneralBlock().GetNode());
}

// Leaves an entry for the edited user only if alarms are to be shown. If the box is checked, an
// existing entry gets the flag, or a new one is appended; if it is not, the matching entry is
// removed as a whole, not just its flag.
void TwUserPropertyDialog::StoreShowAlarms() {
    const bool show = IsShowAlarmsChecked();
    for (uint16_t i = serverPath_.Calendars.Count(); i-- > 0;) {
        TwCalendarOptions* calendar = serverPath_.Calendars.At(i);
        if (calendar->CalendarUid != editedUid_) continue;
        if (show) {
            calendar->ShowAlarms = 1;
        } else {
            serverPath_.Calendars.Remove(i);
        }
        // Leaves after the first match from the end, so i is not used again once Remove has
        // shifted the list.
        return;
    }
    // No entry was found and none is wanted, so the list stays unchanged.
    if (!show) return;
    TwCalendarOptions* added = serverPath_.Calendars.Append();
    added->ShowAlarms = 1;
    added->CalendarUid = editedUid_;
}
