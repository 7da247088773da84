/*
 * Translates between a property's value and the checked state of one button window, and keeps the
 * dependent controls in step with that state. The record supplies the starting state and the
 * button's own code; after that the window holds the state, and IsChecked reads it from there.
 * Clicks and SetValue both end in ApplyDependents, unless a select link has taken over the clicks.
 */
#include "client/forms/FmxRadioButtonControl.h"

#include "client/forms/FmxCheckBoxControl.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/FmxRecordReader.h"
#include "client/forms/FmxValueBinding.h"
#include "platform/gui/radio_button.h"

namespace {

constexpr uint32_t kGroupStartStyle = 0x80000500;
constexpr uint32_t kStyle = 0x80000800;

}  // namespace

FmxRadioButtonControl::FmxRadioButtonControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                             const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            const uint16_t flags = r.Flags();
            if (flags & 0x0001) label_ = r.Text();
            if (flags & 0x0002) groupStart_ = r.Flag();
            if (flags & 0x0004) checked_ = r.Flag();
            // A stored word of 0xFFFF becomes -1, which is kNoValue, so it acts like a record
            // without a value.
            if (flags & 0x0008) value_ = static_cast<int16_t>(r.Word());
        });
    }
}

FmxRadioButtonControl::FmxRadioButtonControl(FmxControl* parent, FmxControlList& list)
    : FmxControlControl(parent, list) {}

int32_t FmxRadioButtonControl::DefaultMinSize(bool vertical) {
    return FmxCheckBoxControl::ButtonMinSize(*this, label_, vertical);
}

bool FmxRadioButtonControl::IsChecked() const {
    return gui::RadioButton::From(PeekWindow()).IsChecked();
}

gui::Window FmxRadioButtonControl::CreateControlWindow() {
    gui::RadioButton button = gui::RadioButton::Create(GetParentWindow(), groupStart_ ? kGroupStartStyle : kStyle);
    button.SetText(ToWindowText(label_));
    button.SetChecked(checked_);
    // The link is looked at only while the window is made. With a link set, a click does not
    // update the dependents by itself.
    if (select_) {
        button.SetClickHandler([this] { select_(*this); });
    } else {
        button.SetClickHandler([this] { UpdateDependents(); });
    }
    ApplyDependents(button.IsChecked());  // the window is not yet the control's
    return button;
}

void FmxRadioButtonControl::UpdateDependents() {
    ApplyDependents(IsChecked());
}

void FmxRadioButtonControl::ApplyDependents(bool checked) {
    GetControlList().EnableNamed(GetEnabledWhenChecked(), checked);
    GetControlList().EnableNamed(GetEnabledWhenUnchecked(), !checked);
}

void FmxRadioButtonControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    gui::RadioButton button = gui::RadioButton::From(GetWindow(true));
    bool flag = false;
    uint16_t code = 0;
    if (ExtractBool(value, flag)) {
        button.SetChecked(flag);
    } else if (ExtractUInt16(value, code)) {
        // With value_ 3, code 3 checks the button and code 5 unchecks it. The kNoValue test is
        // needed because -1 cast to 16 bits is 65535 and would otherwise match that code. A value
        // that is neither a bool nor a code leaves the state alone.
        button.SetChecked(value_ != kNoValue && code == static_cast<uint16_t>(value_));
    }
    UpdateDependents();
}

TwValueHolder FmxRadioButtonControl::GetValue(FmxValueBinding& binding) {
    // Asks for the window first, because IsChecked only peeks at it.
    GetWindow(true);
    TwValueHolder out;
    if (value_ == kNoValue) {
        InsertBool(out, IsChecked());
    } else if (IsChecked()) {
        InsertUInt16(out, static_cast<uint16_t>(value_));
    } else {
        // The buttons of one property store in turn: the unchecked ones keep what is there.
        binding.GetValue(GetName(), out);
    }
    return out;
}
