/*
 * Builds a button from the optional fields of its record, settles its name from its role, then
 * makes the matching kind of window. A click passes that name to the control handler, if there is
 * one. The label gives the window its first text, which SetValue can replace; the width is
 * measured from the window's text, not from the label.
 */
#include "client/forms/FmxPushButtonControl.h"

#include <algorithm>

#include "client/forms/FmxControlHandler.h"
#include "client/forms/FmxRecordReader.h"

namespace {

constexpr uint32_t kStyle = 0x80000100;
constexpr uint32_t kStyleFlagBit = 0x10000000;

}  // namespace

FmxPushButtonControl::FmxPushButtonControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                           const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (!readNow) return;
    ReadRecord([this](FmxRecordReader& r) {
        ReadControlPart(r);
        const uint16_t flags = r.Flags();
        if (flags & 0x0001) label_ = r.Text();
        if (flags & 0x0002) styleFlag_ = r.Flag();
        if (flags & 0x0004) cancel_ = r.Flag();
        if (flags & 0x0008) ok_ = r.Flag();
        if (flags & 0x0010) help_ = r.Flag();
    });
    // The defaults come after the read so that a name from the record wins. The tests run in the
    // order CreateControlWindow uses, so a record with both cancel and ok set gives a cancel
    // button named "!Cancel".
    if (cancel_ && GetName().IsEmpty()) SetName(u"!Cancel");
    if (ok_ && GetName().IsEmpty()) SetName(u"!Ok");
    if (help_ && GetName().IsEmpty()) SetName(u"!Help");
    if (cancel_ || ok_ || help_) SetWantsHelpId(false);
}

FmxPushButtonControl::FmxPushButtonControl(FmxControl* parent, FmxControlList& list)
    : FmxControlControl(parent, list) {}

gui::Window FmxPushButtonControl::CreateControlWindow() {
    const uint32_t style = kStyle | (styleFlag_ ? kStyleFlagBit : 0);
    const gui::WindowKind kind = cancel_ ? gui::WindowKind::kCancelButton
                                 : ok_   ? gui::WindowKind::kOkButton
                                 : help_ ? gui::WindowKind::kHelpButton
                                         : gui::WindowKind::kPushButton;
    gui::Window button = gui::Window::Create(kind, GetParentWindow(), style);
    if (!label_.IsEmpty()) button.SetText(ToWindowText(label_));
    // A help button gets no handler here, so its click is not passed on to Click().
    if (kind != gui::WindowKind::kHelpButton) button.SetClickHandler([this] { Click(); });
    return button;
}

void FmxPushButtonControl::Click() {
    if (FmxControlHandler* handler = GetHandler()) handler->HandleControl(GetName());
}

void FmxPushButtonControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    GetWindow(true).SetText(ToWindowText(TextOf(value)));
}

int32_t FmxPushButtonControl::DefaultMinSize(bool vertical) {
    if (vertical) return Units(true, 14);
    // Without a label the width is 40 units, whatever text SetValue has put in the window.
    if (label_.IsEmpty()) return Units(false, 40);
    const gui::Window window = GetWindow(true);
    gui::OutputDevice device(window);
    return device.GetTextSize(window.GetText()).width + 2;
}

int32_t FmxPushButtonControl::DefaultPrefSize(bool vertical) {
    return vertical ? GetMinSize(true) : std::max(GetMinSize(false), Units(false, 40));
}
