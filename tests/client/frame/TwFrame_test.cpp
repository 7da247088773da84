// Frames: routing of requests to the frame a URL is meant for, the chain a
// frame keeps, opening components now and after a delay, emptying a child
// frame, the title and template states, activation by focus, filter and
// search conditions, option lookup, and destruction.
#include "client/frame/TwFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/frame/TwOnlineDispatcher.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwFilterOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/TwClientDataView.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwValueHolder.h"
#include "frame_tree_support.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::Narrow;
using binding::UString;
using frame_test::ComponentLog;
using frame_test::ComponentOf;
using frame_test::FakeComponent;
using frame_test::FakeRoot;
using frame_test::RecordingChild;
using frame_test::RecordingHost;

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        frame_test::RegisterFakeComponents();
    }
    void SetUp() override {
        ASSERT_TRUE(config_.IsValid());
        ComponentLog::Get() = ComponentLog();
        environment_.Name = u"My Events";
        environment_.CalendarUid = u"cal-1";
        root_ = std::make_unique<FakeRoot>(environment_, nullptr);
        mainArea_ = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        beamerArea_ = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        mainArea_.SetPosSize(0, 0, 400, 200);
        beamerArea_.SetPosSize(0, 200, 400, 100);
        mainArea_.Show();
        beamerArea_.Show();
        main_ = std::make_unique<RecordingChild>(*root_, &host_, mainArea_, UString(TwFrame::kMainFrame));
        beamer_ = std::make_unique<RecordingChild>(*root_, &host_, beamerArea_, UString(TwFrame::kBeamer));
        root_->AppendChild(main_.get());
        root_->AppendChild(beamer_.get());
        beamer_->SetKindFlags(TwFrameData::kTransient);
        root_->SetDefaultChild(main_.get());
    }
    void TearDown() override {
        for (auto* child : {&beamer_, &main_}) {
            if (*child) root_->RemoveChild(child->get());
            child->reset();
        }
        root_.reset();
        gui::test::HoldBusy(false);
    }

    // Runs the GUI loop for milliseconds.
    static void RunFor(uint32_t milliseconds) { test_support::RunGuiFor(milliseconds); }

    TwEnvironmentOptions environment_;
    RecordingHost host_;
    frame_test::ScopedConfigFolder config_;  // outlives the root
    std::unique_ptr<FakeRoot> root_;
    gui::Window mainArea_;
    gui::Window beamerArea_;
    std::unique_ptr<RecordingChild> main_;
    std::unique_ptr<RecordingChild> beamer_;
};

TEST_F(FrameTest, RequestsWithoutTargetReachTheFrameTheirComponentBelongsTo) {
    TwDispatchProvider& window = root_->GetWindowProvider();
    EXPECT_EQ(window.QueryDispatch(TwDispatchRequest(u".component:tw/formular?uid=1")), beamer_.get());
    EXPECT_EQ(window.QueryDispatch(TwDispatchRequest(u".component:tw/cmbview")), main_.get());
    EXPECT_EQ(window.QueryDispatch(TwDispatchRequest(u".rox:tw/open")), main_.get());
    TwDispatchRequest named(u".component:tw/cmbview");
    named.Target = u"beamer";
    EXPECT_EQ(window.QueryDispatch(named), beamer_.get());
    named.Target = u"nowhere";
    EXPECT_EQ(window.QueryDispatch(named), nullptr);

    // A frame is found by its own name only through its parent; the root by none.
    EXPECT_EQ(beamer_->FindFrame(u"beamer", 3), beamer_.get());
    EXPECT_EQ(beamer_->FindFrame(u"beamer", 2), nullptr);
    EXPECT_EQ(main_->FindFrame(u"task", 3), nullptr);
    EXPECT_EQ(root_->FindFrame(u"mainframe", 0), main_.get());
}

