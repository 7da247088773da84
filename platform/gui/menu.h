// Menus: popup menus and menu bars, built item by item or loaded from a menu
// record. Each item has an id (unique within its menu), a label, a command
// text, a second text, enabled and checked states, a help id and optionally
// a submenu; separators have id 0. A popup runs at a position; choosing an
// item, there or in a menu bar, calls the select handlers from the menu
// holding the item up to the top until one reports it handled.
//
// A submenu set by SetPopupMenu is not owned and must outlive its use here;
// submenus loaded from a record belong to their menu. A select handler may
// destroy the menus: after a handler that reports the choice handled the
// menu touches nothing of itself. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/geometry.h"

namespace gui {

class Window;

constexpr uint16_t kMenuItemNotFound = 0xFFFF;
constexpr uint16_t kMenuAppend = 0xFFFF;

class Menu {
public:
    // Gets the menu holding the chosen item and the item's id; true when it
    // took the choice.
    using SelectHandler = std::function<bool(Menu& menu, uint16_t id)>;

    explicit Menu(bool bar = false) : bar_(bar) {}
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // A menu from the body of a menu record. A damaged record gives an empty
    // menu, and why is reported through the diagnostics.
    static std::unique_ptr<Menu> FromRecord(std::span<const uint8_t> body, bool bar);

    bool IsBar() const { return bar_; }

    // False when id is 0, 0xFFFF or taken.
    [[nodiscard]] bool InsertItem(uint16_t id, std::string_view label, uint16_t pos = kMenuAppend);
    void InsertSeparator(uint16_t pos = kMenuAppend);
    void RemoveItem(uint16_t id);
    void Clear();

    // Items and separators.
    uint16_t GetItemCount() const { return static_cast<uint16_t>(items_.size()); }
    // 0 for a separator or past the end.
    uint16_t GetItemId(uint16_t pos) const;
    // kMenuItemNotFound when the menu has no such item.
    uint16_t GetItemPos(uint16_t id) const;

    void SetItemText(uint16_t id, std::string_view label);
    std::string GetItemText(uint16_t id) const;
    void SetItemCommand(uint16_t id, std::string_view command);
    std::string GetItemCommand(uint16_t id) const;
    void SetItemSecondText(uint16_t id, std::string_view text);
    std::string GetItemSecondText(uint16_t id) const;
    void EnableItem(uint16_t id, bool enable = true);
    bool IsItemEnabled(uint16_t id) const;
    void CheckItem(uint16_t id, bool checked = true);
    bool IsItemChecked(uint16_t id) const;
    void SetItemHelpId(uint16_t id, uint32_t helpId);
    uint32_t GetItemHelpId(uint16_t id) const;
    // Not owned; null takes the submenu away.
    void SetPopupMenu(uint16_t id, Menu* popup);
    Menu* GetPopupMenu(uint16_t id) const;
    // The submenu at pos, separators and unnamed popups included.
    Menu* GetPopupMenuAt(uint16_t pos) const;
    // The label at pos: also a popup's without an id, which no id reaches.
    std::string GetItemTextAt(uint16_t pos) const;

    void SetSelectHandler(SelectHandler handler) { select_ = std::move(handler); }

    // Runs the menu as a popup at at in window's coordinates until the user
    // chose or let go; the chosen id, or 0. The select handlers run after
    // the popup closed.
    uint16_t Execute(const Window& window, Point at);
    // Chooses item id (here or in a submenu, depth first) as a user would;
    // false when there is none or it is disabled.
    [[nodiscard]] bool SelectItem(uint16_t id);
    // Runs the submenu of the item at pos as a popup at at in window's
    // coordinates, as a menu bar opens one: the select handlers run from the
    // menu holding the chosen item up to this one. The chosen id, or 0.
    uint16_t ExecuteSubmenu(uint16_t pos, const Window& window, Point at);

    // For the layer's own files: a menu bar showing this menu hears of
    // changes to its own items through a watch; the menu empties the watch
    // when it goes.
    struct Watch {
        Menu* menu = nullptr;
        std::function<void()> changed;
    };
    std::shared_ptr<Watch> GetWatch();

private:
    struct Item {
        uint16_t id = 0;
        bool separator = false;
        std::string label, command, second;
        bool enabled = true;
        bool checked = false;
        uint32_t helpId = 0;
        Menu* popup = nullptr;
        std::unique_ptr<Menu> ownedPopup;
    };

    Item* Find(uint16_t id);
    const Item* Find(uint16_t id) const;
    void Insert(Item item, uint16_t pos);
    // The menus from this one down to the one holding an enabled item id.
    bool PathTo(uint16_t id, std::vector<Menu*>& path, size_t depth);
    static void Choose(std::vector<Menu*> path, uint16_t id);
    // Runs shown (this menu or one of its submenus) as a popup; a choice is
    // followed from this menu down.
    uint16_t RunPopup(Menu& shown, const Window& window, Point at);
    void Changed() const;
    bool ReadBody(std::span<const uint8_t> body, size_t depth, std::string& why);

    bool bar_;
    std::vector<Item> items_;
    SelectHandler select_;
    std::shared_ptr<Watch> watch_;  // null until a bar watches the menu
};

}  // namespace gui
