// What a window tells its owner. Each operation has a default that does
// what the window would do alone, so an owner overrides only what it needs.
#pragma once

#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/geometry.h"

namespace gui {

class OutputDevice;

class WindowHandler {
public:
    virtual ~WindowHandler() = default;

    virtual void OnResize() {}
    // Draws area (pixels) of the window through device.
    virtual void OnPaint(OutputDevice& /*device*/, const Rect& /*area*/) {}
    // True lets the window close.
    virtual bool OnCloseRequest() { return true; }
    // True when the event was handled, false lets the window have it.
    virtual bool OnEvent(const Event& /*event*/) { return false; }
    // Drops on a window made a drop target (Window::SetDropTarget), at the
    // event's position. A drag over it asks whether a drop would be taken
    // (the handler may set the event's action); the drop answers whether it
    // was taken.
    virtual bool OnQueryDrop(DropEvent& /*event*/) { return false; }
    virtual bool OnExecuteDrop(DropEvent& /*event*/) { return false; }
    // A handler that answers true hears a drag leaving the window as one
    // more OnQueryDrop with the leaving flag, at the last place and data.
    virtual bool HearsDragLeave() const { return false; }
};

}  // namespace gui
