/*
 * Holds menus as trees of items, reads them from records and runs them as popups. For each run
 * RunPopup builds a temporary QMenu from the tree, maps the picked action back to a menu and id,
 * searches the tree again with PathTo and lets Choose call the handlers from the holding menu
 * upwards. In test mode a script answers instead of the user, with an id or with keys typed into
 * the real popup, and the items are logged before a handler runs. A watcher hears of edits through
 * Changed.
 */
#include "platform/gui/menu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/gui/application.h"
#include "platform/gui/event.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_bridge.h"
#include "platform/gui/window_slot.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"

namespace gui {

namespace {

// Fills a Qt menu from ours; each action remembers the menu and id it stands for.
struct Chosen {
    // The menu holding the item directly. An id is unique only within one menu, so RunPopup needs
    // both to tell which row was picked.
    Menu* menu = nullptr;
    uint16_t id = 0;
};

// Recurses into submenus but collects the actions of all levels in one flat list, so that a pick
// at any depth is found by its action pointer alone.
void FillQtMenu(QMenu& qt, Menu& menu, std::vector<std::pair<QAction*, Chosen>>& actions, size_t depth) {
    for (uint16_t pos = 0; pos < menu.GetItemCount(); ++pos) {
        const uint16_t id = menu.GetItemId(pos);
        Menu* popup = menu.GetPopupMenuAt(pos);
        // Id 0 alone does not make a separator: a popup without an id also has it and must still
        // show its submenu.
        if (id == 0 && popup == nullptr) {
            qt.addSeparator();
            continue;
        }
        const QString label = ToQtLabel(menu.GetItemTextAt(pos));
        // At the depth limit an item with a submenu is added as a plain row, which also ends the
        // recursion for a menu hung into itself.
        if (popup != nullptr && depth < tools::kMenuMaxDepth) {
            QMenu* sub = qt.addMenu(label);
            // IsItemEnabled gives false for id 0, so a popup without an id has to be let through
            // separately or it would show greyed out.
            sub->setEnabled(id == 0 || menu.IsItemEnabled(id));
            FillQtMenu(*sub, *popup, actions, depth + 1);
            continue;
        }
        QAction* action = qt.addAction(label);
        action->setEnabled(menu.IsItemEnabled(id));
        // Qt draws a check mark only for a checkable action, so just the checked items are made
        // checkable.
        if (menu.IsItemChecked(id)) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        actions.push_back({action, Chosen{&menu, id}});
    }
}

// Shows qt at global and types the script's keys into whichever popup has
// the keyboard, as a user's keys reach it; the action they chose, or null.
// What stays open is closed.
QAction* TypeInto(QMenu& qt, QPoint global, const std::vector<std::pair<QAction*, Chosen>>& actions,
                  const test::detail::PopupScript& script) {
    QAction* picked = nullptr;
    for (const auto& entry : actions) {
        QAction* action = entry.first;
        QObject::connect(action, &QAction::triggered, &qt, [&picked, action] { picked = action; });
    }
    // Unlike exec, popup returns at once, which lets the loop below send keys while the menu is
    // open.
    qt.popup(global);
    if (!script.grab.empty()) {
        std::vector<test::ShownMenuRow> rows;
        for (QAction* action : qt.actions()) {
            const QRect r = qt.actionGeometry(action);
            rows.push_back({action->isSeparator() ? std::string() : action->text().toStdString(),
                            Rect{r.left(), r.top(), r.right(), r.bottom()}, action->isSeparator()});
        }
        // When the picture cannot be saved the rows are dropped, so an empty log tells the test
        // that the grab failed.
        if (!qt.grab().save(QString::fromStdString(script.grab), "PNG")) rows.clear();
        test::detail::LogShownMenuRows(std::move(rows));
    }
    for (const uint16_t code : script.keys) {
        // Looked up again for each key, because the key before may have opened or closed a
        // submenu. The QPointer turns null if the key press destroys the popup, and the release is
        // then not sent.
        QPointer<QWidget> target = QApplication::activePopupWidget();
        if (target == nullptr || picked != nullptr) break;
        const uint16_t key = code & kKeyMask;
        QString text;
        // Qt matches menu mnemonics by the event's text, not its key code, so letters and digits
        // carry both: kKeyA + 2 gives "c".
        if (key >= kKeyA && key < kKeyA + 26) text = QChar(u'a' + (key - kKeyA));
        if (key >= kKey0 && key <= kKey0 + 9) text = QChar(u'0' + (key - kKey0));
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, WindowBridge::QtKey(code), Qt::NoModifier, text);
            if (target != nullptr) QCoreApplication::sendEvent(target, &event);
        }
    }
    // The bound keeps a popup that refuses to close from holding the loop forever.
    for (int open = 0; open < 16 && QApplication::activePopupWidget() != nullptr; ++open) {
        QApplication::activePopupWidget()->close();
    }
    return picked;
}

