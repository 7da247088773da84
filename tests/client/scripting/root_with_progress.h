// A root frame whose window offers a progress display, as the desktop's
// does; the display keeps what it is shown.
#pragma once

#include <memory>
#include <utility>

#include "client/frame/TwRootFrame.h"
#include "tests/client/scripting/recording_indicator.h"

namespace test_support {

class RootWithProgress final : public TwRootFrame {
public:
    RootWithProgress(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection)
        : TwRootFrame(environment, std::move(connection)),
          window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)) {}
    ~RootWithProgress() override {
        DestroyComponent();
        window_.Destroy();
    }
    gui::Window GetWindow() const override { return window_; }
    void GetProgressIndicator(binding::Reference<binding::XInterface>& out) override {
        out = binding::Reference<binding::XInterface>(indicator.get());
    }

    binding::Reference<RecordingIndicator> indicator{new RecordingIndicator};

private:
    gui::Window window_;
};

}  // namespace test_support
