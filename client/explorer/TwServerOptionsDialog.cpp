/*
 * Lets an administrator edit a server's options and sends them back only if they changed.
 * RunServerOptions fills an options object from the view, keeps a second copy, runs the dialog
 * directly on the first and compares the two after OK. While the dialog is up, CheckValues decides
 * whether the values in its controls may be accepted.
 */
#include "client/explorer/TwServerOptionsDialog.h"

#include <string>

#include "client/forms/FmxControl.h"
#include "core/remote/TwPropertySet.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/ItemPropertyNames.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"

namespace {

using binding::UString;

constexpr char16_t kCoreProtocol[] = u"!CoreProtocolProperties";
constexpr char16_t kMailEnable[] = u"EMailSendOptions.Enable";
constexpr char16_t kMailServer[] = u"EMailSendOptions.ServerName";
constexpr const auto& kResources = item_names::kResourcesContainer;

// Hidden with everything inside, and given no room in the form.
void HideAll(FmxControl* control) {
    // Ends the recursion, so a missing child needs no test by the caller.
    if (control == nullptr) return;
    control->SetHidden(true);
    // Both directions get zero sizes; hiding alone would not take away the control's room.
    for (bool vertical : {false, true}) control->SetRecordSizes(vertical, 0, 0, 0);
    gui::Window window = control->PeekWindow();
    if (!window.IsEmpty()) window.Show(false);
    for (int i = 0; i < control->GetChildCount(); ++i) HideAll(control->GetChild(i));
}

void Tell(const gui::Window& parent, uint32_t kind, uint16_t textId) {
    (void)gui::MessageBox(parent, gui::kMessageOk | kind, binding::Narrow(TwResId(textId).LoadUString()), textId)
        .Execute();
}

}  // namespace

TwServerOptionsDialog::TwServerOptionsDialog(const gui::Window& parent, TwServerOptions& options, bool local)
    : TwFormDialog(parent, TwResId(kForm), &options, kStyle) {
    if (!local) return;
    if (FmxControl* core = GetControlList().Find(UString(kCoreProtocol), nullptr)) {
        HideAll(core);
        // Set only when the control was really found and hidden; CheckValues then skips the mail
        // test.
        coreHidden_ = true;
    }
}

// Reads what the control shows now, not the options object. A missing control gives an empty
// value, from which CheckValues can extract nothing.
TwValueHolder TwServerOptionsDialog::ControlValue(const char16_t* name) {
    FmxControl* control = GetControlList().Find(UString(name), nullptr);
    return control != nullptr ? control->GetValue(*this) : TwValueHolder();
}

bool TwServerOptionsDialog::CheckValues() {
    if (coreHidden_) return true;
    bool enabled = false;
    // With mail switched off, or no such control in the form, there is nothing to check.
    if (!ExtractBool(ControlValue(kMailEnable), enabled) || !enabled) return true;
    UString server;
    if (ExtractUString(ControlValue(kMailServer), server) && !server.IsEmpty()) return true;
    Tell(GetWindow(), gui::kMessageWarning, kNoMailServerText);
    return false;
}

TwServerOptionsOutcome RunServerOptions(XRemoteScheduleDataView& view, bool local) {
    if (view.getAccessMode(UString(kResources), UString()) != 1) return TwServerOptionsOutcome::kNoRight;
    const binding::Sequence received = view.getOptions();

    osl::Lockable& lock = gui::Application::GetGlobalLock();
    TwServerOptions options;
    TwPropertySet::WriteValues(lock, &options, received);
    // Copied after the received values were written, so the later comparison sees only what the
    // dialog changed.
    TwServerOptions before;
    before.AssignMembers(options);

    TwServerOptionsDialog dialog(gui::Window(), options, local);
    // The edits went into a local object, so leaving here discards them.
    if (dialog.Execute() != 1) return TwServerOptionsOutcome::kCancelled;
    if (options.Equals(before)) return TwServerOptionsOutcome::kUnchanged;
    try {
        view.setOptions(TwPropertySet::ReadValues(lock, &options));
    } catch (const binding::AccessDeniedException&) {
        Tell(gui::Window(), gui::kMessageError, TwServerOptionsDialog::kNotSuperAdministratorText);
        return TwServerOptionsOutcome::kRefused;
    } catch (const binding::Exception&) {
        Tell(gui::Window(), gui::kMessageError, TwServerOptionsDialog::kOptionsRefusedText);
        return TwServerOptionsOutcome::kRefused;
    }
    return TwServerOptionsOutcome::kStored;
}
