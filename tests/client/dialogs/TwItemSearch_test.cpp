// The item search over a fake combined view: a root frame with running
// options, the target frames "dayview" and "tasks", the search's own frame
// over a pane, a host that takes the form away as the combined view does,
// and a root chain whose event views answer the forward and backward
// search.
#include "client/dialogs/TwItemSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/dialogs/RegisterViewDialogs.h"
#include "client/dialogs/TwEventSearchPage.h"
#include "client/dialogs/TwTaskSearchPage.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxZOrderControl.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/TwDispatchChain.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/TwHookRegistry.h"
#include "option_sets_fixture.h"
#include "platform/gui/application.h"

namespace {

using binding::Narrow;
using binding::UString;

// Owns the top window, the running options and the window-wide chain, the three things the child
// frames and the search reach through their root.
class RootFrame final : public TwFrame {
public:
    explicit RootFrame(TwEnvironmentOptions& environment)
        : TwFrame(nullptr, LocalDataViewRef()),
          window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)),
          state_(std::make_unique<TwRunningOptionsState>(nullptr, environment)) {
        window_.SetPosSize(0, 0, 720, 260);
        window_.Show();
        // The base frame gets only a pointer to the chain, which is a member of this class.
        SetWindowChain(&windowChain);
    }
    ~RootFrame() override {
        // The chain member is destroyed before the base class, so the base must let go of the
        // pointer first. The options state then goes while the window still exists.
        SetWindowChain(nullptr);
        state_.reset();
        window_.Destroy();
    }
    gui::Window GetWindow() const override { return window_; }
    TwRunningOptionsState* GetRunningOptionsState() override { return state_.get(); }

    TwDispatchChain windowChain;

private:
    gui::Window window_;
    std::unique_ptr<TwRunningOptionsState> state_;
};

// The event views' controller as the root's window-wide chain reaches it.
class EventViews final : public TwCommandDispatcher {
public:
    // Only the two search steps are answered. With answers set to false the request finds no
    // dispatcher here, which plays the case of no event view being there.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
        const bool step = IsCommand(request.URL, UString(TwItemSearch::kForwardCommand)) ||
                          IsCommand(request.URL, UString(TwItemSearch::kBackwardCommand));
        return answers && step ? this : nullptr;
    }
    void Execute(const UString& url) override { heard.push_back(Narrow(url)); }

    bool answers = true;
    std::vector<std::string> heard;
};

// Answers the form command as the combined view does: a shown search is
// switched off, then the form goes. With runningOn set it then reads that
// page, as the page's own click handler may on its way out.
class FakeCombinedView final : public TwCommandDispatcher {
public:
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
        return IsCommand(request.URL, UString(TwItemSearch::kFormCommand)) ? this : nullptr;
    }
    // The order matters: ClearSearch runs while the form is still shown, and only then is the page
    // hidden. The flag starts as true because the tests send the first command from an open form.
    void Execute(const UString& url) override {
        heard.push_back(Narrow(url));
        if (shown) search->ClearSearch();
        shown = !shown;
        search->ShowSearchPage(shown, true);
        // The page has just been hidden, so this read through a raw pointer is valid only because
        // the search puts off freeing a page until its handler has returned.
        if (runningOn != nullptr) {
            pageAlive = runningOn->GetControlList().Find(UString(TwItemSearchPage::kEndButton), nullptr) != nullptr &&
                        !runningOn->GetWindow().IsEmpty();
        }
    }

    // Not owned. The fixture sets it once the search exists, and no command may be executed before
    // that.
    TwItemSearch* search = nullptr;
    TwItemSearchPage* runningOn = nullptr;
    bool pageAlive = false;
    bool shown = true;
    std::vector<std::string> heard;
};

