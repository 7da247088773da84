/*
 * Ties the items of a menu, popups included, to commands. One recursive walk serves both ways of
 * the binding: it gathers the commands to bind, and it puts a command's state back on the items
 * that carry it. A chosen item goes from its id to its command and is then executed.
 */
#include "client/frame/TwCommandMenuBar.h"

#include "platform/gui/menu.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"

using binding::UString;

namespace {

// Goes from the last item to the first: with three items pos takes 2, 1 and 0. An item with id 0
// is not visited, but its popup is still entered.
template <class Visit>
void ForEachItem(gui::Menu& menu, size_t depth, Visit&& visit) {
    if (depth > tools::kMenuMaxDepth) return;  // a menu hung into itself
    for (uint16_t pos = menu.GetItemCount(); pos-- > 0;) {
        if (const uint16_t id = menu.GetItemId(pos); id != 0) visit(menu, id);
        if (gui::Menu* popup = menu.GetPopupMenuAt(pos)) ForEachItem(*popup, depth + 1, visit);
    }
}

}  // namespace

TwCommandMenuBar::TwCommandMenuBar(const TwResId& menuId)
    : TwCommandMenuBar(gui::Menu::FromRecord(FindRecord(menuId, tools::kResourceTypeMenu, "menu"), true)) {
    SetMenuHelpIds(*menu_);
}

TwCommandMenuBar::TwCommandMenuBar(std::unique_ptr<gui::Menu> menu) : menu_(std::move(menu)) {
    // The last thing a chosen command does is run: it may end this binding.
    menu_->SetSelectHandler([this](gui::Menu& holder, uint16_t id) {
        const UString command = GetMenuItemCommand(holder, id);
        return !command.IsEmpty() && ExecuteCommand(command);
    });
}

TwCommandMenuBar::~TwCommandMenuBar() = default;

std::vector<UString> TwCommandMenuBar::GetCommands() const {
    std::vector<UString> commands;
    ForEachItem(*menu_, 0, [&](gui::Menu& menu, uint16_t id) {
        UString command = GetMenuItemCommand(menu, id);
        if (!command.IsEmpty()) commands.push_back(std::move(command));
    });
    return commands;
}

// Several items may carry the command, so the walk goes on after a match. A null checked leaves
// the check marks as they are.
void TwCommandMenuBar::SetItemsState(const UString& command, bool enabled, const bool* checked) {
    ForEachItem(*menu_, 0, [&](gui::Menu& menu, uint16_t id) {
        if (GetMenuItemCommand(menu, id) != command) return;
        menu.EnableItem(id, enabled);
        if (checked != nullptr) menu.CheckItem(id, *checked);
    });
}
