/*
 * Wraps QRadioButton and does its own grouping by scanning the parent's children for radio buttons
 * and kStyleGroupStart. A user's click and a program's call both go through SetChecked, which asks
 * GetGroup whom to uncheck.
 */
#include "platform/gui/radio_button.h"

#include <QRadioButton>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Groups are ours, not Qt's (which puts every button of a parent in one).
class RadioWidget : public QRadioButton {
public:
    // With Qt's exclusion left on, checking a button would also uncheck those of the parent's
    // other groups.
    explicit RadioWidget(QWidget* parent) : QRadioButton(parent) { setAutoExclusive(false); }

protected:
    // A click checks the button and never unchecks it.
    void nextCheckState() override { RadioButton::From(WindowOf(this)).SetChecked(true); }
};

QRadioButton* RadioOf(const Window& window) {
    return window.GetKind() == WindowKind::kRadioButton ? static_cast<QRadioButton*>(WidgetOf(window)) : nullptr;
}

}  // namespace

QWidget* MakeRadioWidget(QWidget* parent) {
    return new RadioWidget(parent);
}

RadioButton RadioButton::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kRadioButton, parent, style));
}

RadioButton RadioButton::From(const Window& window) {
    return RadioOf(window) != nullptr ? RadioButton(window) : RadioButton();
}

std::vector<RadioButton> RadioButton::GetGroup() const {
    QRadioButton* self = RadioOf(*this);
    if (self == nullptr) return {};
    QWidget* parent = self->parentWidget();
    if (parent == nullptr) return {*this};
    std::vector<RadioButton> group;
    bool found = false;
    for (QObject* child : parent->children()) {
        const RadioButton button = From(WindowOf(qobject_cast<QWidget*>(child)));
        if (button.IsEmpty()) continue;
        // A group start met after this button ends the search; met earlier, or on the button
        // itself, it drops what was collected. With A and C as starts among A, B, C, D, asking D
        // drops A and B at C and returns C and D, while asking B stops at C.
        if (!group.empty() && (button.GetStyle() & kStyleGroupStart) != 0) {
            if (found) break;
            group.clear();
        }
        group.push_back(button);
        if (button == *this) found = true;
    }
    return group;
}

void RadioButton::SetChecked(bool checked) {
    QRadioButton* self = RadioOf(*this);
    if (self == nullptr) return;
    if (checked) {
        for (const RadioButton& other : GetGroup()) {
            // Qt refuses to uncheck the checked button of an exclusive group; this works because
            // exclusion is off.
            if (!(other == *this)) RadioOf(other)->setChecked(false);
        }
    }
    self->setChecked(checked);
}

bool RadioButton::IsChecked() const {
    const QRadioButton* self = RadioOf(*this);
    return self != nullptr && self->isChecked();
}

}  // namespace gui
