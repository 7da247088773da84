#include "platform/gui/menu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_slot.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"

namespace gui {

namespace {

// Fills a Qt menu from ours; each action remembers the menu and id it stands for.
struct Chosen {
    Menu* menu = nullptr;
    uint16_t id = 0;
};

void FillQtMenu(QMenu& qt, Menu& menu, std::vector<std::pair<QAction*, Chosen>>& actions, size_t depth) {
    for (uint16_t pos = 0; pos < menu.GetItemCount(); ++pos) {
        const uint16_t id = menu.GetItemId(pos);
        Menu* popup = menu.GetPopupMenuAt(pos);
        if (id == 0 && popup == nullptr) {
            qt.addSeparator();
            continue;
        }
        const QString label = ToQtLabel(menu.GetItemText(id));
        if (popup != nullptr && depth < tools::kMenuMaxDepth) {
            QMenu* sub = qt.addMenu(label);
            sub->setEnabled(id == 0 || menu.IsItemEnabled(id));
            FillQtMenu(*sub, *popup, actions, depth + 1);
            continue;
        }
        QAction* action = qt.addAction(label);
        action->setEnabled(menu.IsItemEnabled(id));
        if (menu.IsItemChecked(id)) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        actions.push_back({action, Chosen{&menu, id}});
    }
}

void LogItems(const Menu& menu, uint16_t depth, std::vector<test::MenuItemRecord>& out) {
    for (uint16_t pos = 0; pos < menu.GetItemCount(); ++pos) {
        const uint16_t id = menu.GetItemId(pos);
        if (id != 0) out.push_back({id, menu.GetItemCommand(id), menu.IsItemEnabled(id), menu.IsItemChecked(id), depth});
        if (const Menu* popup = menu.GetPopupMenuAt(pos); popup != nullptr && depth < tools::kMenuMaxDepth) {
            LogItems(*popup, static_cast<uint16_t>(depth + 1), out);
        }
    }
}

}  // namespace

Menu::~Menu() = default;

std::unique_ptr<Menu> Menu::FromRecord(std::span<const uint8_t> body, bool bar) {
    auto menu = std::make_unique<Menu>(bar);
    std::string why;
    if (!menu->ReadBody(body, 0, why)) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "menu record is damaged: " + why);
        menu->Clear();
    }
    return menu;
}

bool Menu::ReadBody(std::span<const uint8_t> body, size_t depth, std::string& why) {
    if (depth > tools::kMenuMaxDepth) {
        why = "popups nested too deep";
        return false;
    }
    tools::ResourceBodyReader in(body);
    uint16_t flags = 0, count = 0;
    if (!in.Get16(flags) || (flags & 1) == 0 || !in.Get16(count)) {
        why = in.Failed() ? in.Why() : "no item list";
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t type = 0;
        std::span<const uint8_t> entry;
        if (!in.GetEntry(type, entry)) break;
        if (type != tools::kResourceTypeMenu) {
            why = "an entry of type " + std::to_string(type) + " in a menu";
            return false;
        }
        tools::ResourceBodyReader e(entry);
        uint16_t kind = 0, id = 0, state = 0;
        Item item;
        if (!e.Get16(kind) || !e.Get16(id) || !e.Get16(state) || !e.GetString(item.label) ||
            !e.GetString(item.command) || !e.GetString(item.second)) {
            why = e.Why();
            return false;
        }
        const bool named = kind != tools::kMenuEntrySeparator && id != 0;
        if (kind > tools::kMenuEntryPopup || id == kMenuItemNotFound || (kind == tools::kMenuEntryItem && id == 0) ||
            (named && Find(id) != nullptr)) {
            why = "a bad item (kind " + std::to_string(kind) + ", id " + std::to_string(id) + ")";
            return false;
        }
        item.separator = kind == tools::kMenuEntrySeparator;
        item.id = item.separator ? 0 : id;
        item.enabled = (state & tools::kMenuStateDisabled) == 0;
        item.checked = (state & tools::kMenuStateChecked) != 0;
        if (kind == tools::kMenuEntryPopup) {
            item.ownedPopup = std::make_unique<Menu>(false);
            if (!item.ownedPopup->ReadBody(entry.subspan(e.Consumed()), depth + 1, why)) return false;
            item.popup = item.ownedPopup.get();
        } else if (e.Left() != 0) {
            why = "bytes after an item";
            return false;
        }
        items_.push_back(std::move(item));
    }
    if (in.Failed()) {
        why = in.Why();
        return false;
    }
    return true;
}

Menu::Item* Menu::Find(uint16_t id) {
    if (id == 0) return nullptr;
    const auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
    return it != items_.end() ? &*it : nullptr;
}

const Menu::Item* Menu::Find(uint16_t id) const {
    return const_cast<Menu*>(this)->Find(id);
}

