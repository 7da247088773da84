// A scroll bar over a range: the thumb stands for the visible part, so it
// runs from the range's start to its end minus the visible size (the start
// when the range is smaller). The program's moves never call the handlers;
// the user's call the scroll handler at each step (GetDelta tells how far it
// went) and the end handler when the user lets go.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/window.h"

namespace gui {

enum class ScrollStep : uint8_t { kLineUp, kLineDown, kPageUp, kPageDown };

class ScrollBar : public Window {
public:
    ScrollBar() = default;
    // Vertical with kStyleVertical, horizontal otherwise.
    static ScrollBar Create(const Window& parent, uint32_t style);
    // A handle on window when it is a scroll bar; empty otherwise.
    static ScrollBar From(const Window& window);

    // A maximum below the minimum is taken as the minimum. The thumb keeps
    // within the new range.
    void SetRange(int32_t minimum, int32_t maximum);
    int32_t GetRangeMin() const;
    int32_t GetRangeMax() const;
    // What a page step moves; the visible size is what the thumb stands for.
    // Sizes below 0 count as 0, a line size below 1 as 1.
    void SetPageSize(int32_t size);
    int32_t GetPageSize() const;
    void SetVisibleSize(int32_t size);
    int32_t GetVisibleSize() const;
    void SetLineSize(int32_t size);
    int32_t GetLineSize() const;

    // Clamped into the thumb's run.
    void SetThumbPos(int32_t pos);
    int32_t GetThumbPos() const;
    // How far the user's last step moved the thumb (signed).
    int32_t GetDelta() const;

    void SetScrollHandler(std::function<void()> handler);
    void SetEndScrollHandler(std::function<void()> handler);

    // As the user would: one step, or a drag of the thumb to pos (clamped)
    // and letting go. False when the bar is disabled.
    [[nodiscard]] bool Step(ScrollStep step);
    [[nodiscard]] bool DragTo(int32_t pos);

private:
    explicit ScrollBar(const Window& window) : Window(window) {}
};

}  // namespace gui
