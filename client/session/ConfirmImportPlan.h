// The question a file's import asks before it acts in the user's name: when
// its plan (TwImportPlan) has the server tell others of the user's own items
// (invitations, changes, cancels, with the names the file gives them) or
// removes items from the calendar, a box says whom and what and asks.
#pragma once

#include <optional>
#include <string>

#include "core/items/TwTimeZone.h"
#include "core/vcal/TwImportPlan.h"

namespace gui {
class Window;
}

// True when the plan needs the user's yes.
bool ImportPlanNeedsYes(const TwImportPlan& plan);
// The question's text; zone: the calendar's, for the times of the items.
std::string ImportPlanQuestion(const TwImportPlan& plan, const std::optional<TwTimeZone>& zone);
// True when nothing needs asking or the user said yes in a box over parent.
bool ConfirmImportPlan(const gui::Window& parent, const TwImportPlan& plan, const std::optional<TwTimeZone>& zone);
