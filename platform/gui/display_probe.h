// Whether this process can start its GUI application. Qt ends a process
// whose display cannot be reached (it aborts), so a program that must say
// why instead asks here first.
#pragma once

#include <string>

namespace gui {

enum class DisplayState {
    kNone,        // no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
    kUnusable,    // one is named, but the application cannot start there
    kScreenless,  // a platform that shows nothing (offscreen, minimal)
    kScreen,      // a display a person sees
};

// Probes in a copy of the process (nothing is run) unless the application
// is started already.
DisplayState ProbeDisplay();
// One line for the operator on a state other than kScreen.
std::string DescribeDisplayState(DisplayState state);

}  // namespace gui
