// What a window's handler is told: mouse, key, focus, command, tracking and
// help events, with the system's own codes (keys, buttons and modifiers
// below). Kinds for drag and drop join this list when windows need them.
#pragma once

#include <cstdint>

#include "platform/gui/window.h"

namespace gui {

// Modifiers, in key codes and mouse codes alike.
constexpr uint16_t kModShift = 0x1000;
constexpr uint16_t kModControl = 0x2000;
constexpr uint16_t kModAlt = 0x4000;
// The key of a key code is in its low 12 bits.
constexpr uint16_t kKeyMask = 0x0FFF;

// Key codes: digits from 256, letters from 512, function keys from 768.
constexpr uint16_t kKey0 = 256;
constexpr uint16_t kKeyA = 512;
constexpr uint16_t kKeyF1 = 768;
constexpr uint16_t kKeyDown = 1024;
constexpr uint16_t kKeyUp = 1025;
constexpr uint16_t kKeyLeft = 1026;
constexpr uint16_t kKeyRight = 1027;
constexpr uint16_t kKeyHome = 1028;
constexpr uint16_t kKeyEnd = 1029;
constexpr uint16_t kKeyPageUp = 1030;
constexpr uint16_t kKeyPageDown = 1031;
constexpr uint16_t kKeyInsert = 1032;
constexpr uint16_t kKeyReturn = 1280;
constexpr uint16_t kKeyEscape = 1281;
constexpr uint16_t kKeyTab = 1282;
constexpr uint16_t kKeyBackspace = 1283;
constexpr uint16_t kKeySpace = 1284;
constexpr uint16_t kKeyDelete = 1286;
constexpr uint16_t kKeyAdd = 1287;       // '+'
constexpr uint16_t kKeySubtract = 1288;  // '-'

// Mouse buttons.
constexpr uint16_t kMouseLeft = 1;
constexpr uint16_t kMouseMiddle = 2;
constexpr uint16_t kMouseRight = 4;

// Command codes.
constexpr uint16_t kCommandContextMenu = 1;
constexpr uint16_t kCommandStartDrag = 2;
constexpr uint16_t kCommandWheel = 3;

enum class EventKind : uint8_t {
    kMouseMove,
    kMouseButtonDown,
    kMouseButtonUp,
    kKeyInput,
    kKeyUp,
    kFocusIn,
    kFocusOut,
    kCommand,
    kTracking,     // tracking.h: each move while tracking, then the final call
    kHelpRequest,  // the user asks for help at a point (a tip's pause)
};

struct MouseEvent {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t clicks = 0;
    uint16_t code = 0;  // buttons | modifiers
    uint16_t mode = 0;  // kMouseLeftWindow
};

// A move with this mode tells that the pointer left the window; it carries
// the last point the window saw the pointer at.
constexpr uint16_t kMouseLeftWindow = 0x20;

struct KeyEvent {
    uint16_t code = 0;  // key | modifiers; 0 for a key without a code
    uint16_t repeat = 0;
    char32_t character = 0;
};

struct CommandEvent {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t code = 0;
    int32_t delta = 0;  // wheel: signed steps
    uint16_t mode = 0;  // wheel: 1 scroll, 2 zoom, 4 view-mode step
    uint16_t flags = 0;  // wheel: kWheelGesture with Shift
    // Auto-scroll steps right and down (scroll_input.h).
    int32_t deltaX = 0;
    int32_t deltaY = 0;
    // Context command: given by the mouse (a right press), not the keyboard.
    bool byMouse = false;
};

// Wheel modes and flags: Shift and the wheel is the view-mode gesture.
constexpr uint16_t kWheelScroll = 1;
constexpr uint16_t kWheelZoom = 2;
constexpr uint16_t kWheelViewStep = 4;
constexpr uint16_t kWheelGesture = 0x10;
// A wheel turned sideways: delta steps toward the left when positive, as the
// upright wheel's toward the top.
constexpr uint16_t kWheelHorizontal = 0x20;
// The middle button pressed asks the window whether to auto-scroll from
// there; one that starts it hears the steps (scroll_input.h).
constexpr uint16_t kCommandStartAutoScroll = 4;
constexpr uint16_t kCommandAutoScroll = 5;

// Tracking flags: the final call has kTrackingEnd, with kTrackingCancel when
// Escape or a lost grab ended it.
constexpr uint16_t kTrackingEnd = 0x1000;
constexpr uint16_t kTrackingCancel = 0x0001;

struct TrackingEvent {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t code = 0;  // buttons | modifiers
    uint16_t flags = 0;
};

// Help modes: the pause of the pointer (a tip) and the balloon help.
constexpr uint16_t kHelpQuick = 4;
constexpr uint16_t kHelpBalloon = 8;

struct HelpEvent {
    Point screen;  // where the pointer is, on the screen
    uint16_t mode = 0;
};

struct Event {
    EventKind kind = EventKind::kCommand;
    // Focus events: the window that gained or lost the focus. Each of its
    // ancestors' handlers hears the event too, with this same source.
    Window source;
    MouseEvent mouse;  // kMouse...
    KeyEvent key;      // kKey...
    CommandEvent command;
    TrackingEvent tracking;  // kTracking
    HelpEvent help;          // kHelpRequest
};

}  // namespace gui
