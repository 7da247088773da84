#include "client/frame/TwServerStatusLine.h"

#include <string>
#include <utility>

#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"

TwServerStatusLine::TwServerStatusLine(const gui::Window& parent, std::shared_ptr<TwServerConnection> connection,
                                       std::function<void()> changed)
    : connection_(std::move(connection)),
      line_(gui::Window::Create(gui::WindowKind::kFixedText, parent, gui::kStyleHidden)),
      changed_(std::move(changed)) {
    if (connection_) connection_->AddStateListener(this);
    Show(connection_ && connection_->IsServerLost());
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
    const TwClientSession* session = TwClientSession::GetIfExists();
    const std::string text = lost ? std::string(kServerLostText)
                             : session != nullptr ? session->GetTimeZoneNote()
                                                  : std::string();
    line_.SetText(text);
    line_.Show(!text.empty());
}
