// Menu and tool box records from arbitrary bytes: the first byte picks the
// reader, the rest is the record's body. Either loads what it can trust or
// loads empty; neither reads outside the bytes nor nests without end.
#include <cstdint>
#include <span>

#include "platform/gui/menu.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/tool_box.h"
#include "platform/gui/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const gui::Window top = [] {
        gui::test::Enable();
        return gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    }();
    if (size == 0) return 0;
    const std::span<const uint8_t> body(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const auto menu = gui::Menu::FromRecord(body, (data[0] & 2) != 0);
        (void)menu->SelectItem(1);
    } else {
        gui::ToolBox box = gui::ToolBox::Create(top, 0);
        box.LoadRecord(body);
        (void)box.SelectItem(1);
        box.Destroy();
    }
    return 0;
}
