// The line a schedule window shows along its bottom while its server is
// gone: a fixed text in the window, shown when the connection context's
// watch tells the server went, saying in how many seconds the watch tries
// again (counted down each second), and what mail of the in-trays waits
// meanwhile (the session's in-tray note), and for kBackNoteTime once it is
// connected again that it is.
// Otherwise it says which of the user's deliveries the server is still
// retrying (the connection's note), which of the client's own mails the
// SMTP server has not taken yet (the session's mail note), what mail of the
// in-trays waits or is taken (the session's in-tray note) and which zone
// stands in when the
// system's time zone could not be taken (the session's note), and is hidden
// without either. Its
// text breaks between words onto as many lines as the width needs, so none
// of it is cut. The window lays it out (GetHeight is 0 while it is hidden)
// and hears each change through a callback. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/session/TwServerStateListener.h"
#include "platform/gui/geometry.h"
#include "platform/gui/timer.h"
#include "platform/gui/window.h"

class TwServerConnection;

class TwServerStatusLine final : public TwServerStateListener {
public:
    // Above and below the text.
    static constexpr int32_t kMargin = 2;
    static constexpr const char* kServerLostText =
        "The server cannot be reached. The calendar connects again when the server is back; "
        "what you type in an open form is kept until then.";
    // After kServerLostText while the connection waits for its next attempt
    // ("$(SECONDS)"), and while one runs.
    static constexpr const char* kRetryInText = "Trying again in $(SECONDS) s.";
    static constexpr const char* kRetryNowText = "Trying again now.";
    static constexpr const char* kServerBackText = "Connected to the server again.";
    // While the server that came back asks for a login.
    static constexpr const char* kLoginAskedText = "The server answers again: log in to connect to it.";
    static constexpr uint32_t kBackNoteTime = 10000;  // ms

    // A line in parent, listening to connection; shown at once when the
    // server is gone already or the session has a zone note. changed runs
    // after each later change of what the line shows.
    TwServerStatusLine(const gui::Window& parent, std::shared_ptr<TwServerConnection> connection,
                       std::function<void()> changed);
    ~TwServerStatusLine() override;
    TwServerStatusLine(const TwServerStatusLine&) = delete;
    TwServerStatusLine& operator=(const TwServerStatusLine&) = delete;

    // What the line says; empty while it is hidden.
    std::string GetText() const { return line_.GetText(); }
    // What the text needs across width pixels, its lines broken between
    // words; 0 while hidden.
    int32_t GetHeight(int32_t width) const;
    void Place(gui::Point pos, gui::Size size);
    const gui::Window& GetWindow() const { return line_; }

    // The server went (the line says so) or is back (it goes).
    void ServerStateChanged(bool lost) override;
    void DeliveryNoteChanged() override;
    void RetryScheduled() override;
    void LoginAsked(bool open) override;
    // The line's timer fired: the count-down says the seconds left, or the
    // note that the server is back goes.
    void Tick();

private:
    enum class State { kConnected, kLost, kLoggingIn, kBack };
    // Shows what state says and tells the window when the text changed.
    void Show(State state);

    std::shared_ptr<TwServerConnection> connection_;
    gui::Window line_;
    std::function<void()> changed_;
    State state_ = State::kConnected;
    gui::Timer tick_;
};
