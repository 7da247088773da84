#include "client/frame/TwExchangeRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/binding/remote_object.h"
#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/progress_bar.h"

// Shared by the run (GUI thread), its worker and the events posted for it;
// the events and the worker hold it, so none outlives what it touches.
struct TwExchangeRun::State {
    std::mutex mutex;
    std::condition_variable changed;  // shown, done or cancelled moved on
    int32_t value = 0;                // mutex: the last value reported
    uint64_t reported = 0;            // mutex: values reported so far
    uint64_t shown = 0;               // mutex: values the window has shown
    uint64_t lastStep = 0;            // mutex: the count at the last step reported
    bool posted = false;              // mutex: an event to show them is pending
    bool done = false;                // mutex: the work has ended
    bool ending = false;              // mutex: the window shows nothing more (no event loop)
    std::atomic<bool> cancelled{false};
    std::exception_ptr failure;  // written by the worker before done
    TwExchangeRun* owner = nullptr;  // GUI thread: the run while it waits
};

struct TwExchangeRun::Box {
    explicit Box(const gui::Window& parent) : dialog(parent, 0) {}
    gui::Dialog dialog;
    gui::Window text;
    gui::ProgressBar bar;
    gui::Window cancel;
};

namespace {

constexpr int32_t kMargin = 12;      // pixels around and between the parts
constexpr int32_t kBoxWidth = 380;   // pixels inside the box
constexpr int32_t kButtonWidth = 100;
constexpr int16_t kFinished = 1;     // the code the box ends with when the work has ended

// Reports an exchange document's progress into a run's feed.
class FeedIndicator final : public binding::RemoteObject, public XStatusIndicator {
public:
    FeedIndicator(TwExchangeRun::Feed feed, bool cancelling) : feed_(std::move(feed)), cancelling_(cancelling) {}

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    void setText(const binding::UString&) override {}
    void setValue(int32_t value) override {
        if (cancelling_ && feed_.IsCancelled()) throw TwExchangeRun::Cancelled();
        feed_.Report(value);
    }

private:
    TwExchangeRun::Feed feed_;
    const bool cancelling_;
};

}  // namespace

const char* TwExchangeRun::Cancelled::what() const noexcept { return "stopped on request"; }

// ---- the worker's side ----

bool TwExchangeRun::Feed::IsCancelled() const { return state_->cancelled.load(); }

void TwExchangeRun::Feed::Report(int32_t value) {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->value = std::clamp(value, 0, kRange);
        ++state_->reported;
        if (state_->posted || state_->ending) return;
        state_->posted = true;
    }
    const uint32_t id = gui::Application::PostUserEvent([state = state_](uint32_t) {
        int32_t shown = 0;
        uint64_t ticket = 0;
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->posted = false;
            shown = state->value;
            ticket = state->reported;
        }
        if (state->owner != nullptr) state->owner->Show(shown);
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->shown = std::max(state->shown, ticket);
        }
        state->changed.notify_all();
    });
    if (id == 0) {
        // No event loop takes it: nothing is shown any more, and nobody waits for that.
        {
            const std::lock_guard<std::mutex> lock(state_->mutex);
            state_->posted = false;
            state_->ending = true;
        }
        state_->changed.notify_all();
    }
}

void TwExchangeRun::Feed::ReportAndWait(int32_t value) {
    Report(value);
    std::unique_lock<std::mutex> lock(state_->mutex);
    WaitShownLocked(lock, state_->reported);
}

void TwExchangeRun::Feed::ReportStep(int32_t value) {
    Report(value);
    std::unique_lock<std::mutex> lock(state_->mutex);
    const uint64_t before = std::exchange(state_->lastStep, state_->reported);
    WaitShownLocked(lock, before);
}

void TwExchangeRun::Feed::WaitShownLocked(std::unique_lock<std::mutex>& lock, uint64_t ticket) {
    state_->changed.wait(lock, [&] { return state_->shown >= ticket || state_->ending || state_->cancelled.load(); });
}

binding::Reference<XStatusIndicator> TwExchangeRun::Feed::MakeIndicator(bool cancelling) {
    return binding::Reference<XStatusIndicator>(new FeedIndicator(*this, cancelling));
}

// ---- the GUI thread's side ----

