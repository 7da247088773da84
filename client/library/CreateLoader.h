// The desktop's entry for schedule components: starts the library (always,
// also for a URL it refuses) and gives a loader for a ".component:tw/" URL
// that names an environment or a calendar, or for the plain combined view.
#pragma once

#include <string_view>

#include "platform/binding/reference.h"
#include "platform/gui/desktop/desktop_frame.h"

binding::Reference<desktop::XFrameLoader> CreateLoader(std::string_view url);