TEST_F(FrameTest, ChainsHoldTheOnlineDispatcherAndTheFrameAndLoseOnlyWhatAComponentPushed) {
    EXPECT_EQ(main_->GetChain().GetCount(), 2u);
    EXPECT_EQ(root_->GetChain().GetCount(), 4u);  // and the window chain, the application under all
    EXPECT_EQ(root_->GetWindowDispatchChain()->GetCount(), 2u);  // both children's shared chains

    main_->OpenComponent(u".component:tw/cmbview", u"mainframe", false);
    ASSERT_NE(ComponentOf(*main_), nullptr);
    frame_test::FakeDispatcher extra;
    main_->GetChain().Push(&extra);
    EXPECT_EQ(main_->GetChain().GetCount(), 4u);
    EXPECT_TRUE(main_->CloseComponent());
    EXPECT_EQ(main_->GetChain().GetCount(), 2u);
    EXPECT_EQ(main_->GetChain().QueryDispatch(TwDispatchRequest(u".rox:Title")), main_.get());

    // The online command is never routed: nothing answers it.
    EXPECT_EQ(root_->GetWindowProvider().QueryDispatch(TwDispatchRequest(UString(TwOnlineDispatcher::kOnline))),
              nullptr);
    EXPECT_EQ(DispatchCommand(&root_->GetWindowProvider(), TwOnlineDispatcher::kOnline), nullptr);
}

TEST_F(FrameTest, OpeningShowsComponentsAndKeepsThoseThatTakeTheUrlOrRefuseToClose) {
    main_->OpenComponent(u".component:tw/cmbview?a=1", u"mainframe", false);
    EXPECT_EQ(host_.shown, std::vector<std::string>{"mainframe shown"});
    EXPECT_EQ(main_->changes, std::vector<std::string>{" -> .component:tw/cmbview?a=1"});
    // The frame shows it already: nothing at all.
    main_->OpenComponent(u".component:tw/cmbview?a=1", u"mainframe", false);
    EXPECT_EQ(main_->changes.size(), 1u);

    ComponentOf(*main_)->acceptLoad = true;
    FakeComponent* kept = ComponentOf(*main_);
    main_->OpenComponent(u".component:tw/cmbview?a=2", u"mainframe", false);
    EXPECT_EQ(ComponentOf(*main_), kept);
    EXPECT_EQ(main_->changes.back(), ".component:tw/cmbview?a=1 -> .component:tw/cmbview?a=2");

    kept->acceptLoad = false;
    kept->refuseClose = true;
    main_->OpenComponent(u".component:tw/noselection", u"mainframe", false);
    EXPECT_EQ(ComponentOf(*main_), kept);
    EXPECT_EQ(main_->GetCurrentURL(), UString(u".component:tw/cmbview?a=2"));

    kept->refuseClose = false;
    main_->SetOptionHolder(&environment_);
    main_->OpenComponent(u".component:tw/noselection", u"mainframe", false);
    // kept is gone now (the log says so): its address may be reused, so only the URL tells.
    ASSERT_NE(ComponentOf(*main_), nullptr);
    EXPECT_EQ(ComponentOf(*main_)->GetURL(), UString(u".component:tw/noselection"));
    EXPECT_EQ(main_->GetOptionHolder(), nullptr);  // cleared for the new component
    EXPECT_EQ(ComponentLog::Get().events,
              (std::vector<std::string>{"made .component:tw/cmbview?a=1", "loaded .component:tw/cmbview?a=2",
                                        "deleted .component:tw/cmbview?a=2", "made .component:tw/noselection"}));
    // The component's window fills the frame's.
    EXPECT_EQ(ComponentOf(*main_)->GetWindow().GetSize(), mainArea_.GetOutputSize());
}

TEST_F(FrameTest, DelayedOpensWaitAndOnlyTheLastOneOpens) {
    beamer_->OpenComponent(u".component:tw/formular?uid=1", u"beamer", true);
    beamer_->OpenComponent(u".component:tw/formular?uid=2", u"beamer", true);
    EXPECT_EQ(ComponentOf(*beamer_), nullptr);
    RunFor(TwFrame::kOpenDelay + 200);
    EXPECT_EQ(ComponentLog::Get().events, std::vector<std::string>{"made .component:tw/formular?uid=2"});
    EXPECT_EQ(beamer_->GetCurrentURL(), UString(u".component:tw/formular?uid=2"));
}

TEST_F(FrameTest, DelayedOpensAreDroppedWhenBusyCancelledByADirectOpenAndNeedTheirFrame) {
    // Passed on from the root to the frame that target names.
    root_->OpenComponent(u".component:tw/formular?uid=1", u"beamer", true);
    gui::test::HoldBusy(true);
    RunFor(TwFrame::kOpenDelay + 200);
    gui::test::HoldBusy(false);
    EXPECT_TRUE(ComponentLog::Get().events.empty());
    EXPECT_FALSE(beamer_->GetFrameData().openTimer->IsActive());

    beamer_->OpenComponent(u".component:tw/formular?uid=2", u"beamer", true);
    beamer_->OpenComponent(u".component:tw/formular?uid=3", u"beamer", false);
    root_->OpenComponent(u".component:tw/formular?uid=4", u"nosuchframe", true);
    RunFor(TwFrame::kOpenDelay + 200);
    EXPECT_EQ(ComponentLog::Get().events, std::vector<std::string>{"made .component:tw/formular?uid=3"});
}

