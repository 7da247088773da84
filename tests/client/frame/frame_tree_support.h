// Fakes for frame tests: a root frame over a top window of its own whose
// window events reach Notify, a host that records what it is told, and
// components whose behaviour a test sets, each pushing a dispatcher of its
// own onto its frame's chain. The fake components are registered once for
// the formular, cmbview and noselection patterns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwChildFrame.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwFrameComponent.h"
#include "client/frame/TwFrameHost.h"
#include "client/frame/TwRootFrame.h"
#include "client/options/TwEnvironmentOptions.h"
#include "frame_test_support.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace frame_test {

// What the next component made does, and what components did.
struct ComponentLog {
    bool refuseClose = false;
    bool acceptLoad = false;
    std::vector<std::string> events;  // "made URL", "deleted URL", "loaded URL"
    int alive = 0;
    static ComponentLog& Get() {
        static ComponentLog log;
        return log;
    }
};

class FakeComponent : public TwFrameComponent {
public:
    static constexpr const char16_t* kShared = u".rox:test/shared";

    FakeComponent(TwFrame& frame, const binding::UString& url) : TwFrameComponent(frame), url_(url) {
        ComponentLog& log = ComponentLog::Get();
        refuseClose = log.refuseClose;
        acceptLoad = log.acceptLoad;
        window_ = gui::Window::Create(gui::WindowKind::kChild, frame.GetWindow(), 0);
        dispatcher.Set(kShared, true);
        frame.GetChain().Push(&dispatcher);
        log.events.push_back("made " + Narrow(url));
        ++log.alive;
    }
    ~FakeComponent() override {
        ComponentLog::Get().events.push_back("deleted " + Narrow(url_));
        --ComponentLog::Get().alive;
        window_.Destroy();
    }
    binding::UString GetClassName() const override { return u"Fake"; }
    gui::Window GetWindow() const override { return window_; }
    bool QueryClose() override { return !refuseClose; }
    bool LoadURL(const binding::UString& url) override {
        if (!acceptLoad) return false;
        ComponentLog::Get().events.push_back("loaded " + Narrow(url));
        url_ = url;
        return true;
    }
    binding::UString GetURL() const override { return url_; }

    bool refuseClose = false;
    bool acceptLoad = false;
    FakeDispatcher dispatcher;

private:
    binding::UString url_;
    gui::Window window_;
};

inline void RegisterFakeComponents() {
    static const bool registered = [] {
        const auto make = [](TwFrame& frame, const binding::UString& url) -> std::unique_ptr<TwFrameComponent> {
            return std::make_unique<FakeComponent>(frame, url);
        };
        RegisterComponentFactory(u".component:tw/formular*", make);
        RegisterComponentFactory(u".component:tw/noselection*", make);
        RegisterComponentFactory(u".component:tw/cmbview*", make);
        return true;
    }();
    (void)registered;
}

class FakeRoot final : public TwRootFrame, public gui::WindowHandler {
public:
    FakeRoot(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection)
        : TwRootFrame(environment, std::move(connection)),
          window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)) {
        window_.SetPosSize(0, 0, 400, 300);
        window_.SetHandler(this);
    }
    ~FakeRoot() override {
        window_.SetHandler(nullptr);
        DestroyComponent();
        window_.Destroy();
    }
    gui::Window GetWindow() const override { return window_; }
    bool OnEvent(const gui::Event& event) override { return Notify(event); }
    void RequestStatusUpdate() override { ++statusUpdates; }

    int statusUpdates = 0;

private:
    gui::Window window_;
};

class RecordingHost : public TwFrameHost {
public:
    void ShowFrame(TwFrame& frame, bool visible) override {
        shown.push_back(Narrow(frame.GetName()) + (visible ? " shown" : " hidden"));
    }
    std::vector<std::string> shown;
};

// A child frame whose URL changes are recorded.
class RecordingChild final : public TwChildFrame {
public:
    using TwChildFrame::TwChildFrame;
    void URLChanged(const UString& previous, const UString& url) override {
        changes.push_back(Narrow(previous) + " -> " + Narrow(url));
        TwChildFrame::URLChanged(previous, url);
    }
    std::vector<std::string> changes;
};

inline FakeComponent* ComponentOf(TwFrame& frame) {
    return dynamic_cast<FakeComponent*>(frame.GetComponent());
}

}  // namespace frame_test
