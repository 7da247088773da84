#include "client/forms/FmxLogicToPixel.h"

#include "platform/gui/output_device.h"
#include "platform/gui/window.h"

namespace {

const gui::Window& ReferenceWindow() {
    static const gui::Window window = [] {
        gui::Window w = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        gui::OutputDevice device(w);
        device.SetMapMode({gui::kMapFormUnit, {}});
        return w;
    }();
    return window;
}

}  // namespace

gui::Point FmxLogicToPixel(gui::Point formUnits) {
    const gui::OutputDevice device(ReferenceWindow());
    return device.LogicToPixel(formUnits);
}

gui::Size FmxLogicToPixelSize(gui::Size formUnits) {
    const gui::OutputDevice device(ReferenceWindow());
    return device.LogicToPixel(formUnits);
}

gui::Point FmxPixelToLogic(gui::Point pixels) {
    const gui::OutputDevice device(ReferenceWindow());
    return device.PixelToLogic(pixels);
}

gui::Size FmxPixelToLogicSize(gui::Size pixels) {
    const gui::OutputDevice device(ReferenceWindow());
    return device.PixelToLogic(pixels);
}
