/*
 * Creates and tears down the scroll bar, notes its thumb before the end-of-scroll callback, and
 * passes context commands on to the owner window.
 */
#include "client/views/month/TwMonthScrollBar.h"

#include <utility>

#include "platform/gui/scroll_bar_steps.h"

void TwMonthScrollBar::Create(const gui::Window& parent) { bar = gui::ScrollBar::Create(parent, kStyle); }

void TwMonthScrollBar::Destroy() {
    // Both handlers are dropped first, so destroying the bar cannot call back into the view.
    bar.SetScrollHandler(nullptr);
    bar.SetEndScrollHandler(nullptr);
    bar.Destroy();
}

void TwMonthScrollBar::EndScroll(const std::function<void()>& then) {
    lastThumbPos = bar.GetThumbPos();
    if (then) then();
}

void TwMonthScrollBar::ForwardContextCommands(const gui::Window& owner,
                                              std::function<void(const gui::CommandEvent&)> command) {
    gui::SetContextCommandHandler(bar, [this, owner, command = std::move(command)](const gui::CommandEvent& event) {
        // With the bar at 300,20 a press at 5,8 is passed on as 305,28.
        gui::CommandEvent moved = event;
        const gui::Point at = bar.GetPos();
        moved.x += at.x;
        moved.y += at.y;
        gui::Window(owner).GrabFocus();
        command(moved);
    });
}
