// A window that shows content larger than itself: a client area holding the
// content's windows, a horizontal and a vertical scroll bar that appear only
// when the content does not fit, and the box in the corner between them.
// Scrolling moves the client area's origin (minus the scroll position),
// moves its child windows along when asked to, and repaints only what the
// scroll uncovered. Sizes are pixels.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/scroll_bar.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwScrollWindow : public gui::WindowHandler {
public:
    // Option bits.
    static constexpr uint16_t kMoveChildren = 0x8;
    static constexpr uint16_t kCentreHorizontally = 0x4;
    static constexpr uint16_t kCentreVertically = 0x2;

    TwScrollWindow(const gui::Window& parent, uint32_t style, uint16_t options);
    ~TwScrollWindow() override;
    TwScrollWindow(const TwScrollWindow&) = delete;
    TwScrollWindow& operator=(const TwScrollWindow&) = delete;

    // The scroll window itself.
    gui::Window GetWindow() const { return window_; }
    // The parent window of the content's windows.
    gui::Window GetClientWindow() const { return client_; }
    // Stores the content's size; relayout runs the resize handling at once.
    void SetContentSize(gui::Size size, bool relayout);
    gui::Size GetContentSize() const { return content_; }
    // Called after every scroll the user ends.
    void SetScrollLink(std::function<void(TwScrollWindow&)> link) { link_ = std::move(link); }
    // How far the content scrolled on the axis since the last scroll
    // notification (positive: towards its end).
    int32_t GetScrollDelta(bool vertical) const { return delta_[vertical]; }
    // The client area's origin: minus the scroll position.
    gui::Point GetOrigin() const { return origin_; }
    // Moves the content by (dx, dy), kept inside the content.
    void ScrollBy(int32_t dx, int32_t dy);
    // Lays out bars, corner box and client area for the window's size.
    void Resize();
    // The size of both bars; the style settings' scroll-bar size at first.
    void SetBarSize(int32_t size);
    int32_t GetBarSize() const { return barSize_; }
    bool IsBarShown(bool vertical) const { return vertical ? vShown_ : hShown_; }
    gui::Window GetCornerBox() const { return corner_; }
    const gui::ScrollBar& GetBar(bool vertical) const { return vertical ? vBar_ : hBar_; }

    // Window handler.
    void OnResize() override;
    bool OnEvent(const gui::Event& event) override;

private:
    // Applies origin to the client area and moves its children along.
    void SetOffset(gui::Point origin);
    void OnBarScroll(bool vertical);
    void OnEndScroll();

    gui::Window window_;
    gui::Window client_;
    gui::ScrollBar hBar_;
    gui::ScrollBar vBar_;
    gui::Window corner_;
    gui::Size content_;
    gui::Point origin_;
    bool moveChildren_ = false;
    bool centre_[2] = {false, false};  // across, down
    bool hShown_ = false;
    bool vShown_ = false;
    int32_t barSize_ = 0;
    int32_t delta_[2] = {0, 0};  // across, down: scrolled since the last notification
    std::function<void(TwScrollWindow&)> link_;
};
