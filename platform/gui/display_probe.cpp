/*
 * Finds the display's state from environment variables and from a trial start in a forked child.
 * ProbeDisplay looks at the platform's name last, so its screenless answer also means that the
 * application could start.
 */
#include "platform/gui/display_probe.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/gui/application.h"

namespace gui {

namespace {

std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// Qt aborts when it cannot open the display, so only the child dies; death by a signal makes
// WIFEXITED false.
bool CanStartInChild() {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // Getting past this call is the success; _exit then skips the exit handlers and buffered
        // output copied from the parent.
        Application::Start();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // An interrupted wait has no status yet, so it is repeated.
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

DisplayState ProbeDisplay() {
    const std::string_view platform = Variable("QT_QPA_PLATFORM");
    if (platform.empty() && Variable("DISPLAY").empty() && Variable("WAYLAND_DISPLAY").empty()) {
        return DisplayState::kNone;
    }
    if (!Application::IsStarted() && !CanStartInChild()) return DisplayState::kUnusable;
    // Matched by prefix because options may follow the platform's name after a colon.
    const bool screenless = platform.starts_with("offscreen") || platform.starts_with("minimal");
    return screenless ? DisplayState::kScreenless : DisplayState::kScreen;
}

std::string DescribeDisplayState(DisplayState state) {
    switch (state) {
        case DisplayState::kNone: return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        case DisplayState::kUnusable: return "the display cannot be opened (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM)";
        case DisplayState::kScreenless: return "the display shows nothing (QT_QPA_PLATFORM is " +
                                               std::string(Variable("QT_QPA_PLATFORM")) + ")";
        case DisplayState::kScreen: return "the display is usable";
    }
    return {};
}

}  // namespace gui
