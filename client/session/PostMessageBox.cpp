/*
 * Queues a message box as a user event, and builds box texts that carry a reason.
 */
#include "client/session/PostMessageBox.h"

#include <utility>

#include "client/session/FillField.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

bool PostMessageBox(uint32_t style, std::string text, uint16_t resId, std::function<void()> shown) {
    // Copied because text is moved into the event and the log may still need it.
    const std::string logged = text;
    const uint32_t posted = gui::Application::PostUserEvent([style, text = std::move(text), resId,
                                                             shown = std::move(shown)](uint32_t) {
        // Runs before Execute, which returns only when the box closes.
        if (shown) shown();
        gui::MessageBox box(gui::Window(), style, text, resId);
        (void)box.Execute();
    });
    // Without a running application nobody would see it: the log keeps it.
    if (posted == 0) tools::Diagnose(tools::DiagnosticLevel::kWarning, "message", logged);
    return posted != 0;
}

std::string TextWithReason(std::string text, const std::string& reason) {
    // Otherwise "Not saved." with reason "Disk full" becomes "Not saved.", a blank line and "Disk
    // full."
    if (FillField(text, "REASON", reason)) return text;
    if (reason.empty()) return text;
    text += "\n\n" + reason;
    if (reason.back() != '.') text += ".";
    return text;
}