// Writes an item before the items of its submenu, which get depth + 1. Separators and popups
// without an id leave no record, but the items inside such a popup do.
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

// The watch is shared and may outlive the menu, so its back pointer is emptied before the callback
// runs; the watcher then finds null instead of a menu being destroyed.
Menu::~Menu() {
    if (watch_ == nullptr) return;
    watch_->menu = nullptr;
    const std::function<void()> changed = watch_->changed;
    if (changed) changed();
}

// Made on first request and shared by later callers, so a menu has one callback slot: a second
// watcher setting changed replaces the first.
std::shared_ptr<Menu::Watch> Menu::GetWatch() {
    if (watch_ == nullptr) {
        watch_ = std::make_shared<Watch>();
        watch_->menu = this;
    }
    return watch_;
}

void Menu::Changed() const {
    if (watch_ == nullptr) return;
    // Runs a copy, since the callback may replace or clear watch_->changed while it is still
    // running.
    const std::function<void()> changed = watch_->changed;
    if (changed) changed();
}

std::unique_ptr<Menu> Menu::FromRecord(std::span<const uint8_t> body, bool bar) {
    auto menu = std::make_unique<Menu>(bar);
    std::string why;
    // ReadBody may fail after some items were added; the Clear below drops them, so the result is
    // the whole menu or an empty one.
    if (!menu->ReadBody(body, 0, why)) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "menu record is damaged: " + why);
        menu->Clear();
    }
    return menu;
}

