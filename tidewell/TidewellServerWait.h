// The schedule window of a client started before its server: it opened with
// no calendar to show, its status line saying the server is awaited. Once
// the connection has logged in there, each window still without a calendar
// gives way to a new one on it, so the person's week shows without a
// restart. GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "client/session/TwServerStateListener.h"

class TwServerConnection;
class TwStandaloneWindow;

class TidewellServerWait final : public TwServerStateListener {
public:
    // open makes a window on the connection's calendar.
    TidewellServerWait(std::shared_ptr<TwServerConnection> connection, std::function<TwStandaloneWindow*()> open);
    ~TidewellServerWait() override;
    TidewellServerWait(const TidewellServerWait&) = delete;
    TidewellServerWait& operator=(const TidewellServerWait&) = delete;

    void ServerStateChanged(bool lost) override;

private:
    // On a turn of its own: never inside the connection's telling.
    void ReplaceEmptyWindows();

    std::shared_ptr<TwServerConnection> connection_;
    std::function<TwStandaloneWindow*()> open_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
