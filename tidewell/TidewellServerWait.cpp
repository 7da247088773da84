/*
 * Swaps schedule windows that show no calendar for new ones once the awaited server is there. The
 * constructor registers with the connection, a state change other than a loss posts an event, and
 * that event opens each replacement and closes the empty window.
 */
#include "tidewell/TidewellServerWait.h"

#include <utility>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/session/TwServerConnection.h"
#include "platform/binding/ustring.h"
#include "platform/gui/application.h"

TidewellServerWait::TidewellServerWait(std::shared_ptr<TwServerConnection> connection,
                                       std::function<TwStandaloneWindow*()> open)
    : connection_(std::move(connection)), open_(std::move(open)) {
    if (connection_) connection_->AddStateListener(this);
}

TidewellServerWait::~TidewellServerWait() {
    *alive_ = false;
    if (connection_) connection_->RemoveStateListener(this);
}

void TidewellServerWait::ServerStateChanged(bool lost) {
    if (lost) return;
    (void)gui::Application::PostUserEvent([this, alive = alive_](uint32_t) {
        // The event can run after this object is gone, so it holds its own share of the flag and
        // reads it before touching any member.
        if (*alive) ReplaceEmptyWindows();
    });
}

void TidewellServerWait::ReplaceEmptyWindows() {
    if (!connection_ || !connection_->HasDataView() || gui::Application::HasQuit()) return;
    for (TwStandaloneWindow* empty : TwStandaloneWindow::GetOpenWindows()) {
        if (empty->GetLocalDataView().object != nullptr || empty->IsClosing()) continue;
        // The new window first: the last window's close would end the program.
        if (open_() == nullptr) return;
        empty->Execute(binding::UString(TwStandaloneWindow::kClose));
    }
}
