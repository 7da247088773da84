// What to tell a user about a caught exception: its message, or, where the
// thrower gave none (many refusals carry no text on purpose), a short text
// for its class, so a reason shown in a box is never empty.
#pragma once

#include <string>

#include "platform/binding/exceptions.h"

namespace binding {

// The reason as UTF-8; never empty.
std::string ReasonText(const Exception& error);

}  // namespace binding
