/*
 * Makes the search form once, in the constructor, then passes the view's calls on to it and places
 * the pages it hands back in the pane.
 */
#include "client/views/combined/TwItemSearchComponent.h"

#include "client/session/TwHookRegistry.h"
#include "client/views/combined/TwPaneWindow.h"

TwItemSearchComponent::TwItemSearchComponent(TwFrame& parent, TwPaneWindow& pane, const UString& name,
                                             LocalDataViewRef dataView)
    : TwChildFrame(parent, nullptr, pane.GetWindow(), name, std::move(dataView)) {
    if (const auto& maker = TwHookRegistry::Get().GetItemSearchMaker()) form_ = maker(*this, pane.GetWindow());
    if (form_) {
        // SetChild only stores the window, so Resize must follow or the new page keeps its old
        // size. The lambda holds the pane by reference, so the pane must outlive the form.
        form_->SetPageHolder([&pane](const gui::Window& page) {
            pane.SetChild(page);
            pane.Resize();
        });
    }
}

// The form goes first: it takes its page out of the pane.
TwItemSearchComponent::~TwItemSearchComponent() {
    form_.reset();
}

void TwItemSearchComponent::BindTarget(const UString& calendarUid, bool events) {
    if (form_) form_->BindTarget(calendarUid, events);
}

void TwItemSearchComponent::ShowSearchPage(bool shown, bool dayVariant) {
    if (form_) form_->ShowSearchPage(shown, dayVariant);
}

void TwItemSearchComponent::ClearSearch() {
    if (form_) form_->ClearSearch();
}

// A null store tells the form nothing.
void TwItemSearchComponent::OnViewModeChanged(uint16_t* modeStore) {
    // The form gets the mode itself, never the store it lives in.
    if (form_ && modeStore != nullptr) form_->OnTargetViewChanged(*modeStore);
}
