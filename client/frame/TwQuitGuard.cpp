#include "client/frame/TwQuitGuard.h"

#include <algorithm>
#include <deque>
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

// A quit (null root) or a window's close that waits for its question.
struct Request {
    const TwFrame* root;
    const char* text;         // when the server cannot be reached
    const char* refusedText;  // when it refused a change
    std::function<void()> go;
    bool gone = false;  // root went: never asked, never run
};

// Waiting requests in the order they came; the first is the one asked now
// or next. GUI thread.
std::deque<Request>& Waiting() {
    static std::deque<Request> waiting;
    return waiting;
}

bool gTurnPosted = false;  // a turn of AskNext is posted or running; GUI thread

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

using StoreOutcome = TwFrameComponent::StoreOutcome;

// kStored when every component under root stored; otherwise the first
// failure met, with its reason.
StoreOutcome StoreAll(const TwFrame* root, std::string& reason) {
    StoreOutcome first = StoreOutcome::kStored;
    ForEachComponent(root, [&](TwFrameComponent& component) {
        std::string why;
        const StoreOutcome outcome = component.StoreBeforeQuit(why);
        if (outcome == StoreOutcome::kStored || first != StoreOutcome::kStored) return;
        first = outcome;
        reason = why;
    });
    return first;
}

void AskNext(uint32_t);

// Posts the turn of the first waiting request unless one is on its way;
// false when there is no event loop to post to.
bool PostTurn() {
    if (gTurnPosted || Waiting().empty()) return true;
    gTurnPosted = gui::Application::PostUserEvent(AskNext) != 0;
    return gTurnPosted;
}

// One request's turn: dropped when its window went or the program quit,
// done without a question when everything stored meanwhile, else asked.
// Requests made while the question is shown wait behind it.
void AskNext(uint32_t) {
    if (!Waiting().empty()) {
        const TwFrame* root = Waiting().front().root;
        std::string reason;
        StoreOutcome outcome = StoreOutcome::kStored;
        if (gui::Application::HasQuit() || Waiting().front().gone || (root != nullptr && !IsLive(root))) {
            Waiting().pop_front();
        } else if ((outcome = StoreAll(root, reason)) == StoreOutcome::kStored) {
            const std::function<void()> go = std::move(Waiting().front().go);
            Waiting().pop_front();
            go();
        } else {
            std::string question =
                outcome == StoreOutcome::kRefused ? Waiting().front().refusedText : Waiting().front().text;
            if (const size_t at = question.find(kReasonField); at != std::string::npos) {
                question.replace(at, sizeof kReasonField - 1, reason);
            }
            gui::MessageBox box(gui::Window(), gui::kMessageYesNo | gui::kMessageWarning, question);
            const int16_t answer = box.Execute();
            const bool gone = Waiting().front().gone || (root != nullptr && !IsLive(root));
            const std::function<void()> go = std::move(Waiting().front().go);
            Waiting().pop_front();
            // A window that went meanwhile has nothing left to let go; the
            // quit takes every window with it.
            if (answer == gui::kAnswerNo && !gone) {
                if (root == nullptr) Waiting().clear();
                ForEachComponent(root, [](TwFrameComponent& component) { component.DiscardUnstored(); });
                go();
            }
        }
    }
    gTurnPosted = false;
    (void)PostTurn();
}

// True when every component under root stored; otherwise the request waits
// for its turn (asked once while one for the same root waits) and false.
bool MayGo(const TwFrame* root, const char* text, const char* refusedText, std::function<void()> go) {
    const auto same = [root](const Request& request) { return !request.gone && request.root == root; };
    if (std::any_of(Waiting().begin(), Waiting().end(), same)) return false;
    std::string reason;
    if (StoreAll(root, reason) == StoreOutcome::kStored) return true;
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "frame", "a quit or close waits: a change was not stored: " + reason);
    Waiting().push_back({root, text, refusedText, std::move(go)});
    if (PostTurn()) return false;
    // Without an event loop there is nobody to ask and nothing to wait for.
    Waiting().clear();
    return true;
}

}  // namespace

bool TwQuitGuard::IsAsking() {
    return std::any_of(Waiting().begin(), Waiting().end(), [](const Request& request) { return !request.gone; });
}

void TwQuitGuard::Forget(const TwFrame& root) {
    // Marked, not removed: the first may be asked right now.
    for (Request& request : Waiting()) {
        if (request.root == &root) request.gone = true;
    }
}

bool TwQuitGuard::MayQuit(std::function<void()> quit) {
    return MayGo(nullptr, kUnstoredText, kRefusedText, std::move(quit));
}

bool TwQuitGuard::MayClose(const TwFrame& root, std::function<void()> close) {
    return MayGo(&root, kUnstoredCloseText, kRefusedCloseText, std::move(close));
}
