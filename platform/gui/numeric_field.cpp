/*
 * Keeps a number field's bounds and value in its widget, looked up anew on each call, so that
 * handles on the same window share them and a handle that finds no such widget reads 0 and changes
 * nothing.
 */
#include "platform/gui/numeric_field.h"

#include "platform/gui/field_widget.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// The kind is tested before the downcast, which is only valid for a number field's widget.
FieldWidget* NumericOf(const Window& window) {
    return window.GetKind() == WindowKind::kNumericField ? static_cast<FieldWidget*>(WidgetOf(window)) : nullptr;
}

}  // namespace

NumericField NumericField::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kNumericField, parent, style));
}

NumericField NumericField::From(const Window& window) {
    return NumericOf(window) != nullptr ? NumericField(window) : NumericField();
}

// Keeps minimum <= maximum: with 0..10, a minimum of 20 makes the range 20..20.
void NumericField::SetMin(int32_t minimum) {
    if (FieldWidget* f = NumericOf(*this)) {
        f->minimum = minimum;
        if (f->maximum < minimum) f->maximum = minimum;
    }
}

void NumericField::SetMax(int32_t maximum) {
    if (FieldWidget* f = NumericOf(*this)) {
        f->maximum = maximum;
        if (f->minimum > maximum) f->minimum = maximum;
    }
}

int32_t NumericField::GetMin() const {
    const FieldWidget* f = NumericOf(*this);
    return f != nullptr ? static_cast<int32_t>(f->minimum) : 0;
}

int32_t NumericField::GetMax() const {
    const FieldWidget* f = NumericOf(*this);
    return f != nullptr ? static_cast<int32_t>(f->maximum) : 0;
}

bool NumericField::SetValue(int32_t value) {
    FieldWidget* f = NumericOf(*this);
    // Both bounds are allowed values.
    if (f == nullptr || value < f->minimum || value > f->maximum) return false;
    f->SetValue(value);
    return true;
}

int32_t NumericField::GetValue() const {
    const FieldWidget* f = NumericOf(*this);
    return f == nullptr || f->empty ? 0 : static_cast<int32_t>(f->value);
}

}  // namespace gui
