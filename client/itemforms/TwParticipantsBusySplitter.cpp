/*
 * Places the participant list and the busy view side by side and couples them. The view takes its
 * rows from the list's row model, and a scroll hook moves it along with the list. The couplings
 * refer to objects in the other half, so they are undone before either half is destroyed.
 */
#include "client/itemforms/TwParticipantsBusySplitter.h"

#include "client/itemforms/TwBusyViewAxis.h"
#include "platform/gui/browse_box.h"

TwParticipantsBusySplitter::TwParticipantsBusySplitter(const gui::Window& parent, const LocalDataViewRef& dataView,
                                                       TwFrame* frame, TwParticipantBrowserConfig& config)
    : split_(gui::SplitWindow::Create(parent, kStyle | gui::kStyleSplitSideBySide)) {
    list_ = std::make_unique<TwParticipantListWindow>(split_, dataView, frame, config);
    busy_ = std::make_unique<TwBusyViewFrame>(split_, dataView, frame);
    (void)split_.InsertItem(kListItem, list_->GetWindow(), kShare, gui::kSplitItemShare);
    (void)split_.InsertItem(kBusyItem, busy_->GetWindow(), kShare, gui::kSplitItemShare);

    TwParticipantBrowser& browser = list_->GetBrowser();
    TwBusyView& view = busy_->GetBusyView();
    view.AttachParticipantModel(browser.GetRowModel());
    view.SetVerticalScrollTarget(browser.GetBrowseBox().GetDataWindow());
    // Done after both halves are in the split, because the height is computed from their window
    // positions.
    list_->SetNameLineHeight(LevelNameLineHeight());
    browser.SetScrollHook([&view](int32_t top) { view.ScrollToRow(top); });
    split_.SetSplitHandler([this](uint16_t, int32_t) { SplitMoved(); });
    split_.Show();
}

TwParticipantsBusySplitter::~TwParticipantsBusySplitter() {
    split_.SetSplitHandler(nullptr);
    // The view hears the list's rows: it goes first.
    busy_->GetBusyView().AttachParticipantModel(nullptr);
    // The hook holds a reference to the busy view, so it must go before busy_ is reset.
    list_->GetBrowser().SetScrollHook(nullptr);
    busy_.reset();
    list_.reset();
    split_.Destroy();
}

// Adds up the offsets down to the busy view's first row and subtracts those on the list's side.
// With all positions 0, a day header of 20, a time scale of 20, a row height of 18 and a list
// header of 20, the result is 20 + 20 + 18 + 1 - 20 = 39.
int32_t TwParticipantsBusySplitter::LevelNameLineHeight() {
    const TwBusyViewAxis& axis = GetBusyView().GetAxis();
    TwParticipantBrowser& browser = list_->GetBrowser();
    const gui::BrowseBox& box = browser.GetBrowseBox();
    const int32_t header = box.GetHeaderBar() != nullptr ? box.GetDataRowHeight() + 4 : 0;
    return axis.dayHeaderHeight + axis.timeScaleHeight + axis.rowHeight + GetBusyView().GetWindow().GetPos().y +
           busy_->GetWindow().GetPos().y - list_->GetWindow().GetPos().y - box.GetWindow().GetPos().y + 1 - header;
}

void TwParticipantsBusySplitter::SplitMoved() {
    for (const uint16_t id : {kBusyItem, kListItem}) {
        if (split_.GetItemSize(id) < 1) split_.SetItemSize(id, 1);
    }
}
