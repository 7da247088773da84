// The component loader as the desktop meets it: which URLs give a loader,
// what a load makes in a desktop frame (task window, frame set, bars,
// controller), the loads that are cancelled and the messages they show,
// the task window's object bar and its routes to the desktop, and the
// controller before and after its window is gone.
#include "client/library/CreateLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frame/TwRoxController.h"
#include "client/frame/TwTaskWindow.h"
#include "client/library/InitClientLibrary.h"
#include "client/options/TwOptions.h"
#include "library_test_support.h"
#include "platform/gui/desktop/desktop_frame.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/frame/frame_tree_support.h"

namespace {

using binding::Reference;
using binding::UString;

// Counts the controller's disposal.
class DisposeCounter final : public binding::RemoteObject, public binding::XEventListener {
public:
    // The counter stays the caller's and is held by reference, so it must live until the
    // controller has sent its last notice.
    explicit DisposeCounter(int& count) : count_(count) {}
    // Answers for the listener interface itself and leaves other keys to RemoteObject. The cast
    // picks the XEventListener base of an object that has two bases.
    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (key == binding::keys::kXEventListener) {
            out = Reference<binding::XInterface>(static_cast<binding::XEventListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void disposing(const binding::EventObject&) override { ++count_; }

private:
    int& count_;
};

class CreateLoaderTest : public library_test::LibraryTest {
protected:
    // The loader maker is in place before a frame can load, and the top window exists before the
    // frame that is created on it.
    void SetUp() override {
        library_test::LibraryTest::SetUp();
        frame_test::RegisterFakeComponents();
        desktop::SetLoaderMaker([](const std::string& url) { return CreateLoader(url); });
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 640, 480);
        InitClientLibrary();
        frame_ = desktop::Frame::Create(top_);
    }
    // Takes things down from the inside out: frames opened by a test, the test's own frame, task
    // windows that outlived their frame, and last the top window they sat in. The loader maker is
    // reset so that later tests do not load through this one.
    void TearDown() override {
        for (const auto& opened : frame_->GetOpenedFrames()) opened->Close();
        frame_->Close();
        frame_ = Reference<desktop::Frame>();
        TwTaskWindow::DeleteAll();
        desktop::SetLoaderMaker(nullptr);
        top_.Destroy();
        library_test::LibraryTest::TearDown();
    }

    // Loads url in the frame; the load's end: 1 finished, 2 cancelled.
    int Load(const UString& url) {
        // The result is read from the controller, not from the load state: a frame that has a
        // controller after the load counts as finished (1), one without as cancelled (2).
        frame_->SetLoadState(0);
        (void)frame_->Load(url, Reference<desktop::XLoadListener>());
        return frame_->GetController() ? 1 : 2;
    }
    // Gives nullptr for no window and also for two or more, so a non-null answer proves that
    // exactly one exists.
    static TwTaskWindow* OnlyTaskWindow() {
        const std::vector<TwTaskWindow*> windows = TwTaskWindow::GetTaskWindows();
        return windows.size() == 1 ? windows[0] : nullptr;
    }
    // Asks the window for its title the way a command's state is queried; the string stays empty
    // when the state carries no text.
    static UString Title(TwTaskWindow& window) {
        TwCommandState state;
        state.URL = UString(u".rox:Title");
        window.GetState(state);
        UString title;
        (void)ExtractUString(state.Value, title);
        return title;
    }
    // The cast is unchecked and relies on the frame's controller being one that CreateLoader's
    // loader made; call it after a Load that returned 1.
    TwRoxController* Controller() const {
        return static_cast<TwRoxController*>(frame_->GetController().get());
    }

    gui::Window top_;
    Reference<desktop::Frame> frame_;
};

TEST_F(CreateLoaderTest, OnlyNamedComponentsGetALoader) {
    // SetUp has already started the library. Ending it here, and again after each case, means the
    // check in the loop sees a start made by that CreateLoader call.
    ExitClientLibrary();
    // cmbview gets a loader without arguments, while users needs "cfg=" or "calendaruid=" in its
    // URL. The last case has "cfg=" but is refused for its "other" prefix.
    const struct {
        const char* url;
        bool loader;
    } kCases[] = {
        {".component:tw/cmbview", true},
        {".component:tw/users?title=xcfg=1", true},  // "cfg=" anywhere
        {".component:tw/users?calendaruid=C", true},
        {".component:tw/", false},
        {".component:tw/users", false},
        {".component:tw/initialize", false},
        {".component:other/cmbview?cfg=1", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(static_cast<bool>(CreateLoader(c.url)), c.loader);
        EXPECT_TRUE(IsClientLibraryInitialized());  // started whatever the answer
        ExitClientLibrary();
    }
}

// The type picks the pair of bars and is compared with its case: "task" gives 303 and 304, while
// "Task" gets the same 304 and 305 as no type at all.
TEST_F(CreateLoaderTest, AViewLoadMakesTheTaskWindowWithFrameSetAndBars) {
    const struct {
        const char16_t* type;
        const char* menuBar;
        const char* objectBar;
    } kCases[] = {
        {u"", ".component:tw517/304", ".component:tw517/305"},
        {u"&type=task", ".component:tw517/303", ".component:tw517/304"},
        {u"&type=Task", ".component:tw517/304", ".component:tw517/305"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.type)));
        // The calendar uid is left empty on purpose of the table: the second case ends in
        // "calendaruid=&type=task", and the load must still finish.
        const UString url = UString(u".component:tw/cmbview?cfg=standard&title=T&calendaruid=") + UString(c.type);
        ASSERT_EQ(Load(url), 1);
        TwTaskWindow* window = OnlyTaskWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetName(), UString(u"task"));
        EXPECT_NE(window->FindFrame(UString(u"mainframe"), TwFrame::kFindInChildren), nullptr);
        EXPECT_NE(window->FindFrame(UString(u"beamer"), TwFrame::kFindInChildren), nullptr);
        EXPECT_EQ(Title(*window), UString(u"T"));
        EXPECT_EQ(binding::Narrow(frame_->GetMenuBar()), c.menuBar);
        EXPECT_EQ(binding::Narrow(frame_->GetObjectBar()), c.objectBar);
        EXPECT_EQ(frame_->GetComponentWindow().IsEmpty(), false);
        frame_->Close();  // disposes the controller and frees the window
        EXPECT_TRUE(TwTaskWindow::GetTaskWindows().empty());
        EXPECT_TRUE(frame_->GetMenuBar().IsEmpty());
        // A closed frame is not loaded again; each round, and TearDown after the last, gets a
        // fresh one on the same top window.
        frame_ = desktop::Frame::Create(top_);
    }
}

