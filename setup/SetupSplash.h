// The loader's splash while it unpacks and the installer starts: a window
// without title bar or frame, centred on the screen, showing the setup
// picture. GUI thread.
#pragma once

#include <cstdint>

#include "platform/gui/window.h"

namespace tools {
class ResourceManager;
}

class SetupSplash {
public:
    static constexpr int32_t kWidth = 300;
    static constexpr int32_t kHeight = 80;

    // Made and shown; the picture comes from texts (none drawn when missing).
    explicit SetupSplash(const tools::ResourceManager& texts);
    ~SetupSplash();
    SetupSplash(const SetupSplash&) = delete;
    SetupSplash& operator=(const SetupSplash&) = delete;

    gui::Window& GetWindow() { return window_; }

private:
    gui::Window window_;
};