// Builds the frame tree anew for each test. The search is made last and released first, because it
// works on the frame, the pane and the root's chains.
class TwItemSearchTest : public dialogs_test::OptionSetsFixture {
protected:
    void SetUp() override {
        OptionSetsFixture::SetUp();
        root = std::make_unique<RootFrame>(*events);
        pane = gui::Window::Create(gui::WindowKind::kChild, root->GetWindow(), 0);
        pane.SetPosSize(0, 0, 720, 220);
        pane.Show();
        // BindTarget finds its target among the root's children by these names: "dayview" for
        // events and "tasks" for tasks.
        tasks = std::make_unique<TwChildFrame>(*root, nullptr, root->GetWindow(), u"tasks");
        dayview = std::make_unique<TwChildFrame>(*root, nullptr, root->GetWindow(), u"dayview");
        frame = std::make_unique<TwChildFrame>(*root, nullptr, pane, u"itemsearch");
        root->AppendChild(tasks.get());
        root->AppendChild(dayview.get());
        root->AppendChild(frame.get());
        // The views sit on the window-wide chain and the host on the root frame's own chain, so a
        // command sent from the search's frame has to be passed up to the root to reach either.
        root->windowChain.Push(&views);
        root->GetChain().Push(&host);
        search = std::make_unique<TwItemSearch>(*frame, pane);
        // Stands in for the pane's owner. The search hands over the window of a new page and an
        // empty window when the page goes, so held tells what the pane shows.
        search->SetPageHolder([this](const gui::Window& page) { held = page; });
        host.search = search.get();
    }
    void TearDown() override {
        search.reset();
        // Hiding a page leaves a posted job behind. Running the queue here keeps such jobs from
        // reaching a later test or windows already destroyed.
        Drain();
        root->GetChain().Remove(&host);
        root->windowChain.Remove(&views);
        // The root holds plain pointers to the children, so they are taken out before their owners
        // are reset.
        for (TwChildFrame* child : {frame.get(), dayview.get(), tasks.get()}) root->RemoveChild(child);
        frame.reset();
        dayview.reset();
        tasks.reset();
        pane.Destroy();
        root.reset();
        OptionSetsFixture::TearDown();
    }

    TwRunningOptions& Running() { return root->GetRunningOptionsState()->GetRunningOptions(); }
    TwFilterOptions& EventOptions() { return Running().EventSearchOptions; }

    // The window of a named control of the page shown.
    gui::Window Control(const char16_t* name) {
        // Gives an empty window when no page is shown or the page has no such control, so a test
        // can check for absence as well as presence.
        TwItemSearchPage* page = search->GetPage();
        FmxControl* control = page != nullptr ? page->GetControlList().Find(UString(name), nullptr) : nullptr;
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    }
    void Press(const char16_t* name) {
        gui::Window button = Control(name);
        // Ends this helper alone when the control is missing, and names it; the test itself goes
        // on.
        ASSERT_FALSE(button.IsEmpty()) << Narrow(UString(name));
        button.Click();
    }
    // Tells two cases apart: "none" when the page has no button stack, and an empty text when the
    // stack shows no child. A page must be shown, as the pointer is not checked.
    std::string ShownStartButtons() {
        TwItemSearchPage* page = search->GetPage();
        FmxControl* stack = page->GetControlList().Find(UString(TwItemSearchPage::kStartButtons), nullptr);
        if (stack == nullptr) return "none";
        FmxControl* current = static_cast<FmxZOrderControl*>(stack)->GetCurrentChild();
        return current != nullptr ? Narrow(current->GetName()) : "";
    }
    // The conditions the target's data views get while searching.
    static size_t SearchTerms(TwFrame& target) {
        TwPropertyQueryList terms;
        // The count is 0 while SearchOn is 0, even if the options hold a title, and 1 once a title
        // is being searched for.
        target.GetFrameConditions(terms, true);
        return terms.Count();
    }
    // Posts a marker event and runs the loop until it arrives. Jobs posted earlier are handled
    // before it, so they are done on return.
    static void Drain() {
        bool drained = false;
        // A result of 0 means the event was not posted. Waiting would then never end, so the
        // helper returns at once.
        if (gui::Application::PostUserEvent([&](uint32_t) { drained = true; }) == 0) return;
        gui::Application::RunUntil([&] { return drained; });
    }

    std::unique_ptr<RootFrame> root;
    gui::Window pane;
    std::unique_ptr<TwChildFrame> tasks;
    std::unique_ptr<TwChildFrame> dayview;
    std::unique_ptr<TwChildFrame> frame;
    EventViews views;
    FakeCombinedView host;
    std::unique_ptr<TwItemSearch> search;
    gui::Window held;
};

TEST_F(TwItemSearchTest, BindFindsTheTargetAndItsSearchOptions) {
    search->BindTarget(u"cal-1", true);
    EXPECT_EQ(search->GetTargetFrame(), dayview.get());
    EXPECT_EQ(search->GetSearchOptions(), &Running().EventSearchOptions);
    EXPECT_EQ(search->GetTargetName(), UString(u"cal-1"));
    // Binding again replaces the frame and the options together, so a search never filters one
    // frame with the other's settings.
    search->BindTarget(u"cal-1", false);
    EXPECT_EQ(search->GetTargetFrame(), tasks.get());
    EXPECT_EQ(search->GetSearchOptions(), &Running().TaskSearchOptions);
    EXPECT_FALSE(search->IsEventSearch());
}

