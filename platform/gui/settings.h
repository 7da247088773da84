// The application's settings as windows read them: style colours by role,
// the scroll-bar size, the double-click time and distance, and the
// international settings. Read from Qt and the locale at each call, so a
// change of the desktop's settings shows at the next paint; under the test
// hooks they are fixed (see FixedStyle and the hooks' locale).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gui/geometry.h"
#include "platform/gui/international.h"
#include "platform/gui/output_device.h"

namespace gui {

struct StyleSettings {
    Color face = 0;  // buttons and the faces of controls
    Color faceText = 0;
    Color light = 0;   // lit edges
    Color shadow = 0;  // shaded edges
    Color dark = 0;    // the darkest edge
    Color band = 0;    // the background of windows and bars
    Color bandText = 0;
    Color field = 0;  // input fields and lists
    Color fieldText = 0;
    Color highlight = 0;  // the selection of a focused window
    Color highlightText = 0;
    Color inactiveSelection = 0;  // the selection of an unfocused one
    Color inactiveSelectionText = 0;
    int32_t scrollBarSize = 0;  // pixels: a vertical bar's width, a horizontal one's height
    uint32_t doubleClickTime = 0;  // milliseconds
    int32_t doubleClickDistance = 0;  // pixels, in x and in y
};

class Settings {
public:
    Settings() = delete;

    // GUI thread. Before the application starts (no style to read yet)
    // they answer with the fixed defaults.
    static StyleSettings GetStyle();
    static int32_t GetScrollBarSize();
    // The application's international settings; any thread.
    static International GetInternational();
    // Makes locale ("de_DE") the application's formatting language: dates,
    // times and numbers follow it from now on. GUI thread.
    static void SetFormattingLocale(std::string_view locale);
    // The name of the zone the system runs in as Qt reads it ("Etc/UTC",
    // "Europe/Berlin"); empty when it knows none. Any thread.
    static std::string GetSystemTimeZoneId();

    // The style the test hooks fix.
    static StyleSettings FixedStyle();
    // Inside the layer: makes Qt give the fixed style and locale (GUI thread,
    // once the application exists).
    static void ApplyFixed();
};

}  // namespace gui
