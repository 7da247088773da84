// Tells an owner that a window was destroyed by someone else (its parent,
// the desktop ending a frame). The notice runs once, after the window and
// its children are gone; an owner that destroys the window itself drops
// the notice first.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/window.h"

namespace gui {

class DestroyNotice {
public:
    DestroyNotice() = default;
    // Runs notice when window is destroyed while this object lives.
    DestroyNotice(const Window& window, std::function<void()> notice);
    ~DestroyNotice();
    DestroyNotice(const DestroyNotice&) = delete;
    DestroyNotice& operator=(const DestroyNotice&) = delete;

    // The notice will not run.
    void Cancel();

private:
    std::shared_ptr<std::function<void()>> notice_;  // emptied by Cancel
};

}  // namespace gui
