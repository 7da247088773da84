/*
 * Carries text between a UString property and an edit window, converting it with ToWindowText on
 * the way in and FromWindowText on the way out. The flags read from the record decide the window's
 * kind and style, so they take effect only when CreateControlWindow runs.
 */
#include "client/forms/FmxEditControl.h"

#include "client/forms/FmxRecordReader.h"

FmxEditControl::FmxEditControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                               const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            const uint16_t flags = r.Flags();
            if (flags & 0x0001) multiLine_ = r.Flag();
            if (flags & 0x0002) firstStyle_ = r.Flag();
            if (flags & 0x0004) secondStyle_ = r.Flag();
        });
    }
}

FmxEditControl::FmxEditControl(FmxControl* parent, FmxControlList& list) : FmxControlControl(parent, list) {}

uint32_t FmxEditControl::GetStyle() const {
    // The style bits are added independently: the first alone gives 0x80002108, both together
    // 0x81002108.
    return kBaseStyle | (firstStyle_ ? kFirstStyleBit : 0) | (secondStyle_ ? kSecondStyleBit : 0);
}

gui::Window FmxEditControl::CreateControlWindow() {
    return gui::Window::Create(multiLine_ ? gui::WindowKind::kMultiLineEdit : gui::WindowKind::kEdit,
                               GetParentWindow(), GetStyle());
}

void FmxEditControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    GetWindow(true).SetText(ToWindowText(TextOf(value)));
}

TwValueHolder FmxEditControl::GetValue(FmxValueBinding& /*binding*/) {
    TwValueHolder out;
    InsertUString(out, FromWindowText(GetWindow(true).GetText()));
    return out;
}

int32_t FmxEditControl::DefaultPrefSize(bool vertical) {
    return vertical ? Units(true, multiLine_ ? 32 : 12) : Units(false, 50);
}

int32_t FmxEditControl::DefaultMinSize(bool vertical) {
    return vertical ? Units(true, 12) : Units(false, 30);
}

int32_t FmxEditControl::DefaultMaxSize(bool vertical) {
    // A one-line entry has 12 units as minimum, preferred and maximum height, so layout cannot
    // stretch it; width, and the height of a multi-line entry, have no upper limit.
    return vertical && !multiLine_ ? Units(true, 12) : kUnset;
}