TEST_F(TwItemSearchTest, ShowingTheFormSwitchesTheSearchOnForTheTarget) {
    EventOptions().Title = u"budget";
    search->BindTarget(u"cal-1", true);
    // The title alone does nothing yet: the options reach the target only when the form is shown.
    EXPECT_EQ(SearchTerms(*dayview), 0u);
    search->ShowSearchPage(true, true);
    TwItemSearchPage* page = search->GetPage();
    ASSERT_NE(dynamic_cast<TwEventSearchPage*>(page), nullptr);
    EXPECT_EQ(held, page->GetWindow()) << "the pane shows the page";
    EXPECT_EQ(Control(u"!FilterPage2_Title").GetText(), "budget");
    EXPECT_EQ(EventOptions().SearchOn, 1);
    EXPECT_EQ(dayview->GetSearchOptions(), &EventOptions());
    EXPECT_EQ(SearchTerms(*dayview), 1u) << "the title reaches the views as a query term";
    EXPECT_EQ(SearchTerms(*tasks), 0u);
    EXPECT_EQ(ShownStartButtons(), "!DayViewPage_StartSearch");
    EXPECT_TRUE(search->IsSearchActive());

    // The page is compared by pointer, since a rebuilt page would lose what the user had typed.
    search->ShowSearchPage(true, false);
    EXPECT_EQ(search->GetPage(), page) << "a second show keeps the first page";
}

// In a 640 x 480 window the pane is 640 wide and the default 150 high: on
// either page each button lies whole inside it, as wide as its label, and
// each list shows at least a line.
TEST_F(TwItemSearchTest, TheFormFitsANarrowWindow) {
    search->ShowSearchPage(true, true);
    TwItemSearchPage* page = search->GetPage();
    ASSERT_NE(page, nullptr);
    const gui::Size pane{640, 150};
    gui::Window shown = page->GetWindow();
    shown.SetPosSize(0, 0, pane.width, pane.height);
    shown.Show();
    // A window's place in the page.
    const auto placed = [&](gui::Window window) {
        gui::Point at{0, 0};
        for (; !window.IsEmpty() && window != shown; window = window.GetParent()) {
            at.x += window.GetPos().x;
            at.y += window.GetPos().y;
        }
        return at;
    };
    for (const char* tab : {"1", "2"}) {
        SCOPED_TRACE(tab);
        // SetByName returns an empty text on success; otherwise the returned text shows up in the
        // failure.
        ASSERT_EQ(gui::test::SetByName(shown, "!ItemSearchTabControl", tab), "");
        for (const char16_t* name : {u"!itemsearch_forward", u"!itemsearch_backward", u"!ClearItemSearch",
                                     u"!EndItemSearchAndCloseSearchFormular", u"!FilterCondition_Add"}) {
            SCOPED_TRACE(binding::Narrow(UString(name)));
            const gui::Window button = Control(name);
            // A control on the tab that is not selected isn't visible and has no place to check;
            // it gets its turn when the loop selects its tab.
            if (!button.IsVisible()) continue;
            const gui::Point at = placed(button);
            EXPECT_LE(at.x + button.GetSize().width, pane.width);
            EXPECT_LE(at.y + button.GetSize().height, pane.height);
            // Measured with the button's own output device, so the width needed follows the font
            // and the label in use.
            EXPECT_GE(button.GetSize().width, gui::OutputDevice(button).GetTextSize(button.GetText()).width);
        }
        for (const char16_t* name : {u"!FilterAdvancedConditionList", u"!FilterAdvancedConditionPropertyList",
                                     u"!FilterAdvancedConditionOperatorList"}) {
            const gui::Window list = Control(name);
            if (!list.IsVisible()) continue;
            SCOPED_TRACE(binding::Narrow(UString(name)));
            // The output size leaves out the border, so this is the height really left for a line
            // of text.
            EXPECT_GE(list.GetOutputSize().height, gui::OutputDevice(list).GetTextSize("Title").height);
            EXPECT_LE(placed(list).y + list.GetSize().height, pane.height);
        }
    }
}

