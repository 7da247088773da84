// The month view's vertical scroll bar: a week a step through a period of
// months around the shown dates. It keeps the thumb where the user last
// let go and the period's length. GUI thread only.
#pragma once

#include <cstdint>

#include <functional>

#include "platform/gui/event.h"
#include "platform/gui/scroll_bar.h"

class TwMonthScrollBar {
public:
    static constexpr uint32_t kStyle = 0x102000;

    void Create(const gui::Window& parent);
    // A right press on the bar becomes owner's context command, at the
    // press in the owner window's pixels; the owner window takes the focus.
    void ForwardContextCommands(const gui::Window& owner, std::function<void(const gui::CommandEvent&)> command);
    void Destroy();
    // Remembers the thumb, then calls then.
    void EndScroll(const std::function<void()>& then);

    gui::ScrollBar bar;
    int32_t lastThumbPos = 0;
    uint32_t rangeInMonths = 0;  // 0 until the view sets a period
};
