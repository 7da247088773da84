/*
 * Moves a user's account between a TwResource and six controls of a form page. Bind has to come
 * first: it looks the controls up and decides what is shown and enabled. Load then fills the
 * controls from the record, and Store reads them back. A control the form lacks becomes an empty
 * window that the later steps skip, so Store leaves that field of the record as it was.
 */
#include "client/explorer/TwUserAccountBlock.h"

#include "client/forms/FmxControl.h"
#include "core/items/TwResource.h"
#include "platform/binding/ustring.h"

namespace {

// Passes a null page on as a null control, which WindowOf turns into an empty window; Bind
// therefore needs no checks of its own for a missing page.
FmxControl* Child(FmxControl* page, const char16_t* name) {
    return page != nullptr ? page->FindChild(binding::UString(name)) : nullptr;
}

gui::Window WindowOf(FmxControl* control) { return control != nullptr ? control->GetWindow(true) : gui::Window(); }

// A right the logged-in user may not grant is not shown at all.
void Hide(FmxControl* control) {
    if (control == nullptr) return;
    // The control is marked hidden even when PeekWindow gives no window to hide.
    control->SetHidden(true);
    gui::Window window = control->PeekWindow();
    if (!window.IsEmpty()) window.Show(false);
}

void SetText(gui::Window& window, const binding::UString& text) {
    if (!window.IsEmpty()) window.SetText(binding::Narrow(text));
}

void ReadText(const gui::Window& window, binding::UString& text) {
    if (!window.IsEmpty()) text = binding::Wide(window.GetText());
}

}  // namespace

void TwUserAccountBlock::Bind(FmxControl* page, bool readOnly, bool isAdmin, bool onlyAdmin) {
    name_ = WindowOf(Child(page, u"!Name"));
    login_ = WindowOf(Child(page, u"!Login"));
    password_ = WindowOf(Child(page, u"!Password"));
    email_ = WindowOf(Child(page, u"!EMail"));
    FmxControl* adminControl = Child(page, u"!IsAdmin");
    FmxControl* removeControl = Child(page, u"!MayRemoveForeignItems");
    isAdmin_ = gui::CheckBox::From(WindowOf(adminControl));
    mayRemove_ = gui::CheckBox::From(WindowOf(removeControl));
    // The password bit is added to the style the window already has, so its other style bits stay
    // set.
    if (!password_.IsEmpty()) password_.SetStyle(password_.GetStyle() | gui::kStylePassword);
    // Hiding does not unbind: isAdmin_ and mayRemove_ keep their windows, so Load still sets the
    // hidden boxes and Store still reads them.
    if (!isAdmin) {
        Hide(adminControl);
        Hide(removeControl);
    }
    if (readOnly) {
        for (gui::Window* window : {&name_, &login_, &password_, &email_}) {
            if (!window->IsEmpty()) window->Enable(false);
        }
        if (!isAdmin_.IsEmpty()) isAdmin_.Enable(false);
        if (!mayRemove_.IsEmpty()) mayRemove_.Enable(false);
    }
    if (onlyAdmin && !isAdmin_.IsEmpty()) isAdmin_.Enable(false);
    if (!mayRemove_.IsEmpty()) mayRemove_.Enable(isAdmin);
}

void TwUserAccountBlock::Load(const TwResource& resource) {
    SetText(name_, resource.Name);
    SetText(login_, resource.Login);
    SetText(password_, resource.Password);
    SetText(email_, resource.EMail);
    if (!isAdmin_.IsEmpty()) isAdmin_.SetChecked(resource.IsAdministrator != 0);
    if (!mayRemove_.IsEmpty()) mayRemove_.SetChecked(resource.MayRemoveForeignItems != 0);
}

void TwUserAccountBlock::Store(TwResource& resource) const {
    ReadText(name_, resource.Name);
    ReadText(login_, resource.Login);
    ReadText(password_, resource.Password);
    ReadText(email_, resource.EMail);
    if (!isAdmin_.IsEmpty()) resource.IsAdministrator = isAdmin_.IsChecked() ? 1 : 0;
    if (!mayRemove_.IsEmpty()) resource.MayRemoveForeignItems = mayRemove_.IsChecked() ? 1 : 0;
}

void TwUserAccountBlock::FocusLogin() {
    if (!login_.IsEmpty()) login_.GrabFocus();
}
