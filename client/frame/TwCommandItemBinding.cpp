/*
 * Connects the items of menus and tool boxes with dispatchers, and holds helpers for menu trees.
 * Bind looks up a dispatcher for each command and registers with it; states then flow back through
 * StatusChanged to SetItemsState, which the derived class implements, while ExecuteCommand carries
 * a choice the other way. Entries point to dispatchers they do not own, so a Released state has to
 * drop them before the dispatcher is gone. Searching and setting help ids share WalkMenu;
 * AttachSubmenu recurses by itself.
 */
#include "client/frame/TwCommandItemBinding.h"

#include <string>
#include <utility>

#include "client/forms/FmxFormServices.h"
#include "platform/gui/menu.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"

using binding::UString;

namespace {

// Menus hung into themselves end here, as in the GUI layer.
constexpr size_t kMaxDepth = tools::kMenuMaxDepth;

// Visits the items last position first, each submenu right after its item,
// until visit answers false; false then.
template <class MenuT, class Visit>
bool WalkMenu(MenuT& menu, size_t depth, Visit&& visit) {
    // A menu nested too deep is skipped with true, not false, so the rest of the tree is still
    // visited.
    if (depth > kMaxDepth) return true;
    // The test comes before the decrement: 3 items give positions 2, 1, 0, and an empty menu gives
    // none.
    for (uint16_t pos = menu.GetItemCount(); pos-- > 0;) {
        if (!visit(menu, pos)) return false;
        if (MenuT* popup = menu.GetPopupMenuAt(pos); popup != nullptr && !WalkMenu(*popup, depth + 1, visit)) {
            return false;
        }
    }
    return true;
}

}  // namespace

UString GetMenuItemCommand(const gui::Menu& menu, uint16_t id) {
    if (id == 0) return {};
    const std::string command = menu.GetItemCommand(id);
    return binding::Wide(command.empty() ? menu.GetItemSecondText(id) : command);
}

void AttachSubmenu(gui::Menu& menu, const UString& url, gui::Menu* popup) {
    for (uint16_t pos = 0; pos < menu.GetItemCount(); ++pos) {
        const uint16_t id = menu.GetItemId(pos);
        // A match ends the search at this item, so the recursion does not enter the popup just
        // attached. A menu that is its own direct submenu is not entered either.
        if (id != 0 && GetMenuItemCommand(menu, id) == url) {
            menu.SetPopupMenu(id, popup);
        } else if (gui::Menu* sub = menu.GetPopupMenuAt(pos); sub != nullptr && sub != &menu) {
            AttachSubmenu(*sub, url, popup);
        }
    }
}

uint16_t FindMenuItemByCommand(const gui::Menu& menu, const UString& url) {
    uint16_t found = gui::kMenuItemNotFound;
    WalkMenu(menu, 0, [&](const gui::Menu& m, uint16_t pos) {
        const uint16_t id = m.GetItemId(pos);
        if (id != 0 && GetMenuItemCommand(m, id) == url) found = id;
        // Answering false ends the walk at every level, so a later match cannot replace the first
        // one.
        return found == gui::kMenuItemNotFound;
    });
    return found;
}

void SetMenuHelpIds(gui::Menu& menu) {
    FmxFormServices* services = FmxFormServices::Get();
    WalkMenu(menu, 0, [&](gui::Menu& m, uint16_t pos) {
        const uint16_t id = m.GetItemId(pos);
        // Reads the command text alone, without the fallback of GetMenuItemCommand, so an item
        // that has only a second text keeps its help id.
        const std::string command = m.GetItemCommand(id);
        if (id != 0 && !command.empty()) {
            m.SetItemHelpId(id, services != nullptr ? services->LookupHelpId(binding::Wide(command)) : 0);
        }
        return true;
    });
}

TwCommandItemBinding::~TwCommandItemBinding() {
    Unbind();
}

void TwCommandItemBinding::Unbind() {
    // Emptied before the dispatchers are called, so a call back into this binding during the
    // removals finds no entries to act on.
    const auto entries = std::exchange(entries_, {});
    for (const auto& entry : entries) entry->removed = true;
    for (const auto& entry : entries) entry->dispatcher->RemoveStatusListener(this, entry->url);
}

void TwCommandItemBinding::Bind(TwDispatchProvider* provider) {
    Unbind();
    if (provider == nullptr) return;
    for (const UString& command : GetCommands()) {
        TwCommandDispatcher* dispatcher = provider->QueryDispatch(TwDispatchRequest(command));
        if (dispatcher == nullptr) {
            // A command nobody answers is disabled and gets no entry; it stays that way until a
            // later Bind asks again.
            SetItemsState(command, false, nullptr);
            continue;
        }
        auto entry = std::make_shared<Entry>(Entry{command, dispatcher});
        // The first state arrives during this call, before the entry is listed. That works because
        // StatusChanged needs entries only for a Released state.
        dispatcher->AddStatusListener(this, command);
        entries_.push_back(std::move(entry));
    }
}

void TwCommandItemBinding::StatusChanged(const TwCommandState& state) {
    if (state.Released) {
        // The dispatcher is not asked to remove the listener: it is in its destructor and marks
        // its own entries. Running backwards keeps the remaining indexes valid while erasing.
        for (size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i]->url != state.URL) continue;
            entries_[i]->removed = true;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
    bool checked = false;
    const bool hasCheck = ExtractBool(state.Value, checked);
    // A value without a bool passes null, which gives no check state; a bool of false passes a
    // pointer, so the item can be unchecked.
    SetItemsState(state.URL, state.Enabled, hasCheck ? &checked : nullptr);
}

bool TwCommandItemBinding::ExecuteCommand(const UString& command) {
    // With a route the entries are not consulted at all, so a command can run even if Bind found
    // no dispatcher for it earlier.
    if (route_ != nullptr) {
        const UString url = command;  // the caller's text may live in this binding
        TwCommandDispatcher* dispatcher = route_->QueryDispatch(TwDispatchRequest(url));
        if (dispatcher == nullptr) return false;
        // An item not bound yet shows no state: the dispatcher's own says.
        TwCommandState state;
        state.URL = url;
        dispatcher->GetState(state);
        if (!state.Enabled) return false;
        dispatcher->Execute(url);
        return true;
    }
    // Without a route the entry added last for the command is used, and its state is not asked for
    // again.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if ((*it)->url != command) continue;
        TwCommandDispatcher* dispatcher = (*it)->dispatcher;
        const UString url = command;  // the caller's text may live in this binding
        dispatcher->Execute(url);
        return true;
    }
    return false;
}

std::span<const uint8_t> TwCommandItemBinding::FindRecord(const TwResId& id, uint16_t type, const char* what) {
    const std::span<const uint8_t> body = id.FindBody(type);
    // An empty body counts as missing, so callers have to cope with an empty span after the
    // report.
    if (body.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "frame",
                        std::string(what) + " " + std::to_string(id.number) + " is not in the resources");
    }
    return body;
}
