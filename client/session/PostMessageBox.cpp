#include "client/session/PostMessageBox.h"

#include <utility>

#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

void PostMessageBox(uint32_t style, std::string text, uint16_t resId) {
    const std::string logged = text;
    const uint32_t posted = gui::Application::PostUserEvent([style, text = std::move(text), resId](uint32_t) {
        gui::MessageBox box(gui::Window(), style, text, resId);
        (void)box.Execute();
    });
    // Without a running application nobody would see it: the log keeps it.
    if (posted == 0) tools::Diagnose(tools::DiagnosticLevel::kWarning, "message", logged);
}