TEST_F(FrameTest, ANoneUrlEmptiesAChildFrameWithHostOnly) {
    main_->OpenComponent(u".component:tw/cmbview", u"mainframe", false);
    ASSERT_TRUE(DispatchCommand(&main_->GetChain(), TwChildFrame::kNone));
    EXPECT_EQ(main_->GetComponent(), nullptr);
    EXPECT_EQ(main_->changes.back(), ".component:tw/cmbview -> .component:tw/none");
    EXPECT_EQ(host_.shown, (std::vector<std::string>{"mainframe shown", "mainframe hidden"}));

    RecordingChild lonely(*root_, nullptr, mainArea_, u"lonely");
    lonely.OpenComponent(u".component:tw/cmbview", u"lonely", false);
    ASSERT_NE(ComponentOf(lonely), nullptr);
    lonely.Execute(TwChildFrame::kNone);
    EXPECT_NE(ComponentOf(lonely), nullptr);
    EXPECT_EQ(lonely.changes.size(), 1u);
    EXPECT_EQ(host_.shown.size(), 2u);
}

TEST_F(FrameTest, TitleIsTheEnvironmentsNameAndTemplatesAreEnabledUnchecked) {
    TwCommandState title;
    title.URL = TwFrame::kTitle;
    main_->GetState(title);
    UString text;
    ASSERT_TRUE(ExtractUString(title.Value, text));
    EXPECT_EQ(text, UString(u"My Events"));
    EXPECT_EQ(main_->GetCalendarUid(), UString(u"cal-1"));
    binding::Reference<binding::XPropertyAccessor> descriptor = main_->GetCalendarDescriptor();
    ASSERT_TRUE(descriptor);
    ASSERT_TRUE(descriptor->GetPropertyValue(UString(u"Name")).GetString(text));
    EXPECT_EQ(text, UString(u"My Events"));

    TwCommandState style;
    style.URL = u".rox:tw/templates/EventStyle/x";
    // Every frame answers it: the default child first, where the focus goes.
    EXPECT_EQ(root_->GetWindowProvider().QueryDispatch(TwDispatchRequest(style.URL)), main_.get());
    root_->GetState(style);
    EXPECT_TRUE(style.Enabled);
    EXPECT_FALSE(style.Value.HasValue());
}

// The outcome of one focus move, as the components of the two frames saw it.
struct Activation {
    std::vector<std::pair<bool, bool>> main;
    std::vector<std::pair<bool, bool>> beamer;
};

