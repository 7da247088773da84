// The item form tests' window: a root frame with a "mainframe" and a
// "beamer" over a local data view of alice's, whose server calls pass
// through a recording view (it keeps every change it passes on, counts the
// queries it opens, can refuse the next change, and waits for the server
// after each). The server is in-process on scratch storage with the users
// alice and bob; QUORHOME points at a scratch folder. The item forms are
// registered as the library start registers them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwFrameComponent.h"
#include "client/itemforms/RegisterItemForms.h"
#include "client/itemforms/TwFormular.h"
#include "client/session/LocalDataView.h"
#include "core/dataview/TwDataView.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/client/frame/frame_test_support.h"
#include "tests/core/remote/null_data_view.h"
#include "tests/client/session/client_exchange_test.h"
#include "tests/core/vcal/exchange_test_support.h"
#include "tests/platform/gui/gui_loop.h"

namespace itemforms_test {

using binding::Narrow;
using binding::Reference;
using binding::UString;

using client_exchange_test::RecordingView;

// The window's root: answers ".rox:tw/close" (closing the beamer's form at
// once, as closing the window would) and records what it opens elsewhere.
class TestRoot final : public TwFrame {
public:
    explicit TestRoot(LocalDataViewRef view)
        : TwFrame(nullptr, std::move(view)), window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)) {
        window_.SetPosSize(0, 0, 600, 500);
        closer_.Set(TwFormular::kClose, true);
        PushFixed(&closer_);
    }
    ~TestRoot() override {
        DestroyComponent();
        window_.Destroy();
    }
    gui::Window GetWindow() const override { return window_; }
    void OpenComponent(const UString& url, const UString& target, bool delayed) override {
        opened.push_back(Narrow(url) + " in " + Narrow(target));
        TwFrame::OpenComponent(url, target, delayed);
    }

    frame_test::FakeDispatcher closer_;
    std::vector<std::string> opened;

private:
    gui::Window window_;
};

// A component for the main frame.
class MainComponent final : public TwFrameComponent {
public:
    static constexpr const char16_t* kUrl = u".component:test/main";
    MainComponent(TwFrame& frame, const UString&)
        : TwFrameComponent(frame), window_(gui::Window::Create(gui::WindowKind::kChild, frame.GetWindow(), 0)) {}
    ~MainComponent() override { window_.Destroy(); }
    UString GetClassName() const override { return u"Main"; }
    gui::Window GetWindow() const override { return window_; }

private:
    gui::Window window_;
};

class ItemFormTest : public client_exchange_test::ClientExchangeTest {
protected:
    static void SetUpTestSuite() {
        ClientExchangeTest::SetUpTestSuite();
        static const bool registered = [] {
            RegisterFormControlCreators();
            RegisterItemForms();
            RegisterComponentFactory(u".component:test/main*",
                                     [](TwFrame& frame, const UString& url) -> std::unique_ptr<TwFrameComponent> {
                                         return std::make_unique<MainComponent>(frame, url);
                                     });
            return true;
        }();
        (void)registered;
    }

    void SetUp() override {
        ClientExchangeTest::SetUp();
        local_ = tools::Make<LocalDataView>();
        local_->Attach(Reference<XRemoteScheduleDataView>(recording_.get()), {});
        LocalDataViewRef view;
        view.ref = Reference<XScheduleDataView>(static_cast<XScheduleDataView*>(local_.get()));
        view.object = local_.get();
        root_ = std::make_unique<TestRoot>(view);
        mainArea_ = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        mainArea_.SetPosSize(0, 0, 100, 500);
        beamerArea_ = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        beamerArea_.SetPosSize(100, 0, 500, 500);
        main_ = std::make_unique<TwChildFrame>(*root_, nullptr, mainArea_, UString(TwFrame::kMainFrame));
        beamer_ = std::make_unique<TwChildFrame>(*root_, nullptr, beamerArea_, UString(TwFrame::kBeamer));
        root_->AppendChild(main_.get());
        root_->AppendChild(beamer_.get());
        root_->closer_.onExecute = [this](const UString&) { (void)beamer_->CloseComponent(); };
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();
    }

    void TearDown() override {
        for (auto* child : {&beamer_, &main_}) {
            if (*child == nullptr) continue;
            (*child)->CloseComponent();
            root_->RemoveChild(child->get());
            child->reset();
        }
        root_.reset();
        local_.Clear();
        recording_.Clear();
        RunFor(0);
        ClientExchangeTest::TearDown();
    }

    static void RunFor(uint32_t milliseconds) { test_support::RunGuiFor(milliseconds); }
    // The boxes shown once the loop had its turn: a refused store's message
    // is posted, never shown inside the handler that stored.
    static std::vector<gui::test::MessageBoxRecord> TakeShownBoxes() {
        RunFor(10);
        return gui::test::TakeMessageBoxLog();
    }
    // Runs the loop until done or about five seconds passed.
    static bool RunUntil(const std::function<bool()>& done) {
        return test_support::Settle(done);
    }

    // An event of alice's, written through her own view.
    void AddEvent(const char16_t* uid, const char16_t* title) {
        TwEvent event;
        event.Uid = UString(uid);
        event.Title = UString(title);
        event.TimeZoneUid = UString(u"UTC");
        event.StartDate = tools::DateTime(tools::Date(2026, 3, 2), tools::Time(10, 0));
        event.EndDate = tools::DateTime(tools::Date(2026, 3, 2), tools::Time(11, 0));
        event.Owner.ResourceUid.Set(AliceUrl());  // hers: she may change all of it
        Insert(*viewA_, u"a", event);
    }
    void AddTask(const char16_t* uid, const char16_t* title) {
        TwTask task;
        task.Uid = UString(uid);
        task.Title = UString(title);
        task.TimeZoneUid = UString(u"UTC");
        task.Owner.ResourceUid.Set(AliceUrl());
        Insert(*viewA_, u"a", task, true);
    }
    UString AliceUrl() {
        UString owner;
        MakeScheduleUrl(owner, server_->GetHostName(), server_->GetPort(), UString(u"alice"), UString());
        return owner;
    }

    static UString FormUrl(const char16_t* type, const char16_t* uid, const char16_t* calendar = u"a") {
        return UString(u".component:tw/formular?type=") + UString(type) + UString(u"&calendaruid=") +
               UString(calendar) + UString(u"&uid=") + UString(uid);
    }
    // Opens url in the beamer, as a frame's dispatch does.
    void OpenInBeamer(const UString& url) { root_->TwFrame::OpenComponent(url, UString(TwFrame::kBeamer), false); }
    TwFormular* Form() const { return dynamic_cast<TwFormular*>(beamer_->GetComponent()); }
    // Opens an item's form in the beamer and waits until the item is shown.
    TwFormular* OpenItem(const char16_t* type, const char16_t* uid) {
        OpenInBeamer(FormUrl(type, uid));
        TwFormular* form = Form();
        if (form == nullptr) return nullptr;
        return RunUntil([this] { return Form() != nullptr && Form()->GetLoadedItem() != nullptr; }) ? Form() : nullptr;
    }

    Reference<LocalDataView> local_;
    std::unique_ptr<TestRoot> root_;
    gui::Window mainArea_;
    gui::Window beamerArea_;
    std::unique_ptr<TwChildFrame> main_;
    std::unique_ptr<TwChildFrame> beamer_;
};

}  // namespace itemforms_test
