// The window of the task form's "!Participants" control: one participant list, filling it whole. GUI thread only.
#pragma once

#include <memory>

#include "client/itemforms/TwParticipantListWindow.h"
#include "client/session/LocalDataView.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwFrame;
struct TwParticipantBrowserConfig;

class TwTaskParticipantsWindow final : public gui::WindowHandler {
public:
    static constexpr const char16_t* kBrowserHelpPath = u"Window/Cmbview/TaskDetails/Participants/Browser";
    static constexpr const char16_t* kNameFieldHelpPath = u"Window/Cmbview/TaskDetails/Participants/List";
    // frame may be null; config must outlive the window.
    TwTaskParticipantsWindow(const gui::Window& parent, const LocalDataViewRef& dataView, TwFrame* frame,
                                TwParticipantBrowserConfig& config);
    ~TwTaskParticipantsWindow() override;
    TwTaskParticipantsWindow(const TwTaskParticipantsWindow&) = delete;
    TwTaskParticipantsWindow& operator=(const TwTaskParticipantsWindow&) = delete;

    gui::Window GetWindow() const { return window_; }
    TwParticipantListWindow& GetListWindow() { return *child_; }
    TwParticipantBrowser& GetBrowser() { return GetListWindow().GetBrowser(); }

    void OnResize() override;

private:
    gui::Window window_;
    std::unique_ptr<TwParticipantListWindow> child_;
};