TEST_F(TwItemSearchTest, ForwardAndBackwardStoreTheFormAndAskTheViews) {
    struct Case {
        const char16_t* button;
        const char* sent;
    };
    const Case cases[] = {
        {TwEventSearchPage::kForwardButton, ".rox:tw/eventsearch_forward"},
        {TwEventSearchPage::kBackwardButton, ".rox:tw/eventsearch_backward"},
    };
    search->BindTarget(u"cal-1", true);
    search->ShowSearchPage(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        // Showing the form has already set SearchOn. It is put back to 0 so that the 1 found below
        // can only come from the button.
        EventOptions().SearchOn = 0;
        views.heard.clear();
        // Only the control is changed here. The button must store the form before it asks the
        // views, or they would search with the old title.
        Control(u"!FilterPage2_Title").SetText("offsite");
        Press(c.button);
        EXPECT_EQ(EventOptions().SearchOn, 1);
        EXPECT_EQ(EventOptions().Title, UString(u"offsite"));
        EXPECT_EQ(views.heard, std::vector<std::string>{c.sent});
        EXPECT_EQ(SearchTerms(*dayview), 1u);
    }
    // Nobody answering: the step is dropped, the search stays on.
    views.answers = false;
    views.heard.clear();
    Press(TwEventSearchPage::kForwardButton);
    EXPECT_TRUE(views.heard.empty());
    EXPECT_EQ(EventOptions().SearchOn, 1);
    // Stepping through the hits never sends the form command, so the form stays open.
    EXPECT_TRUE(host.heard.empty());
}

TEST_F(TwItemSearchTest, ClearThenEndStoresTheDefaultsAndClosesTheForm) {
    EventOptions().Title = u"budget";
    EventOptions().Categories = u"Travel";
    search->BindTarget(u"cal-1", true);
    search->ShowSearchPage(true, true);
    // Clear works on the controls alone: the field is empty, while the options keep "budget" and
    // the search stays on.
    Press(TwItemSearchPage::kClearButton);
    EXPECT_EQ(Control(u"!FilterPage2_Title").GetText(), "");
    EXPECT_EQ(EventOptions().Title, UString(u"budget")) << "Clear only resets the form";
    EXPECT_EQ(EventOptions().SearchOn, 1);

    // The end button's own handler takes its page away: the page lasts
    // until that handler returned.
    host.runningOn = search->GetPage();
    // The handle is taken before the press because the page can't be asked for it afterwards. It
    // shows first that the button outlives its handler and then that it was freed.
    const gui::Window endButton = Control(TwItemSearchPage::kEndButton);
    Press(TwItemSearchPage::kEndButton);
    // Reset before the queue runs, because the page this points to is freed there.
    host.runningOn = nullptr;
    EXPECT_TRUE(host.pageAlive);
    EXPECT_FALSE(endButton.IsEmpty());
    EXPECT_EQ(host.heard, std::vector<std::string>{".rox:tw/itemsearchformular"});
    EXPECT_EQ(EventOptions().SearchOn, 0);
    // End stores the defaults over all the options, not just the switch, so Categories is cleared
    // too although it was set outside the form.
    EXPECT_TRUE(EventOptions().Title.IsEmpty());
    EXPECT_TRUE(EventOptions().Categories.IsEmpty());
    EXPECT_EQ(SearchTerms(*dayview), 0u);
    EXPECT_EQ(search->GetPage(), nullptr);
    EXPECT_TRUE(held.IsEmpty()) << "the pane lets go of the page";
    EXPECT_FALSE(search->IsSearchActive());
    Drain();
    EXPECT_TRUE(endButton.IsEmpty()) << "freed once the handler returned";
    // Shown again, a new page starts from what End stored.
    search->ShowSearchPage(true, true);
    ASSERT_NE(search->GetPage(), nullptr);
    EXPECT_EQ(Control(u"!FilterPage2_Title").GetText(), "");
    EXPECT_EQ(EventOptions().SearchOn, 1);
}

TEST_F(TwItemSearchTest, ASearchDeletedBeforeItsHiddenPageIsFreedFreesIt) {
    search->BindTarget(u"cal-1", true);
    search->ShowSearchPage(true, true);
    search->ShowSearchPage(false, true);
    search->ShowSearchPage(false, true);  // nothing left to hide
    // The hidden page is still waiting to be freed. The search must free it here and withdraw its
    // job, or the job would run on a deleted search.
    search.reset();
    Drain();  // the pending job is gone with the search
}

