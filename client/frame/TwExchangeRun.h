// One long exchange between the window's calendar and a file (an import, an
// export) run on a worker thread, while a progress box over the window shows
// how far it is and offers Cancel. The window takes no input meanwhile and
// keeps painting: the GUI thread runs the box's modal loop for the whole run.
//
// What runs where: the worker runs only the work it is given, which touches
// nothing of the GUI (no window, no Qt object) and reaches the calendar only
// through its cursor and the exchange document; the cursor's calls take the
// GUI library's global lock themselves, which the box's loop lets go between
// events. The worker tells its progress through its Feed; the GUI thread
// shows it on a posted event (at most one is pending at a time) in the box
// and on the window's progress strip. What the work throws is caught on the
// worker and rethrown by Run on the GUI thread once the worker has ended, so
// no exception leaves the worker and every failure reaches the caller's box.
//
// Cancel (its button, Escape, the box's close) only asks: the work looks at
// IsCancelled between its steps and stops where that leaves nothing half
// done. The box stays until the worker has ended. When the program ends
// meanwhile, Run asks the work to stop and waits for it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/reference.h"
#include "platform/gui/window.h"

class TwExchangeRun {
public:
    static constexpr int32_t kRange = 100;
    // The names scripts find the box's parts by.
    static constexpr char kBarName[] = "ExchangeProgress";
    static constexpr char kCancelName[] = "ExchangeCancel";
    // The box's title, and its button's text once Cancel was asked.
    static constexpr char kTitle[] = "Please wait";
    static constexpr char kStoppingText[] = "Stopping...";

    // Raised on the worker by a cancelling indicator once Cancel was asked.
    class Cancelled : public std::exception {
    public:
        const char* what() const noexcept override;
    };

    struct State;

    // The worker's side; any thread.
    class Feed {
    public:
        explicit Feed(std::shared_ptr<State> state) : state_(std::move(state)) {}
        bool IsCancelled() const;
        // Shows value (0 to kRange) when the window next turns; never waits.
        void Report(int32_t value);
        // Shows value and waits until the window has shown it (or Cancel was
        // asked, or the program ends), so events the window holds (a Cancel
        // pressed) are taken first.
        void ReportAndWait(int32_t value);
        // Shows the value a step reached, waiting only while the window has
        // not shown the step before: the work runs at most one step ahead of
        // what the person sees, so a Cancel pressed at a shown step stops it
        // within the step after, and the window's turns cost the work little.
        void ReportStep(int32_t value);
        // An indicator for an exchange document's progress that reports its
        // values; with cancelling set it raises Cancelled from setValue once
        // Cancel was asked (only for work that a throw leaves clean).
        binding::Reference<XStatusIndicator> MakeIndicator(bool cancelling);

    private:
        // Waits, with lock on the state's mutex, until the values reported up
        // to ticket were shown, Cancel was asked or nothing is shown any more.
        void WaitShownLocked(std::unique_lock<std::mutex>& lock, uint64_t ticket);

        std::shared_ptr<State> state_;
    };
    using Work = std::function<void(Feed& feed)>;

    // parent: the window the box sits over; strip: the window's progress
    // display (may be empty); text: what the box says is going on.
    TwExchangeRun(const gui::Window& parent, binding::Reference<XStatusIndicator> strip, std::string text);
    ~TwExchangeRun();
    TwExchangeRun(const TwExchangeRun&) = delete;
    TwExchangeRun& operator=(const TwExchangeRun&) = delete;

    // Runs work on a worker and returns once it has ended, rethrowing what
    // it threw. GUI thread; once.
    void Run(Work work);
    // Whether Cancel was asked during the run.
    bool WasCancelled() const;

private:
    void BuildBox();
    void Show(int32_t value);
    void AskCancel();
    void Finish();
    bool IsDone() const;

    gui::Window parent_;
    binding::Reference<XStatusIndicator> strip_;
    std::string text_;
    std::shared_ptr<State> state_;
    struct Box;
    std::unique_ptr<Box> box_;  // GUI thread
};
