// The event form's participants page: the participant list on the left and
// the free/busy view on the right in a split window, each participant's
// row of the list level with the participant's row of busy times. The busy
// view follows the list's rows and scrolls with it. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "client/itemforms/TwBusyViewFrame.h"
#include "client/itemforms/TwParticipantListWindow.h"
#include "client/session/LocalDataView.h"
#include "platform/gui/split_window.h"

class TwFrame;
struct TwParticipantBrowserConfig;

class TwParticipantsBusySplitter final {
public:
    static constexpr uint32_t kStyle = 0x1000110;
    static constexpr uint16_t kListItem = 1;
    static constexpr uint16_t kBusyItem = 2;
    static constexpr int32_t kShare = 50;

    // frame may be null; config must outlive the splitter.
    TwParticipantsBusySplitter(const gui::Window& parent, const LocalDataViewRef& dataView, TwFrame* frame,
                               TwParticipantBrowserConfig& config);
    ~TwParticipantsBusySplitter();
    TwParticipantsBusySplitter(const TwParticipantsBusySplitter&) = delete;
    TwParticipantsBusySplitter& operator=(const TwParticipantsBusySplitter&) = delete;

    gui::SplitWindow GetWindow() const { return split_; }
    TwParticipantListWindow& GetListWindow() { return *list_; }
    TwBusyViewFrame& GetBusyFrame() { return *busy_; }
    TwBusyView& GetBusyView() { return busy_->GetBusyView(); }

    // The height of the list's name line that puts its first participant
    // row level with the busy view's, from the windows' positions as they
    // stand.
    int32_t LevelNameLineHeight();
    // After the user moved the split: an item squeezed below 1 gets 1.
    void SplitMoved();

private:
    gui::SplitWindow split_;
    std::unique_ptr<TwParticipantListWindow> list_;
    std::unique_ptr<TwBusyViewFrame> busy_;
};
