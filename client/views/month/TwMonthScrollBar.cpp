#include "client/views/month/TwMonthScrollBar.h"

void TwMonthScrollBar::Create(const gui::Window& parent) { bar = gui::ScrollBar::Create(parent, kStyle); }

void TwMonthScrollBar::Destroy() {
    bar.SetScrollHandler(nullptr);
    bar.SetEndScrollHandler(nullptr);
    bar.Destroy();
}

void TwMonthScrollBar::EndScroll(const std::function<void()>& then) {
    lastThumbPos = bar.GetThumbPos();
    if (then) then();
}
