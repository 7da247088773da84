/*
 * Passes a caller's list through the editor: loading fills the form's fields from it, storing
 * rewrites it from them. OK ends the dialog only once the editor's check has passed.
 */
#include "client/explorer/TwWorkTimeDialog.h"

#include "client/forms/FmxControl.h"
#include "platform/gui/message_box.h"

namespace {

constexpr char16_t kPage[] = u"!DLG_WORKTIME";

}  // namespace

TwWorkTimeDialog::TwWorkTimeDialog(const gui::Window& parent, TwTimeModifierList& list)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle), list_(list) {}

void TwWorkTimeDialog::LoadValues() {
    // Without the page Find gives null, which Bind takes as nothing to do.
    editor_.Bind(GetControlList().Find(binding::UString(kPage), nullptr), list_);
}

void TwWorkTimeDialog::StoreValues() {
    editor_.Store(list_);
}

void TwWorkTimeDialog::HandleControl(const binding::UString& name) {
    if (name == binding::UString(u"!Ok")) {
        gui::Window focus;
        if (editor_.Check(focus)) {
            End(1);
            return;
        }
        (void)gui::MessageBox(GetWindow(), gui::kMessageOk | gui::kMessageInfo,
                              binding::Narrow(TwResId(kBadSpanText).LoadUString()), kBadSpanText)
            .Execute();
        // End was not called, so the dialog stays open for the user to correct the time.
        if (!focus.IsEmpty()) focus.GrabFocus();
    } else if (name == binding::UString(u"!Cancel")) {
        End(0);
    }
}
