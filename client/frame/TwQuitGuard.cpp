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

// A frame under root, root included; null root takes every frame.
bool IsUnder(const TwFrame* frame, const TwFrame* root) {
    if (root == nullptr) return true;
    for (const TwFrame* at = frame; at != nullptr; at = at->GetParent()) {
        if (at == root) return true;
    }
    return false;
}

// Runs work on the component of each frame under root that is still live; a
// store may close frames on its way. root is compared, never followed.
template <class Work>
void ForEachComponent(const TwFrame* root, Work&& work) {
    const std::vector<TwFrame*> frames = TwFrame::GetFrames();
    for (TwFrame* frame : frames) {
        if (!IsLive(frame) || !IsUnder(frame, root)) continue;
        if (TwFrameComponent* component = frame->GetComponent()) work(*component);
    }
}

// True when every component under root stored; otherwise posts the question
// from text and, on No, lets them go and runs go.
bool MayGo(const TwFrame* root, const char* text, std::function<void()> go) {
    if (gAsking) return false;
    bool stored = true;
    std::string reason;
    ForEachComponent(root, [&](TwFrameComponent& component) {
        std::string why;
        if (component.StoreBeforeQuit(why)) return;
        if (stored) reason = why;
        stored = false;
    });
    if (stored) return true;
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "frame", "a quit or close waits: a change was not stored: " + reason);
    std::string question = text;
    if (const size_t at = question.find(kReasonField); at != std::string::npos) {
        question.replace(at, sizeof kReasonField - 1, reason);
    }
    gAsking = true;
    const uint32_t posted = gui::Application::PostUserEvent([root, go = std::move(go), question](uint32_t) {
        gui::MessageBox box(gui::Window(), gui::kMessageYesNo | gui::kMessageWarning, question);
        const int16_t answer = box.Execute();
        gAsking = false;
        // A window that went meanwhile has nothing left to let go.
        if (answer != gui::kAnswerNo || (root != nullptr && !IsLive(root))) return;
        ForEachComponent(root, [](TwFrameComponent& component) { component.DiscardUnstored(); });
        go();
    });
    // Without an event loop there is nobody to ask and nothing to wait for.
    if (posted == 0) gAsking = false;
    return posted == 0;
}

}  // namespace

bool TwQuitGuard::IsAsking() { return gAsking; }

bool TwQuitGuard::MayQuit(std::function<void()> quit) { return MayGo(nullptr, kUnstoredText, std::move(quit)); }

bool TwQuitGuard::MayClose(const TwFrame& root, std::function<void()> close) {
    return MayGo(&root, kUnstoredCloseText, std::move(close));
}
