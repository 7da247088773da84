// The plain window around the free/busy view beside the participant list:
// it fills the view to its output size and hands the focus on to it.
#pragma once

#include <cstdint>
#include <memory>

#include "client/itemforms/TwBusyView.h"
#include "client/session/LocalDataView.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwFrame;

class TwBusyViewFrame final : public gui::WindowHandler {
public:
    static constexpr uint32_t kStyle = 0x540;
    static constexpr uint32_t kBusyViewStyle = 0x108;

    // frame may be null.
    TwBusyViewFrame(const gui::Window& parent, const LocalDataViewRef& dataView, TwFrame* frame);
    ~TwBusyViewFrame() override;
    TwBusyViewFrame(const TwBusyViewFrame&) = delete;
    TwBusyViewFrame& operator=(const TwBusyViewFrame&) = delete;

    gui::Window GetWindow() const { return window_; }
    TwBusyView& GetBusyView() { return *view_; }

    void OnResize() override;
    bool OnEvent(const gui::Event& event) override;

private:
    gui::Window window_;
    std::unique_ptr<TwBusyView> view_;
};
