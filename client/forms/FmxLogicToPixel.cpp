/*
 * Converts between form units and pixels by running each request on a device of one shared window,
 * so that all callers get the same scale.
 */
#include "client/forms/FmxLogicToPixel.h"

#include "platform/gui/output_device.h"
#include "platform/gui/window.h"

namespace {

const gui::Window& ReferenceWindow() {
    static const gui::Window window = [] {
        gui::Window w = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        gui::OutputDevice device(w);
        // OnReference opens a new device for each conversion, so the results depend on this mode
        // staying with the window after this device object is gone.
        device.SetMapMode({gui::kMapFormUnit, {}});
        return w;
    }();
    return window;
}

// Runs one conversion of the reference window's device.
template <class Convert>
auto OnReference(Convert convert) {
    const gui::OutputDevice device(ReferenceWindow());
    return convert(device);
}

}  // namespace

gui::Point FmxLogicToPixel(gui::Point formUnits) {
    return OnReference([&](const gui::OutputDevice& d) { return d.LogicToPixel(formUnits); });
}

gui::Size FmxLogicToPixelSize(gui::Size formUnits) {
    return OnReference([&](const gui::OutputDevice& d) { return d.LogicToPixel(formUnits); });
}

gui::Point FmxPixelToLogic(gui::Point pixels) {
    return OnReference([&](const gui::OutputDevice& d) { return d.PixelToLogic(pixels); });
}

gui::Size FmxPixelToLogicSize(gui::Size pixels) {
    return OnReference([&](const gui::OutputDevice& d) { return d.PixelToLogic(pixels); });
}
