#include "client/frame/TwServerStatusLine.h"

#include <utility>

#include "client/session/TwServerConnection.h"

TwServerStatusLine::TwServerStatusLine(const gui::Window& parent, std::shared_ptr<TwServerConnection> connection,
                                       std::function<void()> changed)
    : connection_(std::move(connection)),
      line_(gui::Window::Create(gui::WindowKind::kFixedText, parent, gui::kStyleHidden)),
      changed_(std::move(changed)) {
    if (!connection_) return;
    connection_->AddStateListener(this);
    if (connection_->IsServerLost()) Show(true);
}

TwServerStatusLine::~TwServerStatusLine() {
    if (connection_) connection_->RemoveStateListener(this);
    line_.Destroy();
}

void TwServerStatusLine::Place(gui::Point pos, gui::Size size) {
    line_.SetPosSize(pos.x, pos.y, size.width, size.height);
}

void TwServerStatusLine::ServerStateChanged(bool lost) {
    Show(lost);
    if (changed_) changed_();
}

void TwServerStatusLine::Show(bool lost) {
    line_.SetText(lost ? kServerLostText : "");
    line_.Show(lost);
}
