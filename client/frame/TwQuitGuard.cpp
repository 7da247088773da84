#include "client/frame/TwQuitGuard.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/frame/TwFrame.h"
#include "client/frame/TwFrameComponent.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

namespace {

constexpr char kReasonField[] = "$(REASON)";

bool gAsking = false;  // GUI thread

bool IsLive(const TwFrame* frame) {
    const std::vector<TwFrame*>& frames = TwFrame::GetFrames();
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// Runs work on the component of each frame that is still live; a store may
// close frames on its way.
template <class Work>
void ForEachComponent(Work&& work) {
    const std::vector<TwFrame*> frames = TwFrame::GetFrames();
    for (TwFrame* frame : frames) {
        if (!IsLive(frame)) continue;
        if (TwFrameComponent* component = frame->GetComponent()) work(*component);
    }
}

}  // namespace

bool TwQuitGuard::IsAsking() { return gAsking; }

bool TwQuitGuard::MayQuit(std::function<void()> quit) {
    if (gAsking) return false;
    bool stored = true;
    std::string reason;
    ForEachComponent([&](TwFrameComponent& component) {
        std::string why;
        if (component.StoreBeforeQuit(why)) return;
        if (stored) reason = why;
        stored = false;
    });
    if (stored) return true;
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "frame", "the quit waits: a change was not stored: " + reason);
    std::string text = kUnstoredText;
    if (const size_t at = text.find(kReasonField); at != std::string::npos) {
        text.replace(at, sizeof kReasonField - 1, reason);
    }
    gAsking = true;
    const uint32_t posted = gui::Application::PostUserEvent([quit = std::move(quit), text](uint32_t) {
        gui::MessageBox box(gui::Window(), gui::kMessageYesNo | gui::kMessageWarning, text);
        const int16_t answer = box.Execute();
        gAsking = false;
        if (answer != gui::kAnswerNo) return;
        ForEachComponent([](TwFrameComponent& component) { component.DiscardUnstored(); });
        quit();
    });
    // Without an event loop there is nobody to ask and nothing to wait for.
    if (posted == 0) gAsking = false;
    return posted == 0;
}
