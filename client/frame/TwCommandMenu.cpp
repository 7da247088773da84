#include "client/frame/TwCommandMenu.h"

#include "platform/gui/menu.h"
#include "platform/tools/resource_manager.h"

TwCommandMenu::TwCommandMenu(TwDispatchProvider* provider, const TwResId& menuId)
    : TwCommandMenuBar(gui::Menu::FromRecord(FindRecord(menuId, tools::kResourceTypeMenu, "menu"), false)),
      provider_(provider) {}

void TwCommandMenu::Execute(const gui::Window& window, gui::Point position) {
    SetMenuHelpIds(GetMenu());
    Bind(provider_);
    // The select handler runs the command last; nothing here follows it.
    (void)GetMenu().Execute(window, position);
}
