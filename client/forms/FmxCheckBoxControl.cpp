/*
 * Shows a bool as a check box and switches other controls on or off with it. A click, a newly made
 * window and a loaded value all end in ApplyDependents, which passes the state to the control list
 * under two sets of names. The state is held by the window alone, so loading and storing a value
 * both make the window first.
 */
#include "client/forms/FmxCheckBoxControl.h"

#include "client/forms/FmxControlList.h"
#include "client/forms/FmxRecordReader.h"
#include "platform/gui/check_box.h"

namespace {

constexpr uint32_t kStyle = 0x80000100;

}  // namespace

FmxCheckBoxControl::FmxCheckBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                       const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) {
        // The label has its own flags behind the control part, so the two reads must keep this
        // order.
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            if (r.Flags() & 0x0001) label_ = r.Text();
        });
    }
}

FmxCheckBoxControl::FmxCheckBoxControl(FmxControl* parent, FmxControlList& list)
    : FmxControlControl(parent, list) {}

// Prefers the text of an existing window to label. Measuring a text needs a real window, so that
// path makes one if there is none; the height and the width without a text do not.
int32_t FmxCheckBoxControl::ButtonMinSize(FmxControl& control, const binding::UString& label, bool vertical) {
    if (vertical) return Units(true, 8);
    const gui::Window existing = control.PeekWindow();
    const std::string text = existing.IsEmpty() ? ToWindowText(label) : existing.GetText();
    if (text.empty()) return Units(false, 30);
    const gui::Window window = control.GetWindow(true);
    gui::OutputDevice device(window);
    return device.GetCtrlTextSize(text).width + Units(false, 15);
}

bool FmxCheckBoxControl::IsChecked() const {
    return gui::CheckBox::From(PeekWindow()).GetState() == 1;
}

gui::Window FmxCheckBoxControl::CreateControlWindow() {
    gui::CheckBox box = gui::CheckBox::Create(GetParentWindow(), kStyle);
    box.SetText(ToWindowText(label_));
    box.SetClickHandler([this] { UpdateDependents(); });
    ApplyDependents(box.IsChecked());  // the window is not yet the control's
    return box;
}

void FmxCheckBoxControl::UpdateDependents() {
    ApplyDependents(IsChecked());
}

void FmxCheckBoxControl::ApplyDependents(bool checked) {
    // A name in both lists follows the second call: while checked it is enabled, then disabled
    // again.
    GetControlList().EnableNamed(GetEnabledWhenChecked(), checked);
    GetControlList().EnableNamed(GetEnabledWhenUnchecked(), !checked);
}

void FmxCheckBoxControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    bool checked = false;
    (void)ExtractBool(value, checked);  // another kind shows unchecked
    gui::CheckBox::From(GetWindow(true)).SetChecked(checked);
    UpdateDependents();
}

TwValueHolder FmxCheckBoxControl::GetValue(FmxValueBinding& /*binding*/) {
    // IsChecked just peeks at the window, so it has to exist before the state is asked for.
    GetWindow(true);
    TwValueHolder out;
    InsertBool(out, IsChecked());
    return out;
}