TwExchangeRun::TwExchangeRun(const gui::Window& parent, binding::Reference<XStatusIndicator> strip, std::string text)
    : parent_(parent), strip_(std::move(strip)), text_(std::move(text)), state_(std::make_shared<State>()) {}

TwExchangeRun::~TwExchangeRun() { state_->owner = nullptr; }

bool TwExchangeRun::IsDone() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->done;
}

bool TwExchangeRun::WasCancelled() const { return state_->cancelled.load(); }

void TwExchangeRun::BuildBox() {
    box_ = std::make_unique<Box>(parent_);
    gui::Window window = box_->dialog.GetWindow();
    window.SetText(gui::MessageBox::kDefaultTitle);
    box_->text = gui::Window::Create(gui::WindowKind::kFixedText, window, 0);
    box_->text.SetText(text_);
    box_->bar = gui::ProgressBar::Create(window, 0);
    box_->bar.SetName(kBarName);
    box_->bar.SetRange(kRange);
    box_->cancel = gui::Window::Create(gui::WindowKind::kCancelButton, window, gui::kStyleTabStop);
    box_->cancel.SetName(kCancelName);
    box_->cancel.SetText("Cancel");
    // The button only asks: the box stays until the work has stopped.
    box_->cancel.SetClickHandler([this] { AskCancel(); });

    const int32_t line = std::max(box_->bar.GetPreferredHeight(), 1);
    const int32_t textHeight = line * 2;
    const int32_t buttonHeight = line + 10;
    const int32_t inner = kBoxWidth - 2 * kMargin;
    int32_t y = kMargin;
    box_->text.SetPosSize(kMargin, y, inner, textHeight);
    y += textHeight + kMargin / 2;
    box_->bar.SetPosSize(kMargin, y, inner, line);
    y += line + kMargin;
    box_->cancel.SetPosSize(kBoxWidth - kMargin - kButtonWidth, y, kButtonWidth, buttonHeight);
    y += buttonHeight + kMargin;
    window.SetPosSize(0, 0, kBoxWidth, y, gui::kPosSizeSize);
    box_->text.Show();
    box_->bar.Show();
    box_->cancel.Show();
}

void TwExchangeRun::Show(int32_t value) {
    if (box_) box_->bar.SetValue(value);
    if (strip_) strip_->setValue(value);
}

void TwExchangeRun::AskCancel() {
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->cancelled = true;
    }
    state_->changed.notify_all();
    if (box_ && box_->cancel.IsEnabled()) {
        box_->cancel.SetText(kStoppingText);
        box_->cancel.Enable(false);
    }
}

void TwExchangeRun::Finish() {
    if (box_) box_->dialog.End(kFinished);
}

void TwExchangeRun::Run(Work work) {
    BuildBox();
    state_->owner = this;
    std::thread worker([state = state_, work = std::move(work)] {
        Feed feed(state);
        try {
            work(feed);
        } catch (...) {  // carried to the GUI thread, which tells it
            state->failure = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
        }
        state->changed.notify_all();
        (void)gui::Application::PostUserEvent([state](uint32_t) {
            if (state->owner != nullptr) state->owner->Finish();
        });
        gui::Application::Wake();
    });

    while (!IsDone()) {
        (void)box_->dialog.Execute();
        if (IsDone()) break;
        // Escape or the box's close: as Cancel, and the box comes back
        // until the work has stopped.
        if (box_->dialog.WasAnswered()) {
            AskCancel();
            continue;
        }
        if (gui::Application::HasQuit()) break;
        // No box to wait in (none could be shown): the window takes no input
        // while the loop turns until the work has ended.
        const bool enabled = !parent_.IsEmpty() && parent_.IsEnabled();
        if (enabled) parent_.Enable(false);
        gui::Application::RunUntil([this] { return IsDone(); });
        if (enabled) parent_.Enable(true);
        if (gui::Application::HasQuit()) break;
    }
    if (!IsDone()) AskCancel();  // the program ends: the work stops at its next step
    {
        // The worker's cursor calls may wait for the lock this thread holds.
        const gui::GlobalLockRelease letGo;
        worker.join();
    }
    state_->owner = nullptr;
    int32_t last = 0;
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->ending = true;
        last = state_->value;
    }
    // The last value, also when its event had not come yet.
    if (strip_) strip_->setValue(last);
    box_.reset();
    if (state_->failure) std::rethrow_exception(state_->failure);
}
