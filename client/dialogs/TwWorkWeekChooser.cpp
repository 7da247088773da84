/*
 * Shows a week as seven check boxes and converts between them and a seven-bit mask. Bind finds the
 * boxes and works out one rotation, which labels, SetMask and GetMask must all apply alike. Once
 * bound, the ticks are what counts, and mask_ is just the last value set. Clicks go through
 * OnDayClicked, which puts back the last remaining day before it reports the change.
 */
#include "client/dialogs/TwWorkWeekChooser.h"

#include <string>

#include "client/forms/FmxControl.h"
#include "platform/gui/application.h"

namespace {

constexpr uint16_t kDays = 7;
constexpr uint16_t kWeekBits = 0x7F;

}  // namespace

TwWorkWeekChooser::~TwWorkWeekChooser() {
    if (boxes_ == nullptr) return;
    // The boxes outlive the chooser on their form.
    for (gui::CheckBox& box : *boxes_) {
        // The handlers capture this, so a later click would otherwise call into a destroyed
        // chooser.
        if (!box.IsEmpty()) box.SetClickHandler(nullptr);
    }
}

void TwWorkWeekChooser::Bind(FmxControl* container, uint16_t firstWeekday) {
    // For firstWeekday 1 the rotation is 6: day 1 lands in slot (1 + 6) % 7 = 0 and day 0 in slot
    // 6. The outer modulo turns 7 into 0 when the week starts with day 0.
    rotation_ = static_cast<uint16_t>((kDays - firstWeekday % kDays) % kDays);
    boxes_.reset();
    if (container == nullptr) return;
    boxes_ = std::make_unique<Boxes>();
    for (uint16_t n = 0; n < kDays; ++n) {
        const std::u16string name = u"!Weekday_" + std::u16string(1, static_cast<char16_t>(u'0' + n));
        FmxControl* child = container->FindChild(binding::UString(name));
        gui::CheckBox box = child != nullptr ? gui::CheckBox::From(child->GetWindow(true)) : gui::CheckBox();
        (*boxes_)[n] = box;
        if (!box.IsEmpty()) box.SetClickHandler([this, box] { (void)OnDayClicked(box); });
    }
    if (rotation_ == 0) return;
    // The labels move round by the rotation, so the row starts with the
    // first weekday's name.
    std::array<std::string, kDays> labels;
    // All labels are read before any is written, as writing in place would overwrite names still
    // to be moved.
    for (uint16_t slot = 0; slot < kDays; ++slot) {
        if (!(*boxes_)[slot].IsEmpty()) labels[slot] = (*boxes_)[slot].GetText();
    }
    for (uint16_t j = 0; j < kDays; ++j) {
        gui::CheckBox& box = (*boxes_)[(j + rotation_) % kDays];
        if (!box.IsEmpty()) box.SetText(labels[j]);
    }
}

void TwWorkWeekChooser::SetMask(uint16_t mask) {
    mask_ = mask & kWeekBits;
    if (boxes_ == nullptr) return;
    for (uint16_t i = 0; i < kDays; ++i) {
        gui::CheckBox& box = (*boxes_)[(i + rotation_) % kDays];
        if (!box.IsEmpty()) box.SetChecked((mask_ >> i) & 1);
    }
}

// Read from the boxes when bound; a day whose box is missing counts as not ticked, even if SetMask
// had its bit.
uint16_t TwWorkWeekChooser::GetMask() const {
    if (boxes_ == nullptr) return mask_;
    uint16_t mask = 0;
    for (uint16_t n = 0; n < kDays; ++n) {
        const gui::CheckBox& box = (*boxes_)[(n + rotation_) % kDays];
        if (!box.IsEmpty() && box.IsChecked()) mask |= static_cast<uint16_t>(1U << n);
    }
    return mask;
}

int TwWorkWeekChooser::OnDayClicked(const gui::CheckBox& box) {
    // The click has cleared the last day, so it is ticked again with a beep; the change link is
    // still called.
    if (GetMask() == 0) {
        gui::CheckBox clicked = box;
        clicked.SetChecked(true);
        gui::Application::Beep();
    }
    if (changeLink_) changeLink_(*this);
    return 0;
}

gui::CheckBox TwWorkWeekChooser::GetBox(uint16_t slot) const {
    return boxes_ != nullptr && slot < kDays ? (*boxes_)[slot] : gui::CheckBox();
}