TEST_F(FrameTest, FocusActivatesTheChildItMovesInto) {
    main_->OpenComponent(u".component:tw/cmbview", u"mainframe", false);
    beamer_->OpenComponent(u".component:tw/formular", u"beamer", false);
    FakeComponent& mainComponent = *ComponentOf(*main_);
    FakeComponent& beamerComponent = *ComponentOf(*beamer_);
    gui::Window mainEdit = gui::Window::Create(gui::WindowKind::kEdit, mainArea_, 0);
    gui::Window beamerEdit = gui::Window::Create(gui::WindowKind::kEdit, beamerArea_, 0);
    root_->GetWindow().Show();
    const auto take = [&] {
        return Activation{std::exchange(mainComponent.dispatcher.activeChanges, {}),
                          std::exchange(beamerComponent.dispatcher.activeChanges, {})};
    };
    const auto answerer = [&] {
        return root_->GetChain().QueryDispatch(TwDispatchRequest(FakeComponent::kShared));
    };
    using P = std::vector<std::pair<bool, bool>>;

    // Before any focus the default child's component answers, where the
    // focus will go. Into the root's own window: the focus passes on to the
    // default child, which becomes the active child the first time.
    EXPECT_EQ(answerer(), &mainComponent.dispatcher);
    gui::test::MoveFocus(root_->GetWindow());
    EXPECT_EQ(gui::Window::GetFocused(), mainArea_);
    Activation a = take();
    ASSERT_FALSE(a.main.empty());
    EXPECT_EQ(a.main.front(), (std::pair<bool, bool>{true, true}));  // pushed: a forced activation
    EXPECT_TRUE(a.main.back().first);
    EXPECT_EQ(root_->GetActiveChild(), main_.get());
    EXPECT_EQ(answerer(), &mainComponent.dispatcher);

    gui::test::MoveFocus(mainEdit);
    a = take();
    EXPECT_EQ(a.main, (P{{true, false}}));  // the target child: a notice only
    EXPECT_EQ(a.beamer, P{});
    EXPECT_EQ(root_->GetActiveChild(), main_.get());

    gui::test::MoveFocus(beamerEdit);
    a = take();
    EXPECT_EQ(a.main, (P{{false, false}, {false, false}}));  // it lost the focus; the transient one comes above
    EXPECT_EQ(a.beamer, (P{{true, true}}));
    EXPECT_EQ(root_->GetTransientActiveChild(), beamer_.get());
    EXPECT_EQ(answerer(), &beamerComponent.dispatcher);

    gui::test::MoveFocus(mainEdit);
    a = take();
    EXPECT_EQ(a.beamer, (P{{false, false}, {false, true}}));  // lost the focus, then popped
    EXPECT_EQ(a.main, (P{{true, false}}));
    EXPECT_EQ(root_->GetActiveChild(), main_.get());
    EXPECT_EQ(root_->GetTransientActiveChild(), nullptr);
    EXPECT_EQ(answerer(), &mainComponent.dispatcher);

    gui::test::MoveFocus(beamerEdit);
    a = take();
    EXPECT_EQ(a.main, (P{{false, false}, {false, false}}));  // lost the focus; the transient one comes above
    EXPECT_EQ(a.beamer, (P{{true, true}}));
    EXPECT_EQ(answerer(), &beamerComponent.dispatcher);
    EXPECT_EQ(root_->GetChain().GetCount(), 6u);  // both children's chains

    gui::test::MoveFocus(mainEdit);
    a = take();
    EXPECT_EQ(a.beamer, (P{{false, false}, {false, true}}));
    EXPECT_EQ(a.main, (P{{true, false}}));
    EXPECT_EQ(answerer(), &mainComponent.dispatcher);
    EXPECT_EQ(root_->GetChain().GetCount(), 5u);
    EXPECT_GT(root_->statusUpdates, 0);

    // Removing the active child takes its chain off.
    root_->RemoveChild(main_.get());
    EXPECT_EQ(root_->GetChain().GetCount(), 4u);
    EXPECT_EQ(root_->GetActiveChild(), nullptr);
    root_->GetWindow().Show(false);
}

// The calendar view marks its own frame transient, as the form's frame is.
// Wherever the focus is, in the view, in the form beside it, or back in the
// form from a box that held it, the view's own commands are answered, and
// the form's come first while it has the focus.
TEST_F(FrameTest, TheViewsCommandsStayAnsweredWhileTheFormBesideItHasTheFocus) {
    constexpr const char16_t* kViewOnly = u".rox:test/viewonly";
    main_->SetKindFlags(TwFrameData::kTransient);
    main_->OpenComponent(u".component:tw/cmbview", u"mainframe", false);
    beamer_->OpenComponent(u".component:tw/formular", u"beamer", false);
    FakeComponent& view = *ComponentOf(*main_);
    FakeComponent& form = *ComponentOf(*beamer_);
    view.dispatcher.Set(kViewOnly, true);
    gui::Window viewEdit = gui::Window::Create(gui::WindowKind::kEdit, mainArea_, 0);
    gui::Window formEdit = gui::Window::Create(gui::WindowKind::kEdit, beamerArea_, 0);
    gui::Window box = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    root_->GetWindow().Show();
    const auto answerer = [&](const char16_t* url) { return root_->GetChain().QueryDispatch(TwDispatchRequest(url)); };

    struct Step {
        const char* where;
        gui::Window focus;
        const frame_test::FakeDispatcher* shared;  // who answers what both answer
    };
    const Step steps[] = {
        {"view", viewEdit, &view.dispatcher},   {"form", formEdit, &form.dispatcher},
        {"box", box, &form.dispatcher},         {"form again", formEdit, &form.dispatcher},
        {"view again", viewEdit, &view.dispatcher}, {"form last", formEdit, &form.dispatcher},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.where);
        box.Show(step.focus == box);
        gui::test::MoveFocus(step.focus);
        EXPECT_EQ(answerer(kViewOnly), &view.dispatcher);
        EXPECT_EQ(answerer(FakeComponent::kShared), step.shared);
    }
    box.Destroy();
    root_->GetWindow().Show(false);
}

