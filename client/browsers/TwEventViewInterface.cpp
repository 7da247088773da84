/*
 * Passes the component's operations on to the owner set on the view, each after checking that
 * there is one. Nothing is cached here: GetSelection hands out the owner's own list, so a change
 * made through one view shows in the others with that owner.
 */
#include "client/browsers/TwEventViewInterface.h"

using binding::UString;

void TwEventViewInterface::SetViewMode(uint16_t mode) {
    if (owner_ == nullptr) return;
    // The mode is stored before the notice, so ModeChanged already finds the new value.
    owner_->SetViewModeValue(mode);
    owner_->ModeChanged();
}

std::vector<UString>* TwEventViewInterface::GetSelection() {
    return owner_ != nullptr ? &owner_->GetSelection() : nullptr;
}

void TwEventViewInterface::ClearSelection() {
    if (owner_ != nullptr) owner_->GetSelection().clear();
}

void TwEventViewInterface::SelectOnly(const UString& uid) {
    if (owner_ == nullptr) return;
    std::vector<UString>& selection = owner_->GetSelection();
    selection.clear();
    selection.push_back(uid);
}

bool TwEventViewInterface::IsSelected(const UString& uid) {
    if (owner_ == nullptr) return false;
    const std::vector<UString>& selection = owner_->GetSelection();
    for (size_t i = selection.size(); i > 0; --i) {
        if (selection[i - 1] == uid) return true;
    }
    return false;
}

void TwEventViewInterface::StepViewMode(const gui::Event& event) {
    if (owner_ != nullptr) owner_->StepViewMode(event);
}

TwCalendarControl* TwEventViewInterface::GetCalendarControl() {
    return owner_ != nullptr ? owner_->GetCalendarControl() : nullptr;
}
