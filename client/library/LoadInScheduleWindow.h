// The component loader the hook registry hands out while the library runs
// (the reminder window's "Open" loads an item form through it): an item
// form opens in the Details pane of the schedule window last used, the pane
// shown first, so the form is seen whether the pane was hidden or not;
// another component opens in a new schedule window. GUI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/binding/property_set.h"
#include "platform/binding/ustring.h"

void LoadInScheduleWindow(const binding::UString& address, const binding::UString& targetFrame, int32_t flags,
                          const std::vector<binding::NamedValue>& args);
