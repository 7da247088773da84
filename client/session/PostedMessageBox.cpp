/*
 * Lets one box at a time be queued or open, tracked in a State that the owner and the posted event
 * share, so either may end first.
 */
#include "client/session/PostedMessageBox.h"

#include <utility>

#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

void PostedMessageBox::Post(uint32_t style, std::string text, uint16_t resId) {
    // Drops the call even if its text differs from the pending one.
    if (state_->pending) return;
    state_->withdrawn = false;
    const std::string logged = text;
    const uint32_t posted =
        gui::Application::PostUserEvent([state = state_, style, text = std::move(text), resId](uint32_t) {
            if (state->withdrawn) {
                state->pending = false;
                return;
            }
            gui::MessageBox box(gui::Window(), style, text, resId);
            // Points to a local box, so it is cleared as soon as Execute returns.
            state->shown = &box;
            (void)box.Execute();
            state->shown = nullptr;
            state->pending = false;
        });
    // Without a running application nobody would see it: the log keeps it.
    if (posted == 0) tools::Diagnose(tools::DiagnosticLevel::kWarning, "message", logged);
    state_->pending = posted != 0;
}

void PostedMessageBox::Withdraw() {
    if (!state_->pending) return;
    // pending stays set until the event has run, so Post is ignored until then.
    state_->withdrawn = true;
    if (state_->shown != nullptr) state_->shown->Close();
}