// A view of no server, only there to hold the frame's conditions.
binding::Reference<TwClientDataView> NewView() {
    return tools::Make<TwClientDataView>(TwClientDataView::DataViewRef(), UString(u"Client.Rights.Events"),
                                         UString(), TwFilterOptions::Class(), static_cast<const char16_t* const*>(nullptr));
}

std::vector<std::string> TitleTerms(const TwPropertyQueryList& terms) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < terms.Count(); ++i) {
        UString text;
        if (ExtractUString(terms.At(i)->Value, text)) out.push_back(Narrow(text));
    }
    return out;
}

TEST_F(FrameTest, FilterAndSearchConditionsReachTheConnectedViews) {
    TwFilterOptions rootFilter;
    rootFilter.Title = u"f";
    TwFilterOptions search;
    search.Title = u"s";
    search.SearchOn = 1;
    root_->SetFilterOptions(&rootFilter);
    main_->SetSearchOptions(&search);

    binding::Reference<TwClientDataView> withSearch = NewView();
    binding::Reference<TwClientDataView> without = NewView();
    main_->ConnectDataView(*withSearch, true);
    main_->ConnectDataView(*without, false);
    EXPECT_EQ(TitleTerms(withSearch->GetFrameFilter()), (std::vector<std::string>{"f", "s"}));
    EXPECT_EQ(TitleTerms(without->GetFrameFilter()), std::vector<std::string>{"f"});

    // An equal filter changes nothing; a new one reaches both.
    TwFilterOptions same = rootFilter;
    root_->SetFilterOptions(&same);
    EXPECT_EQ(root_->GetFilterOptions(), &rootFilter);
    rootFilter.Title = u"g";
    root_->SetFilterOptions(&rootFilter);
    EXPECT_EQ(TitleTerms(withSearch->GetFrameFilter()), (std::vector<std::string>{"g", "s"}));
    EXPECT_EQ(TitleTerms(without->GetFrameFilter()), std::vector<std::string>{"g"});

    // A closed view leaves the list at the next change.
    without->Close();
    without.Clear();
    EXPECT_EQ(main_->GetFrameData().dataViews.GetCount(), 2u);
    main_->ReapplyConditions();
    EXPECT_EQ(main_->GetFrameData().dataViews.GetCount(), 1u);
    withSearch->Close();
}

TEST_F(FrameTest, OptionsAreFoundFromTheFrameToTheRoot) {
    TwOptions rootOptions;
    TwOptions childOptions;
    root_->SetOptionHolder(&rootOptions);
    EXPECT_EQ(main_->FindOptions(u"HotSyncOptions", TwFrame::OptionSlot::kHolder), &rootOptions.HandheldSyncOptions);
    main_->SetOptionHolder(&childOptions);
    EXPECT_EQ(main_->FindOptions(u"HotSyncOptions", TwFrame::OptionSlot::kHolder), &childOptions.HandheldSyncOptions);
    EXPECT_EQ(main_->FindOptions(u"HotSyncOptions", TwFrame::OptionSlot::kFilter), nullptr);
    // Then the window's running options: the record, and paths inside it.
    TwRunningOptions& running = root_->GetRunningOptionsState()->GetRunningOptions();
    EXPECT_EQ(main_->FindOptions(u"RunningOptions", TwFrame::OptionSlot::kHolder), &running);
    EXPECT_EQ(main_->FindOptions(u"EventStyleOptions", TwFrame::OptionSlot::kFilter), &running.EventStyleOptions);
    EXPECT_EQ(main_->FindOptions(u"NoSuchOptions", TwFrame::OptionSlot::kHolder), nullptr);
}

TEST_F(FrameTest, ADestroyedFrameFreesAComponentThatRefusesToClose) {
    ComponentLog::Get().refuseClose = true;
    main_->OpenComponent(u".component:tw/cmbview", u"mainframe", false);
    ASSERT_EQ(ComponentLog::Get().alive, 1);
    EXPECT_FALSE(main_->CloseComponent());
    const size_t frames = TwFrame::GetFrames().size();
    root_->RemoveChild(main_.get());
    main_.reset();
    EXPECT_EQ(ComponentLog::Get().alive, 0);
    EXPECT_EQ(TwFrame::GetFrames().size(), frames - 1);
    EXPECT_EQ(root_->GetWindowDispatchChain()->GetCount(), 1u);
}

}  // namespace
