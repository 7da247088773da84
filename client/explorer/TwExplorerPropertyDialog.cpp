/*
 * Gives the explorer property dialogs their shared control lookup, message box and closing rules.
 * HandleControl ends the dialog with 1 or 0, and an OK without a name goes through Tell and back
 * to the name field.
 */
#include "client/explorer/TwExplorerPropertyDialog.h"

#include "client/forms/FmxControl.h"
#include "client/session/PostMessageBox.h"
#include "platform/gui/message_box.h"

TwExplorerPropertyDialog::TwExplorerPropertyDialog(const gui::Window& parent, const TwResId& form,
                                                   TwGeneralPropertiesBlock::NodeRef node)
    : TwFormDialog(parent, form, nullptr, kStyle), general_(std::move(node)) {}

FmxControl* TwExplorerPropertyDialog::FindControl(const char16_t* name) {
    // Searches the form's whole control list, so callers have to handle a null result.
    return GetControlList().Find(binding::UString(name), nullptr);
}

void TwExplorerPropertyDialog::Tell(uint16_t textId, const std::string& reason) {
    (void)gui::MessageBox(GetWindow(), gui::kMessageOk | gui::kMessageInfo,
                          TextWithReason(binding::Narrow(TwResId(textId).LoadUString()), reason), textId)
        .Execute();
}

void TwExplorerPropertyDialog::HandleControl(const binding::UString& name) {
    if (name == binding::UString(u"!Ok")) {
        if (general_.GetName().IsEmpty()) {
            Tell(kEmptyNameText);
            // Focus moves only after the message box has closed, leaving the user in the field to
            // fill.
            general_.FocusName();
            return;
        }
        End(1);
    } else if (name == binding::UString(u"!Cancel")) {
        // Controls with other names fall through and leave the dialog open.
        End(0);
    }
}
