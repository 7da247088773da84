// What a task window routes to its desktop frame beyond the bars: the
// components its frames open go to desktop frames with the explorer as
// referer, an import shows its progress in the frame's status strip and an
// export what it wrote, and the loader reads a file URL's path decoded.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "client/frame/TwComponentLoader.h"
#include "client/frame/TwRootFrame.h"
#include "client/frame/TwServerStatusLine.h"
#include "client/frame/TwTaskWindow.h"
#include "client/library/CreateLoader.h"
#include "client/library/InitClientLibrary.h"
#include "client/options/TwEnvironmentOptions.h"
#include "core/values/TwResId.h"
#include "library_test_support.h"
#include "platform/binding/property_set.h"
#include "platform/gui/desktop/desktop_frame.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/client/frame/frame_tree_support.h"

namespace {

using binding::Reference;
using binding::UString;

// A desktop frame that records what is dispatched through it.
class RecordingFrame final : public binding::RemoteObject, public desktop::XFrame {
public:
    struct Sent {
        std::string url;
        std::string target;
        int32_t flags;
        binding::Sequence arguments;
    };
    class Dispatch final : public binding::RemoteObject, public desktop::XDispatch {
    public:
        Dispatch(RecordingFrame& frame, std::string target, int32_t flags)
            : frame_(frame), target_(std::move(target)), flags_(flags) {}
        void dispatch(const desktop::Url& url, const binding::Sequence& arguments) override {
            frame_.sent.push_back({binding::Narrow(url.Complete), target_, flags_, arguments});
        }
        void addStatusListener(const Reference<desktop::XStatusListener>&, const desktop::Url&) override {}
        void removeStatusListener(const Reference<desktop::XStatusListener>&, const desktop::Url&) override {}

    private:
        RecordingFrame& frame_;
        std::string target_;
        int32_t flags_;
    };

    explicit RecordingFrame(gui::Window container) : container_(std::move(container)) {}
    gui::Window getContainerWindow() override { return container_; }
    Reference<desktop::XDispatch> queryDispatch(const desktop::Url&, const UString& target, int32_t flags) override {
        return Reference<desktop::XDispatch>(new Dispatch(*this, binding::Narrow(target), flags));
    }
    void setComponent(const gui::Window&, const Reference<desktop::XController>&) override {}
    void requestUpdate() override {}

    std::vector<Sent> sent;

private:
    gui::Window container_;
};

class TwTaskWindowDesktopTest : public library_test::LibraryTest {
protected:
    void SetUp() override {
        library_test::LibraryTest::SetUp();
        frame_test::RegisterFakeComponents();
        desktop::SetLoaderMaker([](const std::string& url) { return CreateLoader(url); });
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 640, 480);
        InitClientLibrary();
        frame_ = desktop::Frame::Create(top_);
    }
    void TearDown() override {
        frame_->Close();
        frame_ = Reference<desktop::Frame>();
        TwTaskWindow::DeleteAll();
        desktop::SetLoaderMaker(nullptr);
        top_.Destroy();
        library_test::LibraryTest::TearDown();
    }
    static TwTaskWindow* OnlyTaskWindow() {
        const std::vector<TwTaskWindow*> windows = TwTaskWindow::GetTaskWindows();
        return windows.size() == 1 ? windows[0] : nullptr;
    }

    gui::Window top_;
    Reference<desktop::Frame> frame_;
};

TEST_F(TwTaskWindowDesktopTest, AComponentOpensInADesktopFrameWithTheExplorerAsReferer) {
    const Reference<RecordingFrame> desk(new RecordingFrame(top_));
    TwTaskWindow& window = TwTaskWindow::Make(top_, std::make_unique<TwEnvironmentOptions>(), nullptr,
                                              Reference<desktop::XFrame>(desk.get()));
    window.OpenComponent(UString(u".component:tw/users?cfg=standard"), UString(u"_blank"), false);
    ASSERT_EQ(desk->sent.size(), 1u);
    const RecordingFrame::Sent& sent = desk->sent[0];
    EXPECT_EQ(sent.url, ".component:tw/users?cfg=standard");
    EXPECT_EQ(sent.target, "_blank");
    EXPECT_EQ(sent.flags, 9);
    ASSERT_EQ(sent.arguments.ElementType(), binding::NamedValueType());
    ASSERT_EQ(sent.arguments.Length(), 1u);
    const auto& argument = *static_cast<const binding::NamedValue*>(sent.arguments.At(0));
    EXPECT_EQ(argument.name, UString(u"Referer"));
    UString referer;
    ASSERT_TRUE(argument.value.GetString(referer));
    EXPECT_EQ(referer, UString(u"private:explorer"));
}

