// The base of menus and tool boxes whose items are commands: Bind asks a
// provider for the dispatcher of each item's command, registers with it and
// keeps {command, dispatcher} entries; the dispatchers' states then enable,
// disable and check the items, and a chosen item executes its command.
//
// An item's command is its command text, or its second text when that is
// empty; items without either are left alone. Entries live until the next
// Bind, the binding's end, or the dispatcher's final notice; the items keep
// their last state meanwhile. A binding given a route runs a chosen command
// on the dispatcher the route gives at that moment, when that dispatcher
// enables it, bound or not yet: a window's bars work before their first
// Bind. A chosen command runs last: the command may destroy the binding
// (closing the window that shows it).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwStatusListener.h"
#include "core/values/TwResId.h"

namespace gui {
class Menu;
}

class TwCommandItemBinding : public TwStatusListener {
public:
    // Withdraws every registration.
    ~TwCommandItemBinding() override;

    // Drops the old entries; with a provider binds every item afresh (the
    // states arrive at once). Null leaves the binding unbound.
    virtual void Bind(TwDispatchProvider* provider);
    void StatusChanged(const TwCommandState& state) override;
    // Where chosen commands run from now on; not owned, must outlive the
    // binding. Null: on the bound entries.
    void SetRoute(TwDispatchProvider* route) { route_ = route; }

protected:
    TwCommandItemBinding() = default;
    TwCommandItemBinding(const TwCommandItemBinding&) = delete;
    TwCommandItemBinding& operator=(const TwCommandItemBinding&) = delete;

    // The item commands in binding order (last position first, a submenu's
    // right after its item).
    virtual std::vector<binding::UString> GetCommands() const = 0;
    // Sets every item of command; checked only when given.
    virtual void SetItemsState(const binding::UString& command, bool enabled, const bool* checked) = 0;

    // Runs command: with a route, on the dispatcher the route gives, only
    // when that one enables it; without one, on the dispatcher bound to it.
    // Nothing of the binding is touched after the command ran; false when
    // it did not run.
    bool ExecuteCommand(const binding::UString& command);

    // The record body of id as type; empty (reported) when there is none.
    static std::span<const uint8_t> FindRecord(const TwResId& id, uint16_t type, const char* what);

private:
    struct Entry {
        binding::UString url;
        TwCommandDispatcher* dispatcher;  // not owned
        bool removed = false;
    };
    void Unbind();

    std::vector<std::shared_ptr<Entry>> entries_;
    TwDispatchProvider* route_ = nullptr;  // not owned
};

// The command of item id in menu: its command text, else its second text.
binding::UString GetMenuItemCommand(const gui::Menu& menu, uint16_t id);
// Hangs popup under every item whose command is url (depth first; the
// submenus of matching items are not searched). popup is not owned.
void AttachSubmenu(gui::Menu& menu, const binding::UString& url, gui::Menu* popup);
// The id of the first item, last position first and each submenu right
// after its item, whose command is url; 0xFFFF when there is none.
uint16_t FindMenuItemByCommand(const gui::Menu& menu, const binding::UString& url);
// Gives every item with a command text the help id of that text (0 when the
// help-id map does not list it), through the whole menu tree.
void SetMenuHelpIds(gui::Menu& menu);
