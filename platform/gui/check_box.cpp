/*
 * Works on a QCheckBox through a Window handle that is resolved again on each use. A handle that
 * is empty or of another kind resolves to null, so setting does nothing and the state reads 0.
 */
#include "platform/gui/check_box.h"

#include <QCheckBox>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// The kind test must come first, as static_cast checks nothing.
QCheckBox* BoxOf(const Window& window) {
    return window.GetKind() == WindowKind::kCheckBox ? static_cast<QCheckBox*>(WidgetOf(window)) : nullptr;
}

}  // namespace

CheckBox CheckBox::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kCheckBox, parent, style));
}

CheckBox CheckBox::From(const Window& window) {
    return BoxOf(window) != nullptr ? CheckBox(window) : CheckBox();
}

void CheckBox::SetChecked(bool checked) {
    if (QCheckBox* box = BoxOf(*this)) box->setChecked(checked);
}

uint16_t CheckBox::GetState() const {
    const QCheckBox* box = BoxOf(*this);
    return box != nullptr && box->isChecked() ? 1 : 0;
}

}  // namespace gui