// With cfg naming a stored environment, neither title=T nor serveruid=nosuch counts: the title is
// the stored name, and the load finishes although the same unknown server cancels a load with
// cfg=standard.
TEST_F(CreateLoaderTest, AStoredEnvironmentIgnoresTheOtherArguments) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    TwEnvironmentOptions* stored = options.Environments.Append();
    stored->Uid = u"env-1";
    stored->Name = u"Stored";
    // Borrows the default environment's server, so the stored environment refers to one the
    // session already has.
    stored->CalendarServerUid = options.DefaultEnvironment.CalendarServerUid;
    ASSERT_EQ(Load(u".component:tw/cmbview?cfg=env-1&title=T&serveruid=nosuch"), 1);
    ASSERT_NE(OnlyTaskWindow(), nullptr);
    EXPECT_EQ(Title(*OnlyTaskWindow()), UString(u"Stored"));
}

TEST_F(CreateLoaderTest, FailedLoadsAreCancelledWithTheirMessages) {
    const struct {
        const char16_t* url;
        uint16_t message;  // 0: none
    } kCases[] = {
        {u".component:tw/cmbview?cfg=nosuch", 0},
        {u".component:tw/cmbview?cfg=standard&serveruid=nosuch", 719},
        {u".component:tw/cmbview?cfg=standard&calendaruid=nosuch", 716},
        {u".component:tw/initialize", 0},
        {u".component:tw/nothing?cfg=standard", 0},  // no dispatcher shows it
        {u".component:tw/cmbview?cfg=standard&title=a\u0001b", 0},  // refused by the address reader
    };
    for (const auto& c : kCases) {
        // Empties the log first, so the single box expected below can come from this load alone.
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        (void)gui::test::TakeMessageBoxLog();
        EXPECT_EQ(Load(c.url), 2);
        EXPECT_TRUE(TwTaskWindow::GetTaskWindows().empty());  // none left behind
        const auto log = gui::test::TakeMessageBoxLog();
        if (c.message == 0) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].resId, c.message);
        }
    }
}

// Before EnableObjectBar a window keeps just the last number set, and 0 clears it. So 0, 7, 8
// shows nothing until enabling brings up 8, and from then on 9 is shown at once.
TEST_F(CreateLoaderTest, TheObjectBarWaitsUntilItIsEnabled) {
    TwTaskWindow& window = TwTaskWindow::Make(frame_->getContainerWindow(), std::make_unique<TwEnvironmentOptions>(),
                                              nullptr, Reference<desktop::XFrame>(frame_.get()));
    window.SetObjectBar(0);
    window.SetObjectBar(7);
    window.SetObjectBar(8);
    EXPECT_TRUE(frame_->GetObjectBar().IsEmpty());
    window.EnableObjectBar();
    EXPECT_EQ(binding::Narrow(frame_->GetObjectBar()), ".component:tw517/8");
    window.SetObjectBar(9);
    EXPECT_EQ(binding::Narrow(frame_->GetObjectBar()), ".component:tw517/9");

    // Shares the frame with the first window. Its 5 is withdrawn by the 0, so enabling it must
    // leave the first window's 9 standing.
    TwTaskWindow& other = TwTaskWindow::Make(frame_->getContainerWindow(), std::make_unique<TwEnvironmentOptions>(),
                                             nullptr, Reference<desktop::XFrame>(frame_.get()));
    other.SetObjectBar(5);
    other.SetObjectBar(0);  // nothing pending now
    other.EnableObjectBar();
    EXPECT_EQ(binding::Narrow(frame_->GetObjectBar()), ".component:tw517/9");
}