TEST_F(TwItemSearchTest, TheEventListSwapsTheButtonsAndKeepsSearchOn) {
    search->BindTarget(u"cal-1", true);
    search->ShowSearchPage(true, true);
    // Set to 0 to tell the two effects apart: a change of view stores the form's fields but must
    // not switch the search on.
    EventOptions().SearchOn = 0;
    Control(u"!FilterPage2_Title").SetText("review");
    search->OnTargetViewChanged(TwItemSearch::kEventListMode);
    EXPECT_EQ(ShownStartButtons(), "!BrowserPage_StartSearch");
    EXPECT_FALSE(search->HasCalendarButtons());
    EXPECT_EQ(EventOptions().SearchOn, 0) << "SearchOn stays as it was";
    EXPECT_EQ(EventOptions().Title, UString(u"review")) << "the form is re-applied";
    EXPECT_TRUE(search->IsSearchActive()) << "the form is shown";

    Press(TwItemSearchPage::kStartButton);
    EXPECT_EQ(EventOptions().SearchOn, 1);
    // In the list the start button applies the filter only; no forward or backward step is sent to
    // the views.
    EXPECT_TRUE(views.heard.empty());

    // A mode other than the event list brings the calendar buttons back on the same page.
    search->OnTargetViewChanged(2);
    EXPECT_EQ(ShownStartButtons(), "!DayViewPage_StartSearch");
    EXPECT_TRUE(search->HasCalendarButtons());
}

TEST_F(TwItemSearchTest, TheTaskFormHasOneStartButton) {
    TwTaskFilterOptions& options = Running().TaskSearchOptions;
    search->BindTarget(u"cal-1", false);
    search->ShowSearchPage(true, true);
    ASSERT_NE(dynamic_cast<TwTaskSearchPage*>(search->GetPage()), nullptr);
    EXPECT_EQ(ShownStartButtons(), "none");
    EXPECT_TRUE(Control(TwEventSearchPage::kForwardButton).IsEmpty());
    EXPECT_TRUE(Control(TwEventSearchPage::kBackwardButton).IsEmpty());
    EXPECT_EQ(options.SearchOn, 1);
    EXPECT_EQ(tasks->GetSearchOptions(), &options);
    // The two searches keep separate options, so starting a task search leaves the event search
    // off.
    EXPECT_EQ(EventOptions().SearchOn, 0);

    options.SearchOn = 0;
    Control(u"!FilterPage2_Title").SetText("report");
    Press(TwItemSearchPage::kStartButton);
    EXPECT_EQ(options.SearchOn, 1);
    EXPECT_EQ(options.Title, UString(u"report"));
    EXPECT_EQ(SearchTerms(*tasks), 1u);
    search->OnTargetViewChanged(TwItemSearch::kEventListMode);
    EXPECT_TRUE(search->HasCalendarButtons()) << "a task search has no button switch";
}

TEST_F(TwItemSearchTest, WithoutATargetTheFormWorksAndNothingIsSwitched) {
    // With the frame taken out of the tree, binding finds no target and therefore no options
    // either.
    root->RemoveChild(dayview.get());
    search->BindTarget(u"cal-1", true);
    EXPECT_EQ(search->GetTargetFrame(), nullptr);
    EXPECT_EQ(search->GetSearchOptions(), nullptr);
    search->ShowSearchPage(true, true);
    ASSERT_NE(search->GetPage(), nullptr);
    EXPECT_TRUE(search->IsSearchActive());
    Press(TwEventSearchPage::kForwardButton);
    // The command goes through the chain and not through the target, so the views hear it even
    // though nothing is bound.
    EXPECT_EQ(views.heard, std::vector<std::string>{".rox:tw/eventsearch_forward"});
    EXPECT_EQ(EventOptions().SearchOn, 0);
    // ClearSearch and hiding have to cope with null options and a null target.
    search->ClearSearch();
    search->ShowSearchPage(false, true);
    EXPECT_FALSE(search->IsSearchActive());
    // Put back because TearDown removes all three children from the root.
    root->AppendChild(dayview.get());
}

TEST_F(TwItemSearchTest, SearchOnAloneKeepsTheSearchActive) {
    // No page is shown in this test, so the switch in the options is the only thing that can make
    // the search active.
    search->BindTarget(u"cal-1", true);
    EXPECT_FALSE(search->IsSearchActive());
    EventOptions().SearchOn = 1;
    EXPECT_TRUE(search->IsSearchActive());
}

TEST_F(TwItemSearchTest, TheViewDialogsInstallTheMaker) {
    RegisterViewDialogs();
    // Taken as a copy, so it can still be compared with the registry's state once the dialogs are
    // removed.
    const TwHookRegistry::ItemSearchMaker maker = TwHookRegistry::Get().GetItemSearchMaker();
    ASSERT_TRUE(maker);
    const std::unique_ptr<TwItemSearchForm> made = maker(*frame, pane);
    EXPECT_NE(dynamic_cast<TwItemSearch*>(made.get()), nullptr);
    RemoveViewDialogs();
    EXPECT_FALSE(TwHookRegistry::Get().GetItemSearchMaker());
    EXPECT_FALSE(TwHookRegistry::Get().GetWorkWeekDialog());
}

}  // namespace