void Menu::Insert(Item item, uint16_t pos) {
    const size_t at = std::min<size_t>(pos, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

bool Menu::InsertItem(uint16_t id, std::string_view label, uint16_t pos) {
    if (id == 0 || id == kMenuItemNotFound || Find(id) != nullptr || items_.size() >= kMenuItemNotFound - 1) return false;
    Item item;
    item.id = id;
    item.label = std::string(label);
    Insert(std::move(item), pos);
    return true;
}

void Menu::InsertSeparator(uint16_t pos) {
    if (items_.size() >= kMenuItemNotFound - 1) return;
    Item item;
    item.separator = true;
    Insert(std::move(item), pos);
}

void Menu::RemoveItem(uint16_t id) {
    if (const Item* item = Find(id)) items_.erase(items_.begin() + (item - items_.data()));
}

void Menu::Clear() {
    items_.clear();
}

uint16_t Menu::GetItemId(uint16_t pos) const {
    return pos < items_.size() ? items_[pos].id : 0;
}

uint16_t Menu::GetItemPos(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? static_cast<uint16_t>(item - items_.data()) : kMenuItemNotFound;
}

void Menu::SetItemText(uint16_t id, std::string_view label) {
    if (Item* item = Find(id)) item->label = std::string(label);
}
std::string Menu::GetItemText(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->label : std::string();
}
void Menu::SetItemCommand(uint16_t id, std::string_view command) {
    if (Item* item = Find(id)) item->command = std::string(command);
}
std::string Menu::GetItemCommand(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->command : std::string();
}
void Menu::SetItemSecondText(uint16_t id, std::string_view text) {
    if (Item* item = Find(id)) item->second = std::string(text);
}
std::string Menu::GetItemSecondText(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->second : std::string();
}
void Menu::EnableItem(uint16_t id, bool enable) {
    if (Item* item = Find(id)) item->enabled = enable;
}
bool Menu::IsItemEnabled(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr && item->enabled;
}
void Menu::CheckItem(uint16_t id, bool checked) {
    if (Item* item = Find(id)) item->checked = checked;
}
bool Menu::IsItemChecked(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr && item->checked;
}
void Menu::SetItemHelpId(uint16_t id, uint32_t helpId) {
    if (Item* item = Find(id)) item->helpId = helpId;
}
uint32_t Menu::GetItemHelpId(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->helpId : 0;
}
void Menu::SetPopupMenu(uint16_t id, Menu* popup) {
    if (Item* item = Find(id)) {
        item->popup = popup;
        if (popup != item->ownedPopup.get()) item->ownedPopup.reset();
    }
}
Menu* Menu::GetPopupMenu(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->popup : nullptr;
}
Menu* Menu::GetPopupMenuAt(uint16_t pos) const {
    return pos < items_.size() ? items_[pos].popup : nullptr;
}

bool Menu::PathTo(uint16_t id, std::vector<Menu*>& path, size_t depth) {
    if (depth > tools::kMenuMaxDepth) return false;  // also ends a menu hung into itself
    path.push_back(this);
    for (Item& item : items_) {
        if (item.id == id && id != 0 && item.popup == nullptr) return item.enabled;
        if (item.popup != nullptr && (item.id == 0 || item.enabled) && item.popup->PathTo(id, path, depth + 1)) {
            return true;
        }
    }
    path.pop_back();
    return false;
}

void Menu::Choose(std::vector<Menu*> path, uint16_t id) {
    Menu* holder = path.back();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const SelectHandler handler = (*it)->select_;
        // A handler that took the choice may have destroyed every menu here.
        if (handler && handler(*holder, id)) return;
    }
}

bool Menu::SelectItem(uint16_t id) {
    std::vector<Menu*> path;
    if (!PathTo(id, path, 0)) return false;
    Choose(std::move(path), id);
    return true;
}

uint16_t Menu::Execute(const Window& window, Point at) {
    uint16_t id = 0;
    if (test::IsEnabled()) {
        std::vector<test::MenuItemRecord> items;
        LogItems(*this, 0, items);
        id = test::detail::TakePopupAnswer();
        std::vector<Menu*> path;
        if (id != 0 && !PathTo(id, path, 0)) id = 0;
        test::detail::LogPopup(std::move(items), id);
        if (id != 0) Choose(std::move(path), id);
        return id;
    }
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr || !Application::CheckGuiThread("a popup menu")) return 0;
    QMenu qt;
    std::vector<std::pair<QAction*, Chosen>> actions;
    FillQtMenu(qt, *this, actions, 0);
    QAction* picked = nullptr;
    {
        const BusyScope busy;
        const GlobalLockRelease letGo;  // the popup's loop takes it per event
        picked = qt.exec(widget->mapToGlobal(QPoint(at.x, at.y)));
    }
    for (const auto& [action, chosen] : actions) {
        if (action != picked) continue;
        std::vector<Menu*> path;
        if (PathTo(chosen.id, path, 0) && path.back() == chosen.menu) {
            id = chosen.id;
            Choose(std::move(path), id);
        }
        break;
    }
    return id;
}

}  // namespace gui
