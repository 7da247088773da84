// A job that deletes one window when it runs: a window that may still be
// inside one of its own handlers (a cell editor ending on its own key or
// focus change) is handed to the GUI thread's job queue instead of being
// deleted on the spot.
#pragma once

#include "core/dataview/TwJob.h"
#include "platform/gui/window.h"

class TwDestroyWindowJob final : public TwJob {
public:
    explicit TwDestroyWindowJob(gui::Window window) : window_(std::move(window)) {}

    // Deletes the window (nothing when it went with its parent meanwhile).
    void Run() override;

private:
    gui::Window window_;
};