TEST_F(CreateLoaderTest, CloseDisposesTheControllerAndFreesTheWindow) {
    ASSERT_EQ(Load(u".component:tw/cmbview?cfg=standard&title=T"), 1);
    int disposed = 0;
    // The listener must be registered while the controller is alive; the Reference takes hold of
    // the new object, so nothing here deletes it.
    Controller()->addEventListener(Reference<binding::XEventListener>(new DisposeCounter(disposed)));
    TwTaskWindow* window = OnlyTaskWindow();
    ASSERT_NE(window, nullptr);
    // Closing frees the window, so the pointer is dead after this call and the checks below go
    // through the frame and the window list.
    window->Execute(UString(TwTaskWindow::kClose));
    EXPECT_EQ(disposed, 1);
    EXPECT_TRUE(TwTaskWindow::GetTaskWindows().empty());
    EXPECT_TRUE(frame_->GetMenuBar().IsEmpty());
    EXPECT_TRUE(frame_->GetObjectBar().IsEmpty());
    EXPECT_TRUE(frame_->IsDisposed());
}

TEST_F(CreateLoaderTest, AfterTheFramesDisposalTheWindowReachesNoDesktop) {
    ASSERT_EQ(Load(u".component:tw/cmbview?cfg=standard&title=T"), 1);
    TwTaskWindow* window = OnlyTaskWindow();
    ASSERT_NE(window, nullptr);
    // The target "_blank" makes a second desktop frame with a task window of its own, which is why
    // two windows are counted at the end.
    window->OpenComponent(UString(u".component:tw/cmbview?cfg=standard"), UString(u"_blank"), false);
    ASSERT_EQ(frame_->GetOpenedFrames().size(), 1u);  // a new desktop frame
    EXPECT_EQ(frame_->GetOpenedFrames()[0]->GetLoadState(), 1);

    // Disposing the frame, unlike closing it, leaves the task window alive but cut off from the
    // desktop. The calls that follow must be harmless: no second frame opens, and the close
    // command frees no window.
    frame_->dispose();
    EXPECT_FALSE(window->GetDesktopFrame());
    window->OpenComponent(UString(u".component:tw/cmbview?cfg=standard"), UString(u"_blank"), false);
    window->Execute(UString(TwTaskWindow::kClose));
    // Read directly before the request, so the comparison below measures RequestStatusUpdate and
    // not the open or close before it.
    const int updates = frame_->GetUpdateRequests();
    window->RequestStatusUpdate();
    EXPECT_EQ(frame_->GetOpenedFrames().size(), 1u);
    EXPECT_EQ(frame_->GetUpdateRequests(), updates);
    EXPECT_EQ(TwTaskWindow::GetTaskWindows().size(), 2u);
}

TEST_F(CreateLoaderTest, TheControllerAnswersWithAndWithoutItsWindow) {
    ASSERT_EQ(Load(u".component:tw/cmbview?cfg=standard&title=T"), 1);
    // Holds the controller by a reference of its own, so it can still be asked once the window is
    // gone.
    const Reference<TwRoxController> controller(Controller());
    // Whether a command is known must not depend on the search flags: close and beamer are
    // answered and "nothing" is refused under each value.
    for (int32_t flags : {0, 1, 3, 9}) {
        SCOPED_TRACE(flags);
        EXPECT_TRUE(controller->queryDispatch(desktop::Url{UString(u".rox:tw/close")}, UString(), flags));
        EXPECT_TRUE(controller->queryDispatch(desktop::Url{UString(u".rox:tw/beamer")}, UString(), flags));
        EXPECT_FALSE(controller->queryDispatch(desktop::Url{UString(u".rox:tw/nothing")}, UString(), flags));
    }
    EXPECT_TRUE(controller->QueryDispatches({}).empty());
    // Answers come back in the order of the requests, with an empty entry for a refused one
    // instead of a shorter list: two requests, two entries, the first empty.
    const auto answers = controller->QueryDispatches(
        {{desktop::Url{UString(u".rox:tw/nothing")}, UString(), 0}, {desktop::Url{UString(u".rox:tw/beamer")}, UString(), 0}});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0]);
    EXPECT_TRUE(answers[1]);
    EXPECT_TRUE(controller->GetScriptingModel());  // the start installs the scripting services
    EXPECT_TRUE(controller->GetCalendarDescriptor());

    // Frees the window behind the controller's back while the frame stays. From here the
    // controller must report no window, and what depends on it, dispatches and the calendar
    // descriptor, comes back empty.
    TwTaskWindow::DeleteAll();
    EXPECT_EQ(controller->GetTaskWindow(), nullptr);
    EXPECT_FALSE(controller->queryDispatch(desktop::Url{UString(u".rox:tw/close")}, UString(), 3));
    EXPECT_FALSE(controller->GetCalendarDescriptor());
    // The frame and the print context do not hang on the task window, so both are still there. The
    // cast makes the comparison one between pointers to the same XFrame base.
    EXPECT_EQ(controller->getFrame().get(), static_cast<desktop::XFrame*>(frame_.get()));
    EXPECT_TRUE(controller->GetPrintContext());
}

}  // namespace
