// The window of the event form's "!ParticipantsBusy" control: the participant
// list beside the free/busy view, filling it whole. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "client/itemforms/TwParticipantsBusySplitter.h"
#include "client/session/LocalDataView.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwFrame;
struct TwParticipantBrowserConfig;

class TwEventParticipantsWindow final : public gui::WindowHandler {
public:
    static constexpr const char16_t* kBrowserHelpPath = u"Window/Cmbview/EventDetails/Participants/Browser";
    static constexpr const char16_t* kNameFieldHelpPath = u"Window/Cmbview/EventDetails/Participants/List";
    // The title of the list's "Name" column here.
    static constexpr uint16_t kNameHeader = 730;

    // frame may be null; config must outlive the window.
    TwEventParticipantsWindow(const gui::Window& parent, const LocalDataViewRef& dataView, TwFrame* frame,
                                TwParticipantBrowserConfig& config);
    ~TwEventParticipantsWindow() override;
    TwEventParticipantsWindow(const TwEventParticipantsWindow&) = delete;
    TwEventParticipantsWindow& operator=(const TwEventParticipantsWindow&) = delete;

    gui::Window GetWindow() const { return window_; }
    TwParticipantsBusySplitter& GetSplitter() { return *child_; }
    TwParticipantListWindow& GetListWindow() { return child_->GetListWindow(); }
    TwBusyView& GetBusyView() { return child_->GetBusyView(); }
    TwParticipantBrowser& GetBrowser() { return GetListWindow().GetBrowser(); }

    void OnResize() override;

private:
    gui::Window window_;
    std::unique_ptr<TwParticipantsBusySplitter> child_;
};
