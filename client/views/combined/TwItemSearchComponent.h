// The child frame "itemsearch" of the combined view: the area of the item
// search form, which the hook registry's maker supplies. Without a maker
// the frame stands empty and the view's calls reach nothing. The form's
// page fills the pane, which outlives the component.
#pragma once

#include <cstdint>
#include <memory>

#include "client/frame/TwChildFrame.h"
#include "client/session/TwItemSearchForm.h"

class TwPaneWindow;

class TwItemSearchComponent final : public TwChildFrame {
public:
    TwItemSearchComponent(TwFrame& parent, TwPaneWindow& pane, const UString& name, LocalDataViewRef dataView);
    ~TwItemSearchComponent() override;

    void BindTarget(const UString& calendarUid, bool events);
    void ShowSearchPage(bool shown, bool dayVariant);
    void ClearSearch();
    void OnViewModeChanged(uint16_t* modeStore);
    TwItemSearchForm* GetForm() const { return form_.get(); }

private:
    std::unique_ptr<TwItemSearchForm> form_;
};