// Reads a flags word whose lowest bit must be set, a count, and that many entries of kind, id,
// state and three strings. In a popup's entry the submenu's body follows the strings and is read
// by the same method one level deeper.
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
        // Sets no reason here; the check of in.Failed() after the loop supplies it.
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
        // A plain item needs an id, while a popup may go without. Repeated ids are refused because
        // Find returns the first match: a second item 5 could not be reached by its id.
        if (kind > tools::kMenuEntryPopup || id == kMenuItemNotFound || (kind == tools::kMenuEntryItem && id == 0) ||
            (named && Find(id) != nullptr)) {
            why = "a bad item (kind " + std::to_string(kind) + ", id " + std::to_string(id) + ")";
            return false;
        }
        item.separator = kind == tools::kMenuEntrySeparator;
        // Whatever id the record gives a separator is dropped, so that no lookup by id can land on
        // it.
        item.id = item.separator ? 0 : id;
        item.enabled = (state & tools::kMenuStateDisabled) == 0;
        item.checked = (state & tools::kMenuStateChecked) != 0;
        if (kind == tools::kMenuEntryPopup) {
            item.ownedPopup = std::make_unique<Menu>(false);
            if (!item.ownedPopup->ReadBody(entry.subspan(e.Consumed()), depth + 1, why)) return false;
            // The raw pointer is the one the other methods follow, for owned and foreign submenus
            // alike. It stays valid when the item moves, as only the unique_ptr moves and not the
            // menu it points to.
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

// Id 0 is shared by separators and popups without an id, so it matches nothing. The pointer holds
// only until items_ next changes.
Menu::Item* Menu::Find(uint16_t id) {
    if (id == 0) return nullptr;
    const auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
    return it != items_.end() ? &*it : nullptr;
}

const Menu::Item* Menu::Find(uint16_t id) const {
    return const_cast<Menu*>(this)->Find(id);
}

void Menu::Insert(Item item, uint16_t pos) {
    // A position past the end is clamped, which is how kMenuAppend works: with 3 items, 1 inserts
    // before the second and 0xFFFF becomes 3.
    const size_t at = std::min<size_t>(pos, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

bool Menu::InsertItem(uint16_t id, std::string_view label, uint16_t pos) {
    // The size limit keeps each position below kMenuItemNotFound and the count within 16 bits.
    if (id == 0 || id == kMenuItemNotFound || Find(id) != nullptr || items_.size() >= kMenuItemNotFound - 1) return false;
    Item item;
    item.id = id;
    item.label = std::string(label);
    Insert(std::move(item), pos);
    Changed();
    return true;
}

void Menu::InsertSeparator(uint16_t pos) {
    if (items_.size() >= kMenuItemNotFound - 1) return;
    Item item;
    item.separator = true;
    Insert(std::move(item), pos);
    Changed();
}

void Menu::RemoveItem(uint16_t id) {
    // Erasing the item also destroys a submenu it owns, so pointers to that submenu end here.
    if (const Item* item = Find(id)) items_.erase(items_.begin() + (item - items_.data()));
    Changed();
}

void Menu::Clear() {
    items_.clear();
    Changed();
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
    Changed();
}
std::string Menu::GetItemText(uint16_t id) const {
    const Item* item = Find(id);
    return item != nullptr ? item->label : std::string();
}
// Command, second text, check state and help id change without a call to Changed, so a watcher is
// not told of them.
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
    Changed();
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
        // An owned submenu is destroyed when another one or null replaces it; setting the same
        // pointer again keeps it owned.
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
std::string Menu::GetItemTextAt(uint16_t pos) const {
    return pos < items_.size() ? items_[pos].label : std::string();
}

// Searches depth first. On success path runs from this menu to the holder: for item 12 in a
// submenu of a bar it is the bar, then the submenu.
bool Menu::PathTo(uint16_t id, std::vector<Menu*>& path, size_t depth) {
    if (depth > tools::kMenuMaxDepth) return false;  // also ends a menu hung into itself
    path.push_back(this);
    for (Item& item : items_) {
        // An item with a submenu is never a choice itself; the search goes into its submenu
        // instead, unless the item has an id and is disabled.
        if (item.id == id && id != 0 && item.popup == nullptr) return item.enabled;
        if (item.popup != nullptr && (item.id == 0 || item.enabled) && item.popup->PathTo(id, path, depth + 1)) {
            return true;
        }
    }
    path.pop_back();
    return false;
}

// Static, with its own copy of the path, so that it needs no living menu once a handler has taken
// the choice. A handler that returns false must leave the menus alive, as the loop goes on to the
// next one up.
void Menu::Choose(std::vector<Menu*> path, uint16_t id) {
    Menu* holder = path.back();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        // Copied because a handler that destroys its menu would otherwise destroy the function
        // object it is running from.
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
    return RunPopup(*this, window, at);
}

uint16_t Menu::ExecuteSubmenu(uint16_t pos, const Window& window, Point at) {
    Menu* popup = GetPopupMenuAt(pos);
    // A popup that is not null proves pos is in range, so items_[pos] needs no check of its own.
    if (popup == nullptr || (items_[pos].id != 0 && !items_[pos].enabled)) return 0;
    return RunPopup(*popup, window, at);
}

uint16_t Menu::RunPopup(Menu& shown, const Window& window, Point at) {
    uint16_t id = 0;
    test::detail::PopupScript script;
    if (test::IsEnabled()) script = test::detail::TakePopupScript();
    // A script without typed keys opens no Qt menu: its id is taken as the answer, and window is
    // not used.
    if (test::IsEnabled() && !script.typed) {
        std::vector<test::MenuItemRecord> items;
        LogItems(shown, 0, items);
        id = script.id;
        std::vector<Menu*> path;
        if (id != 0) {
            std::vector<Menu*> inShown;  // the answer must be one the popup shows
            // The first search checks the id against the popup shown; the second starts at this
            // menu, so that the path includes the menus above shown and their handlers get their
            // turn.
            if (!shown.PathTo(id, inShown, 0) || !PathTo(id, path, 0)) id = 0;
        }
        test::detail::LogPopup(std::move(items), id);
        if (id != 0) Choose(std::move(path), id);
        return id;
    }
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr || !Application::CheckGuiThread("a popup menu")) return 0;
    QMenu qt;
    std::vector<std::pair<QAction*, Chosen>> actions;
    FillQtMenu(qt, shown, actions, 0);
    QAction* picked = nullptr;
    if (script.typed) {
        picked = TypeInto(qt, widget->mapToGlobal(QPoint(at.x, at.y)), actions, script);
    } else {
        // The block ends both guards as soon as the popup closes, before a select handler runs.
        const BusyScope busy;
        const GlobalLockRelease letGo;  // the popup's loop takes it per event
        picked = qt.exec(widget->mapToGlobal(QPoint(at.x, at.y)));
    }
    if (script.typed) {
        std::vector<test::MenuItemRecord> items;
        LogItems(shown, 0, items);
        // With nothing picked the search finds no action and 0 is logged. This comes before
        // Choose, whose handlers may destroy the menus being logged.
        const auto it = std::find_if(actions.begin(), actions.end(), [picked](const auto& a) { return a.first == picked; });
        test::detail::LogPopup(std::move(items), it != actions.end() ? it->second.id : 0);
    }
    for (const auto& [action, chosen] : actions) {
        if (action != picked) continue;
        std::vector<Menu*> path;
        // The tree may have changed while the popup was open, so the item is looked up again. A
        // choice that is gone, disabled or found in a menu other than the one picked from is
        // dropped, and the result is 0.
        if (PathTo(chosen.id, path, 0) && path.back() == chosen.menu) {
            id = chosen.id;
            Choose(std::move(path), id);
        }
        break;
    }
    return id;
}

}  // namespace gui
