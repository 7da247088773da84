// Draws the progress box of a long import or export for docs/screens:
// exchange_progress_grab OUT.png. Offscreen, at the tests' font: the box of
// an import of events, drawn once it shows 40%, then cancelled.
#include <cstdint>
#include <string>

#include "client/frame/TwExchangeRun.h"
#include "core/vcal/XStatusIndicator.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

namespace {

// Runs an exchange whose feed reports 40 until it is cancelled, with a strip standing in for the
// window's status indicator. When the strip is given 40 and finds the box's bar and Cancel, it
// writes the picture and clicks Cancel, which lets the feed's loop end. The exit code comes from
// the strip's result: 0 for a written picture, 1 for a failed one, while wrong arguments give 2.
constexpr int32_t kShown = 40;

// The window's progress strip: draws the box once it shows kShown, then
// presses its Cancel.
class GrabbingStrip final : public XStatusIndicator {
public:
    GrabbingStrip(gui::Window parent, std::string out) : parent_(parent), out_(std::move(out)) {}
    void acquire() noexcept override { ++refs_; }
    void release() noexcept override {
        if (--refs_ == 0) delete this;
    }
    bool queryInterface(binding::InterfaceKey, binding::Reference<binding::XInterface>& out) override {
        out.Clear();
        return false;
    }
    binding::RemoteObject* castTo(const binding::ClassRecord*) override { return nullptr; }
    void setText(const binding::UString&) override {}
    void setValue(int32_t value) override {
        // The feed reports 40 over and over, so done keeps a later report from drawing and
        // clicking a second time.
        if (done || value != kShown) return;
        const gui::Window bar = parent_.FindChild(TwExchangeRun::kBarName);
        gui::Window cancel = parent_.FindChild(TwExchangeRun::kCancelName);
        // Leaves done unset, so the next report of 40 tries again.
        if (bar.IsEmpty() || cancel.IsEmpty()) return;
        grabbed = gui::test::Grab(bar.GetParent(), out_);
        // Set even when the grab failed: the run has to be cancelled either way, and grabbed
        // carries the failure to the exit code.
        done = true;
        cancel.Click();
    }

    bool grabbed = false;
    bool done = false;

private:
    gui::Window parent_;
    std::string out_;
    // Starts at zero, so a holder has to acquire before it releases.
    int refs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "exchange_progress_grab", "usage: exchange_progress_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    bool grabbed = false;
    {
        gui::Window window = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        window.SetPosSize(0, 0, 640, 480);
        const binding::Reference<GrabbingStrip> strip(new GrabbingStrip(window, argv[1]));
        gui::test::ScriptDialog({"!Wait"});
        TwExchangeRun run(window, binding::Reference<XStatusIndicator>(strip.get()), "Importing events...");
        run.Run([](TwExchangeRun::Feed& feed) {
            while (!feed.IsCancelled()) feed.ReportAndWait(kShown);
        });
        // Copied out because strip is local to this block and the outcome is needed after it.
        grabbed = strip->grabbed;
        window.Destroy();
    }
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "exchange_progress_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}