// The listener hears that the load finished once the component is in the
// frame and before the menu bar is switched.
TEST_F(TwTaskWindowDesktopTest, TheListenerHearsFinishedBeforeTheBarsAreSet) {
    class Listener final : public binding::RemoteObject, public desktop::XLoadListener {
    public:
        explicit Listener(const RecordingFrame& frame) : frame_(frame) {}
        void loadFinished(const Reference<binding::XInterface>&) override {
            heard.push_back("finished");
            barsBefore = BarsSent();
        }
        void loadCancelled(const Reference<binding::XInterface>&) override { heard.push_back("cancelled"); }
        // The bars the loader has switched so far.
        std::vector<std::string> BarsSent() const {
            std::vector<std::string> bars;
            for (const RecordingFrame::Sent& sent : frame_.sent) {
                if (sent.target == binding::Narrow(UString(desktop::Frame::kMenuBar)) ||
                    sent.target == binding::Narrow(UString(desktop::Frame::kObjectBar))) {
                    bars.push_back(sent.target);
                }
            }
            return bars;
        }
        std::vector<std::string> heard;
        std::vector<std::string> barsBefore{"not heard"};

    private:
        const RecordingFrame& frame_;
    };
    const Reference<RecordingFrame> desk(new RecordingFrame(top_));
    const Reference<Listener> listener(new Listener(*desk));
    const UString url(u".component:tw/cmbview?cfg=standard&title=T&calendaruid=");
    const Reference<desktop::XFrameLoader> loader = CreateLoader(binding::Narrow(url));
    ASSERT_TRUE(loader);
    loader->load(Reference<desktop::XFrame>(desk.get()), url, binding::Sequence(),
                 Reference<desktop::XLoadListener>(listener.get()));
    EXPECT_EQ(listener->heard, std::vector<std::string>{"finished"});
    EXPECT_TRUE(listener->barsBefore.empty()) << testing::PrintToString(listener->barsBefore);
    EXPECT_EQ(listener->BarsSent().size(), 2u);
}

TEST_F(TwTaskWindowDesktopTest, AnImportShowsItsProgressInTheFramesStatusStrip) {
    ASSERT_TRUE(frame_->Load(UString(u".component:tw/cmbview?cfg=standard&title=T&calendaruid="), {}));
    TwTaskWindow* window = OnlyTaskWindow();
    ASSERT_NE(window, nullptr);
    // vCalendar events: the dialog's first choice for an events import.
    std::string vcs = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int i = 0; i < 200; ++i) {
        vcs += "BEGIN:VEVENT\r\nSUMMARY:Event " + std::to_string(i) +
               "\r\nDTSTART:20270301T090000\r\nDTEND:20270301T100000\r\nEND:VEVENT\r\n";
    }
    vcs += "END:VCALENDAR\r\n";
    const std::string path = folder.Write("events.vcs", vcs);
    ASSERT_FALSE(path.empty());

    std::vector<int32_t> values;
    std::vector<std::string> texts;
    int32_t componentHeight = -1;
    frame_->SetProgressChanged([&] {
        if (!frame_->IsProgressShown()) return;
        values.push_back(frame_->GetProgressBar().GetValue());
        texts.push_back(frame_->GetProgressText());
        componentHeight = frame_->GetComponentWindow().GetSize().height;
    });
    gui::test::AnswerFileDialog(path);
    window->Execute(UString(TwRootFrame::kScheduleImport));

    // The bar moved up through the range under the kind's text, the
    // component above the strip; the strip went when the import ended.
    ASSERT_GE(values.size(), 3u);
    for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
    EXPECT_EQ(values.front(), 0);
    EXPECT_GE(values.back(), 49);  // the file read whole
    for (const std::string& text : texts) EXPECT_EQ(text, binding::Narrow(TwResId(602).LoadUString()));
    EXPECT_LT(componentHeight, 480);
    EXPECT_FALSE(frame_->IsProgressShown());
    EXPECT_EQ(frame_->GetComponentWindow().GetSize().height, 480);
    // Stored, the bar reached its end; also when another test stopped and
    // started the library in this process before.
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Imported: 200 ", 0), 0u) << boxes[0].text;
    EXPECT_EQ(values.back(), 100);
}

