// A context menu loaded from a menu record: each time it runs it takes
// fresh help ids and binds its commands to its provider, so the states
// shown are the current ones.
#pragma once

#include "client/frame/TwCommandMenuBar.h"
#include "platform/gui/geometry.h"

namespace gui {
class Window;
}

class TwCommandMenu : public TwCommandMenuBar {
public:
    // provider is not owned and must outlive the menu.
    TwCommandMenu(TwDispatchProvider* provider, const TwResId& menuId);

    // Runs the popup at position in window; a chosen command executes (and
    // may end this menu).
    void Execute(const gui::Window& window, gui::Point position);

private:
    TwDispatchProvider* provider_;
};
