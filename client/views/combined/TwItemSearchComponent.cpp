#include "client/views/combined/TwItemSearchComponent.h"

#include "client/session/TwHookRegistry.h"

TwItemSearchComponent::TwItemSearchComponent(TwFrame& parent, const gui::Window& pane, const UString& name,
                                             LocalDataViewRef dataView)
    : TwChildFrame(parent, nullptr, pane, name, std::move(dataView)) {
    if (const auto& maker = TwHookRegistry::Get().GetItemSearchMaker()) form_ = maker(*this, pane);
}

TwItemSearchComponent::~TwItemSearchComponent() = default;

void TwItemSearchComponent::BindTarget(const UString& calendarUid, bool events) {
    if (form_) form_->BindTarget(calendarUid, events);
}

void TwItemSearchComponent::ShowSearchPage(bool shown, bool dayVariant) {
    if (form_) form_->ShowSearchPage(shown, dayVariant);
}

void TwItemSearchComponent::ClearSearch() {
    if (form_) form_->ClearSearch();
}

void TwItemSearchComponent::OnViewModeChanged(uint16_t* modeStore) {
    // The form gets the mode itself, never the store it lives in.
    if (form_ && modeStore != nullptr) form_->OnTargetViewChanged(*modeStore);
}