// An export that wrote its file ends without a box: the frame's status
// strip says what it wrote until its time is up.
TEST_F(TwTaskWindowDesktopTest, AnExportThatWroteItsFileSaysSoInTheFramesStatusStrip) {
    ASSERT_TRUE(frame_->Load(UString(u".component:tw/cmbview?cfg=standard&title=T&calendaruid="), {}));
    TwTaskWindow* window = OnlyTaskWindow();
    ASSERT_NE(window, nullptr);
    (void)gui::test::TakeMessageBoxLog();
    gui::test::AnswerFileDialog(folder.In("out.vcs"));  // the events filter is the current one
    window->Execute(UString(TwRootFrame::kScheduleExport));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_TRUE(frame_->IsProgressShown());
    EXPECT_EQ(frame_->GetProgressText(), "Exported 0 events to out.vcs.");
    EXPECT_EQ(frame_->GetProgressBar().GetValue(), 100);
    ASSERT_TRUE(gui::test::FireTimer(window->GetExchangeNoteTimer()));
    EXPECT_FALSE(frame_->IsProgressShown());
    EXPECT_EQ(frame_->GetComponentWindow().GetSize().height, 480);
}

TEST_F(TwTaskWindowDesktopTest, TheLoaderReadsAFileUrlsPathDecoded) {
    // Decoded, the path names the combined view: a view load, which
    // needs the server the URL names and tells that it is missing.
    const Reference<TwComponentLoader> loader(new TwComponentLoader());
    const struct {
        const char16_t* url;
        bool view;
    } cases[] = {
        {u"file:///%63mbview?cfg=standard&serveruid=nosuch", true},
        {u"file:///%63mb%76iew?cfg=standard&serveruid=nosuch", true},
        // A path that decodes to a control character loads nothing.
        {u"file:///cmbview%0A?cfg=standard&serveruid=nosuch", false},
        // Other URLs are read as written.
        {u".component:tw/%63mbview?cfg=standard&serveruid=nosuch", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        (void)gui::test::TakeMessageBoxLog();
        loader->load(Reference<desktop::XFrame>(frame_.get()), UString(c.url), binding::Sequence(), {});
        const auto boxes = gui::test::TakeMessageBoxLog();
        EXPECT_EQ(boxes.size(), c.view ? 1u : 0u);
        if (c.view && !boxes.empty()) EXPECT_EQ(boxes[0].resId, TwComponentLoader::kNoServer);
        EXPECT_FALSE(frame_->GetController());
        EXPECT_TRUE(TwTaskWindow::GetTaskWindows().empty());
    }
}

// While the window's server is gone a line along the task window's bottom
// says so, the component above it; when the server is back the line says
// that for a while, then goes and the component has the whole window again.
TEST_F(TwTaskWindowDesktopTest, AStatusLineSaysWhileTheServerIsGone) {
    ASSERT_TRUE(frame_->Load(UString(u".component:tw/cmbview?cfg=standard&title=T&calendaruid="), {}));
    TwTaskWindow* window = OnlyTaskWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->GetComponent(), nullptr);
    const gui::Window component = window->GetComponent()->GetWindow();
    const gui::Size whole = window->GetWindow().GetOutputSize();
    EXPECT_EQ(window->GetStatusText(), "");
    EXPECT_EQ(component.GetSize(), whole);

    // The last step is the note's time running out.
    struct Step {
        std::function<void()> tell;
        std::string text;
    };
    const Step steps[] = {{[&] { window->ServerStateChanged(true); }, TwServerStatusLine::kServerLostText},
                          {[&] { window->ServerStateChanged(true); }, TwServerStatusLine::kServerLostText},
                          {[&] { window->ServerStateChanged(false); }, TwServerStatusLine::kServerBackText},
                          {[&] { window->GetStatusLine()->Tick(); }, ""}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        step.tell();
        EXPECT_EQ(window->GetStatusText(), step.text);
        EXPECT_EQ(component.GetPos(), (gui::Point{0, 0}));
        // The line takes what its text needs across the window, at least one
        // line of text.
        const bool shown = !step.text.empty();
        const int32_t line = shown ? whole.height - component.GetSize().height : 0;
        EXPECT_EQ(component.GetSize().width, whole.width);
        if (shown) {
            EXPECT_GT(line, 2 * TwServerStatusLine::kMargin);
            EXPECT_LT(line, whole.height / 2);
        } else {
            EXPECT_EQ(component.GetSize(), whole);
        }
        // A resize keeps the line at the bottom.
        window->OnResize();
        EXPECT_EQ(component.GetSize().height, whole.height - line);
    }
}

}  // namespace
