// The style and filter menus of a view: one item per template of the kind
// (environment's first, then the configuration's), each selecting its
// template through ".rox:tw/templates/<kind>/<uid>", and the items that open
// the editors. Item ids come from TwMenuItemIdCounter. The frames serve the
// commands and their check marks.
#pragma once

#include <memory>

#include "platform/binding/ustring.h"

namespace gui {
class Menu;
}

class TwRunningOptionsState;

// Texts of the fixed items.
constexpr uint16_t kEditFiltersText = 351;
constexpr uint16_t kEditViewsText = 353;
constexpr uint16_t kNoFilterText = 354;

// Appends an item per template of kind to menu.
void AddTemplateItems(TwRunningOptionsState& state, const binding::UString& kind, gui::Menu& menu);
// prefix is "Task" or "Event". The caller owns the menu.
std::unique_ptr<gui::Menu> CreateStyleMenu(TwRunningOptionsState& state, const binding::UString& prefix);
std::unique_ptr<gui::Menu> CreateFilterMenu(TwRunningOptionsState& state, const binding::UString& prefix);
