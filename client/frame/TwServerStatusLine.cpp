#include "client/frame/TwServerStatusLine.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "platform/gui/output_device.h"

TwServerStatusLine::TwServerStatusLine(const gui::Window& parent, std::shared_ptr<TwServerConnection> connection,
                                       std::function<void()> changed)
    : connection_(std::move(connection)),
      line_(gui::Window::Create(gui::WindowKind::kFixedText, parent, gui::kStyleHidden | gui::kStyleWordBreak)) {
    tick_.SetHandler([this] { Tick(); });
    if (connection_) connection_->AddStateListener(this);
    Show(connection_ && connection_->IsServerLost() ? State::kLost : State::kConnected);
    // Set last: the first Show is no change the window has to hear of.
    changed_ = std::move(changed);
}

TwServerStatusLine::~TwServerStatusLine() {
    if (connection_) connection_->RemoveStateListener(this);
    line_.Destroy();
}

int32_t TwServerStatusLine::GetHeight(int32_t width) const {
    const std::string text = GetText();
    if (text.empty()) return 0;
    const gui::OutputDevice device(line_);
    // Greedy, as the line breaks it: each line takes words while they fit.
    int32_t lines = 1;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word(text.data() + at, end - at);
        const std::string wider = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && device.GetTextSize(wider).width > width - 2 * kMargin) {
            ++lines;
            line = std::string(word);
        } else {
            line = wider;
        }
        at = end + 1;
    }
    return lines * device.GetTextSize("Ag").height + 2 * kMargin;
}

void TwServerStatusLine::Place(gui::Point pos, gui::Size size) {
    line_.SetPosSize(pos.x, pos.y, size.width, size.height);
}

void TwServerStatusLine::ServerStateChanged(bool lost) {
    // "Back" only after the line said the server was gone.
    const bool said = state_ == State::kLost || state_ == State::kLoggingIn;
    Show(lost ? State::kLost : said ? State::kBack : State::kConnected);
}

void TwServerStatusLine::DeliveryNoteChanged() { Show(state_); }

void TwServerStatusLine::RetryScheduled() {
    if (state_ == State::kLost) Show(State::kLost);
}

void TwServerStatusLine::LoginAsked(bool open) {
    if (open && state_ == State::kLost) Show(State::kLoggingIn);
    // Not logged in: the wait for the next attempt is told again.
    if (!open && state_ == State::kLoggingIn) Show(State::kLost);
}

void TwServerStatusLine::Tick() {
    // A call of the client may have connected again before the watch looks:
    // then the line says the server is back instead of counting on.
    if (state_ == State::kLost && connection_ && connection_->NoticeCallReconnection()) return;
    Show(state_ == State::kBack ? State::kConnected : state_);
}

void TwServerStatusLine::Show(State state) {
    const bool entering = state != state_;
    state_ = state;
    std::string text;
    // The note that the server is back keeps its time through other changes.
    if (state != State::kBack || entering) tick_.Stop();
    if (state == State::kLoggingIn) {
        text = kLoginAskedText;
    } else if (state == State::kLost) {
        text = kServerLostText;
        if (connection_ && connection_->IsServerLost()) {
            const uint32_t seconds = connection_->GetSecondsToRetry();
            if (seconds == 0) {
                text += std::string(" ") + kRetryNowText;
            } else {
                std::string retry = kRetryInText;
                const std::string key = "$(SECONDS)";
                retry.replace(retry.find(key), key.size(), std::to_string(seconds));
                text += " " + retry;
                tick_.SetTimeout(1000);
                tick_.Start();
            }
        }
    }
    if (state == State::kLost || state == State::kLoggingIn) {
        // Mail that waits for the server is said too: the text says why.
        const TwClientSession* session = TwClientSession::GetIfExists();
        if (const std::string note = session != nullptr ? session->GetInTrayNote() : std::string(); !note.empty()) {
            text += " " + note;
        }
    } else {
        if (state == State::kBack) {
            text = kServerBackText;
            if (entering) {
                tick_.SetTimeout(kBackNoteTime);
                tick_.Start();
            }
        }
        const TwClientSession* session = TwClientSession::GetIfExists();
        for (const std::string& note : {connection_ ? connection_->GetDeliveryNote() : std::string(),
                                        session != nullptr ? session->GetMailNote() : std::string(),
                                        session != nullptr ? session->GetInTrayNote() : std::string(),
                                        session != nullptr ? session->GetTimeZoneNote() : std::string()}) {
            if (note.empty()) continue;
            text += text.empty() ? note : " " + note;
        }
    }
    const bool changed = text != line_.GetText();
    line_.SetText(text);
    line_.Show(!text.empty());
    if (changed && changed_) changed_();
}
