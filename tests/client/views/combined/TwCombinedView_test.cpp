// The combined view in a root frame over a recording server: the panes and
// children it makes, its layouts, its commands and their states, the small
// calendar it replaces and wires to the event view, the sizes it keeps, the
// address book and the print source it is, failures it shows, and what its
// destruction leaves.
#include "client/views/combined/TwCombinedView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "client/browsers/TwCalendarControl.h"
#include "client/browsers/TwEventBrowser.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/CDateList.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/session/TwAddressBook.h"
#include "client/session/TwClientFolders.h"
#include "client/views/combined/CreateCombinedViewComponent.h"
#include "client/views/combined/TwItemSearchComponent.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/day/RegisterDayView.h"
#include "client/views/month/RegisterMonthView.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/month_calendar_size.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/browsers/item_browser_support.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::UString;
using item_browser_test::ItemBrowserTest;
using tools::Date;

// The search form the view drives, as a log of calls. Shown, it puts a
// page window of its own into the pane.
class FakeSearch final : public TwItemSearchForm {
public:
    // The log belongs to the fixture, so it can be read after the form is gone. With the default
    // empty pane no page is ever made.
    explicit FakeSearch(std::vector<std::string>& log, const gui::Window& pane = gui::Window())
        : log_(log), pane_(pane) {}
    ~FakeSearch() override { page.Destroy(); }
    void BindTarget(const UString&, bool events) override { log_.push_back(events ? "bind events" : "bind tasks"); }
    // The page is made on the first show and used again on later ones. Hiding hands HoldPage an
    // empty window but keeps the page itself, which goes with the form. Nothing here sizes the
    // page, so any size it gets comes from the code that holds it.
    void ShowSearchPage(bool shown, bool dayVariant) override {
        log_.push_back(std::string(shown ? "show" : "hide") + (dayVariant ? " day" : " list"));
        if (shown && page.IsEmpty() && !pane_.IsEmpty()) page = gui::Window::Create(gui::WindowKind::kChild, pane_, 0);
        HoldPage(shown ? page : gui::Window());
    }
    void ClearSearch() override { log_.push_back("clear"); }
    void OnTargetViewChanged(uint16_t mode) override { log_.push_back("mode " + std::to_string(mode)); }

    gui::Window page;

private:
    std::vector<std::string>& log_;
    gui::Window pane_;
};

class Listener final : public TwStatusListener {
public:
    // A release wins over any value. A state whose value is no bool leaves value at false and is
    // logged as "false".
    void StatusChanged(const TwCommandState& state) override {
        bool value = false;
        (void)ExtractBool(state.Value, value);
        heard.push_back(state.Released ? "released" : value ? "true" : "false");
    }
    std::vector<std::string> heard;
};

// A frame "_beamer"'s dispatcher that records what it is asked to open.
struct BeamerOpener final : public TwCommandDispatcher {
    // Any other command gets null, so the beamer's frame does not answer for commands that the
    // view should handle itself.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
        return IsCommand(request.URL, u".rox:tw/open") ? this : nullptr;
    }
    void Execute(const UString& url) override { opened.push_back(binding::Narrow(url)); }
    std::vector<std::string> opened;
};

// A frame "_beamer" in frame whose dispatcher records what it is asked to
// open; taken out again with the object.
class Beamer {
public:
    // The child frame is built on area_, which is why area_ is declared before it. The opener is
    // pushed on the child's own chain, so a request has to be sent to "_beamer" to reach it.
    explicit Beamer(TwFrame& frame)
        : frame_(frame), area_(gui::Window::Create(gui::WindowKind::kChild, frame.GetWindow(), 0)),
          child_(frame, nullptr, area_, u"_beamer") {
        frame_.AppendChild(&child_);
        child_.GetChain().Push(&opener);
    }
    // Taken down in the reverse order: the opener leaves the chain first, then the child leaves
    // the frame, and its window goes last. Otherwise the frame would keep a pointer to a child
    // that no longer exists.
    ~Beamer() {
        (void)child_.GetChain().Pop();
        frame_.RemoveChild(&child_);
        area_.Destroy();
    }
    // The frame and the chain hold addresses of this object's members, so a copy would take out
    // entries that it never put in.
    Beamer(const Beamer&) = delete;
    Beamer& operator=(const Beamer&) = delete;

    BeamerOpener opener;

private:
    TwFrame& frame_;
    gui::Window area_;
    TwChildFrame child_;
};

class CombinedViewTest : public ItemBrowserTest {
protected:
    // This hides the base's function of the same name, so the base has to be called by hand. The
    // creators are registered once for the whole suite.
    static void SetUpTestSuite() {
        ItemBrowserTest::SetUpTestSuite();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        ItemBrowserTest::SetUp();
        // The maker captures the fixture and gives each form the shared log. It must be set before
        // a view is opened, as the view asks for its search form while it is made.
        TwHookRegistry::Get().SetItemSearchMaker([this](TwFrame&, const gui::Window& pane) {
            return std::unique_ptr<TwItemSearchForm>(new FakeSearch(search_, pane));
        });
        environment_->CalendarUid = u"cal-1";
    }
    // The view goes first, while the frame, the server and the log its form writes to still exist.
    // The maker is cleared next because it captures this fixture, and the base comes last.
    void TearDown() override {
        view_.reset();
        TwHookRegistry::Get().SetItemSearchMaker(nullptr);
        ItemBrowserTest::TearDown();
    }
    // A reference into the running options, so a test can prepare values before Open and read what
    // the view wrote back.
    TwComboViewOptions& Stored() { return frame_->GetRunningOptionsState()->GetRunningOptions().CombinedViewOptions; }
    // The new view is constructed before the assignment drops an old one. A test that opens twice
    // therefore resets view_ in between, or two views would share the frame for a moment. The
    // fixed size gives the panes real areas to lay out.
    TwCombinedView& Open(const char16_t* url = u".component:tw/cmbview") {
        view_ = std::make_unique<TwCombinedView>(*frame_, UString(url));
        gui::Window(view_->GetWindow()).SetPosSize(0, 0, 520, 320);
        return *view_;
    }
    std::vector<std::string> ChildNames() const {
        std::vector<std::string> names;
        for (TwFrame* child : frame_->GetChildren()) names.push_back(binding::Narrow(child->GetName()));
        return names;
    }
    // Expects the command to be enabled and to carry a bool. The start value is true, so an answer
    // of false must have come from the state.
    bool Value(const char16_t* url) {
        TwCommandState state;
        state.URL = UString(url);
        view_->GetState(state);
        EXPECT_TRUE(state.Enabled);
        bool value = true;
        EXPECT_TRUE(ExtractBool(state.Value, value));
        return value;
    }
    // Counts by path, so queries for tasks or events made in the same span do not disturb the
    // number.
    size_t BusyDayQueries() const {
        size_t n = 0;
        for (const auto& q : server_->queries) n += q.path == "BusyDays.Client.Rights.Events" ? 1 : 0;
        return n;
    }

    std::vector<std::string> search_;
    std::unique_ptr<TwCombinedView> view_;
};

TEST_F(CombinedViewTest, DefaultsMakeCalendarAndTaskList) {
    TwCombinedView& view = Open();
    ASSERT_NE(view.GetCalendarControl(), nullptr);
    ASSERT_NE(view.GetTaskBrowser(), nullptr);
    const gui::Size month = gui::GetMonthCalendarSize(view.GetCalendarControl()->GetLayout(), 1, 1);
    // The sizes start at zero in fresh options. Making the view measures one month of the
    // calendar's layout and writes the result back to the record.
    EXPECT_EQ(Stored().CalendarWidth, month.width);
    EXPECT_EQ(Stored().CalendarHeight, month.height);
    EXPECT_EQ(&view.GetOptions(), &Stored()) << "the running options' record, not a copy";
    // The order of the child frames is checked too, since the vectors are compared element by
    // element.
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"tasks", "dayview", "cal", "itemsearch"}));
    EXPECT_EQ(frame_->GetKindFlags(), 1);
    ASSERT_NE(frame_->GetDefaultChild(), nullptr);
    EXPECT_EQ(frame_->GetDefaultChild()->GetName(), UString(u"dayview"));
    ASSERT_FALSE(search_.empty());
    // The target is bound before anything else is asked of the form, so it is known by the time a
    // page is shown.
    EXPECT_EQ(search_.front(), "bind events");
    EXPECT_EQ(view.GetSplitWindow().GetTree().Describe(), "set 1 {7, set 3 {4, 5}}");
    EXPECT_EQ(view.GetCalendarUid(), UString(u"cal-1"));
    EXPECT_EQ(view.GetClassName(), UString(u"CombinedView"));
    EXPECT_TRUE(view.GetWindow().IsVisible());
}

TEST_F(CombinedViewTest, VisibilityGivesTheLayout) {
    struct Case {
        uint16_t visibility;
        const char* tree;
        bool calendar;
        bool heightMeasured;
        const char* bound;
        const char16_t* defaultChild;
    };
    // Bit 2, the event pane, decides the search target and the default child. With 0x10 alone
    // neither list is shown, and both fall back to tasks. Visibility 3 makes a calendar for the
    // column's width but leaves the height unmeasured, as pane 4 is not shown.
    const Case cases[] = {
        {7, "set 1 {7, set 3 {4, 5}}", true, true, "bind events", u"dayview"},
        {0x17, "2, set 1 {7, set 3 {4, 5}}", true, true, "bind events", u"dayview"},
        {3, "set 1 {7, set 3 {5}}", true, false, "bind events", u"dayview"},
        {2, "set 1 {7}", false, false, "bind events", u"dayview"},
        {0x10, "2, set 1 {}", false, false, "bind tasks", u"tasks"},
        {1, "set 1 {set 3 {5}}", true, false, "bind tasks", u"tasks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visibility);
        // Fresh options for each case, or the sizes measured for an earlier one would count as
        // known here.
        Stored() = TwComboViewOptions();
        Stored().Visibility = c.visibility;
        search_.clear();
        TwCombinedView& view = Open();
        EXPECT_EQ(view.GetSplitWindow().GetTree().Describe(), c.tree);
        EXPECT_EQ(view.GetCalendarControl() != nullptr, c.calendar);
        EXPECT_EQ(Stored().CalendarWidth != 0, c.calendar);
        EXPECT_EQ(Stored().CalendarHeight != 0, c.heightMeasured);
        ASSERT_FALSE(search_.empty());
        EXPECT_EQ(search_.front(), c.bound);
        EXPECT_EQ(frame_->GetDefaultChild()->GetName(), UString(c.defaultChild));
        // The old view must give up its child frames before the next case opens another one in the
        // same frame.
        view_.reset();
    }
}

TEST_F(CombinedViewTest, CommandsAnswerAndToggleThePanes) {
    TwCombinedView& view = Open();
    TwDispatchRequest request;
    // The view compares the whole URL, so a known command with a query behind it is not taken for
    // that command.
    request.URL = UString(u".rox:tw/tasks?x=1");
    EXPECT_EQ(view.QueryDispatch(request), nullptr) << "arguments match no command";
    for (const char16_t* url :
         {u".rox:tw/addressbook", u".rox:tw/tasks", u".rox:tw/events", u".rox:tw/calendar", u".rox:tw/showweeks",
          u".rox:tw/showevents", u".rox:Print", u".rox:PrinterSetup", u".rox:PrintDefault", u".rox:tw/editfilters:task",
          u".rox:tw/editviews:task", u".rox:tw/editfilters:event", u".rox:tw/editviews:event",
          u".rox:tw/itemsearchformular", u".rox:tw/delete_visible_tasks"}) {
        request.URL = UString(url);
        EXPECT_EQ(view.QueryDispatch(request), &view) << binding::Narrow(request.URL);
    }
    request.URL = UString(u".rox:tw/day");
    EXPECT_EQ(view.QueryDispatch(request), nullptr) << "the event view's own";
    EXPECT_FALSE(Value(u".rox:Print"));
    EXPECT_TRUE(Value(u".rox:tw/showweeks"));
    TwCommandState book;
    book.URL = u".rox:tw/addressbook";
    view.GetState(book);
    EXPECT_FALSE(book.Enabled) << "no beamer here to show the address book in";

    Listener listener;
    // A listener hears the current state as soon as it is added. That is the first "true" in the
    // list below, before any command has run.
    view.AddStatusListener(&listener, UString(u".rox:tw/tasks"));
    TwTaskBrowser* browser = view.GetTaskBrowser();
    // Each run flips bit 1 of the stored mask: 7 becomes 6, and 6 becomes 7 again.
    std::vector<uint16_t> seen{Stored().Visibility};
    for (int i = 0; i < 2; ++i) {
        view.Execute(UString(u".rox:tw/tasks"));
        seen.push_back(Stored().Visibility);
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{7, 6, 7}));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"true", "false", "true"}));
    EXPECT_EQ(view.GetTaskBrowser(), browser) << "the browser lives on while hidden";
    // The listener is a local and ends with this test, while the view lives until TearDown and
    // would tell it of its release.
    view.RemoveStatusListener(&listener, UString());
}

TEST_F(CombinedViewTest, HidingTheSearchClearsItFirst) {
    Stored().Visibility = 0x17;
    TwCombinedView& view = Open();
    // Drops the calls made while opening, so index 0 is the first call caused by the command.
    search_.clear();
    view.Execute(UString(u".rox:tw/itemsearchformular"));
    // The two reads that follow need at least two entries. Calls after them are left open.
    ASSERT_GE(search_.size(), 2u);
    EXPECT_EQ(search_[0], "clear");
    EXPECT_EQ(search_[1], "hide day");
    EXPECT_FALSE(view.GetSplitWindow().IsPresent(2));
    // 0x17 without the search bit 0x10 is 7, so the other panes keep their bits.
    EXPECT_EQ(Stored().Visibility, 7);
}

TEST_F(CombinedViewTest, TheSearchPageFillsItsPane) {
    Stored().Visibility = 0x17;
    TwCombinedView& view = Open();
    // The view knows the form by its base class. The cast reaches the fake's page, which the
    // maker's pane window allowed it to make.
    auto* form = dynamic_cast<FakeSearch*>(view.GetSearchComponent().GetForm());
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(form->page.IsEmpty());
    const gui::Size pane = view.GetSearchComponent().GetWindow().GetOutputSize();
    // Without this, a pane with no height would match an unsized page and prove nothing.
    EXPECT_GT(pane.height, 0);
    EXPECT_EQ(form->page.GetSize().width, pane.width);
    EXPECT_EQ(form->page.GetSize().height, pane.height);
}

TEST_F(CombinedViewTest, TheSearchKeepsItsTarget) {
    Stored().Visibility = 1;
    TwCombinedView& view = Open();
    // The mask goes from 1 to 3. The search was bound to tasks at the opening and stays so,
    // although a view opened with 3 would bind events. The log is not cleared, so the calls made
    // while opening are checked as well.
    view.Execute(UString(u".rox:tw/events"));
    EXPECT_EQ(Stored().Visibility, 3);
    for (const std::string& call : search_) EXPECT_NE(call, "bind events");
}

TEST_F(CombinedViewTest, TheSearchFollowsTheEventViewsMode) {
    TwCombinedView& view = Open();
    search_.clear();
    // The command goes to the event component and not to the view, so the view has to learn of the
    // change from its component before it can pass mode 2 on to the search.
    view.GetEventComponent().Execute(UString(u".rox:tw/month"));
    EXPECT_EQ(Stored().WhichEventView, 2);
    ASSERT_FALSE(search_.empty());
    EXPECT_EQ(search_.back(), "mode 2");
}

TEST_F(CombinedViewTest, FocusInAPaneActivatesItsFrame) {
    TwCombinedView& view = Open();
    // The focus goes to the browse box, a window deep inside the pane, so the view must find the
    // frame that a focused descendant belongs to.
    gui::test::MoveFocus(view.GetTaskBrowser()->GetBrowseBox().GetWindow());
    EXPECT_EQ(frame_->GetActiveChild(), &view.GetTaskFrame());
}

TEST_F(CombinedViewTest, EditorsGetTheViewAndItsState) {
    std::vector<std::string> calls;
    auto dialog = [&](const char* which) {
        // The name is captured by value because it is a parameter of the outer lambda and is gone
        // once that returns. The log and the fixture outlive the calls and are taken by reference.
        return [&, which](const gui::Window& parent, const UString& kind, TwRunningOptionsState* state,
                          const LocalDataViewRef& dataView, const UString& uid) {
            EXPECT_TRUE(parent == view_->GetWindow());
            EXPECT_EQ(state, frame_->GetRunningOptionsState());
            EXPECT_EQ(dataView.object, local_.get());
            EXPECT_EQ(uid, UString(u"cal-1"));
            calls.push_back(std::string(which) + " " + binding::Narrow(kind));
            return 1;
        };
    };
    TwHookRegistry::Get().SetFilterDialog(dialog("filter"));
    TwHookRegistry::Get().SetStyleDialog(dialog("style"));
    TwCombinedView& view = Open();
    for (const char16_t* url : {u".rox:tw/editfilters:event", u".rox:tw/editviews:event", u".rox:tw/editfilters:task",
                                u".rox:tw/editviews:task"}) {
        view.Execute(UString(url));
    }
    // One entry for each command, in the order of the loop, with the kind taken from the part of
    // the URL after the colon.
    EXPECT_EQ(calls, (std::vector<std::string>{"filter Event", "style Event", "filter Task", "style Task"}));
}

TEST_F(CombinedViewTest, ShowWeeksRecreatesTheCalendarWithItsState) {
    TwCombinedView& view = Open();
    TwCalendarControl* old = view.GetCalendarControl();
    EXPECT_EQ(view.GetEventComponent().GetCalendarControl(), old);
    // The current date is in March while the wheel moves the shown months on to April. A new
    // control that was placed by its current date would show the wrong month.
    old->SetCurrentDate(Date(2026, 3, 1));
    gui::test::SendWheel(old->GetWindow(), {20, 60}, -1);  // the months scroll on to April
    ASSERT_EQ(old->GetLayout().GetMonth(0), Date(2026, 4, 1));
    // 1 April 2026 is a Wednesday: the first shown date lies in March.
    const Date first = old->GetFirstShownDate();
    ASSERT_LT(first, Date(2026, 4, 1));
    old->SelectNone();
    // Three days with a gap between the 8th and the 20th, so a selection rebuilt as one range from
    // first to last would give 14 days and fail the count.
    for (uint32_t day : {20260407u, 20260408u, 20260420u}) old->SelectDate(Date(day), true);
    old->SetCursorDate(Date(2026, 6, 11));  // a cursor out of sight
    const bool numbered = old->GetLayout().weekNumbers;
    Stored().CalendarWidth = 0;  // untouched by a recreate
    view.Execute(UString(u".rox:tw/showweeks"));
    TwCalendarControl* made = view.GetCalendarControl();
    // The old control still exists at this point, so the new one cannot have been given the same
    // address.
    ASSERT_NE(made, old);
    EXPECT_EQ(made->GetStyle() & TwCalendarControl::kStyle, TwCalendarControl::kStyle);
    EXPECT_EQ(made->GetLayout().weekNumbers, !numbered);
    EXPECT_EQ(made->GetCursorDate(), Date(2026, 6, 11));
    EXPECT_EQ(made->GetFirstShownDate(), first);
    EXPECT_EQ(made->GetSelectedDateCount(), 3);
    EXPECT_TRUE(made->IsDateSelected(Date(2026, 4, 20)));
    EXPECT_EQ(view.GetEventComponent().GetCalendarControl(), made) << "the event component holds the new control";
    EXPECT_FALSE(Value(u".rox:tw/showweeks"));
    // Lets the queued work of the replacement finish, so none of its queries falls into the count
    // that follows.
    Drain();

    const size_t before = BusyDayQueries();
    view.Execute(UString(u".rox:tw/showevents"));
    EXPECT_EQ(view.GetCalendarControl(), made) << "only the marks are refreshed";
    // Exactly one query more: showing or hiding the marks asks for the busy days once and keeps
    // the control.
    EXPECT_EQ(BusyDayQueries(), before + 1);
}

TEST_F(CombinedViewTest, ACalendarReplacedInItsOwnHandlerIsFreedAfterIt) {
    TwCombinedView& view = Open();
    TwCalendarControl* old = view.GetCalendarControl();
    int handled = 0;
    // What the calendar's own menu does: the command runs inside its handler.
    old->SetSelectHandler([&] {
        view.Execute(UString(u".rox:tw/showweeks"));
        ++handled;
    });
    // A day other than the current one, so that the click changes the selection and the handler is
    // called. A layout with no cell size yet gives an empty rectangle, which stops the test before
    // it clicks at nothing.
    const gui::Rect cell = old->GetLayout().cell.width > 0
                               ? gui::GetMonthCalendarDateRect(old->GetLayout(), old->GetCurrentDate() + 3)
                               : gui::Rect();
    ASSERT_FALSE(cell.IsEmpty());
    gui::test::SendMouse(old->GetWindow(), gui::EventKind::kMouseButtonDown, {cell.left + 2, cell.top + 2},
                         gui::kMouseLeft);
    gui::test::SendMouse(old->GetWindow(), gui::EventKind::kMouseButtonUp, {cell.left + 2, cell.top + 2},
                         gui::kMouseLeft);
    EXPECT_EQ(handled, 1);
    EXPECT_NE(view.GetCalendarControl(), old);
    Drain();  // the old one goes now
    // After the queue has run, the pane holds one child window. Two would mean that the replaced
    // control had stayed.
    EXPECT_EQ(view.GetCalendarControl()->GetWindow().GetParent().GetChildCount(), 1);
    EXPECT_EQ(view.GetEventComponent().GetCalendarControl(), view.GetCalendarControl());
    // A month view sets the held control's dates as it starts: a freed one
    // held here would fail under ASan.
    RegisterMonthView();
    view.GetEventComponent().Execute(UString(u".rox:tw/month"));
    EXPECT_NE(view.GetEventComponent().GetMonthView(), nullptr);
    EXPECT_GT(view.GetCalendarControl()->GetSelectedDateCount(), 0);
    // The view goes before the month view is unregistered, as its event component still holds one.
    view_.reset();
    UnregisterMonthView();
}

TEST_F(CombinedViewTest, DaysPickedInTheCalendarBecomeTheDayViewsDates) {
    // Registered before the view opens, so that the event component can make a day view at its
    // start.
    RegisterDayView();
    TwCombinedView& view = Open();
    TwCalendarControl* calendar = view.GetCalendarControl();
    // Picked as a person does: a click on the 10th, Ctrl and a click on the
    // 11th and the 12th of the first month shown.
    const Date month = calendar->GetLayout().GetMonth(0);
    // The rectangle is asked for again on each click, as the layout may have changed since the
    // last one. The point is the middle of the cell: edges at 20 and 38 give 29. A failed
    // assertion in here leaves just the lambda, and the count of shown dates below then catches
    // the missing day.
    const auto click = [&](uint16_t day, uint16_t modifiers) {
        const gui::Rect cell = gui::GetMonthCalendarDateRect(calendar->GetLayout(), Date(month.GetYear(), month.GetMonth(), day));
        ASSERT_FALSE(cell.IsEmpty());
        gui::test::SendMouse(calendar->GetWindow(), gui::EventKind::kMouseButtonDown,
                             {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}, gui::kMouseLeft | modifiers);
        gui::test::SendMouse(calendar->GetWindow(), gui::EventKind::kMouseButtonUp,
                             {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}, gui::kMouseLeft | modifiers);
    };
    click(10, 0);
    click(11, gui::kModControl);
    click(12, gui::kModControl);
    // The dates are read back from the view, so the whole way from the click over the calendar's
    // selection to the event component is covered.
    std::vector<Date> shown = view.GetShownDates();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.front(), Date(month.GetYear(), month.GetMonth(), 10));
    EXPECT_EQ(shown.back(), Date(month.GetYear(), month.GetMonth(), 12));
    view_.reset();
    UnregisterDayView();
}

TEST_F(CombinedViewTest, DraggedSizesAreKeptAndLaidOutAgain) {
    TwCombinedView& view = Open();
    const int32_t width = view.GetSplitWindow().GetSize(3);
    // The bar beside the column, dragged so that the column is 240 wide.
    ASSERT_TRUE(const_cast<gui::SplitTreeWindow&>(view.GetSplitWindow()).DragBar(1, 0, width - 240));
    EXPECT_EQ(Stored().CalendarWidth, 240);
    // Lays out again from the stored options. A width kept just in the split window would be lost
    // here.
    view.OptionsChanged();
    EXPECT_EQ(view.GetSplitWindow().GetSize(3), 240);
    EXPECT_EQ(view.GetSplitWindow().GetArea(3).size.width, 240);
    // With the search hidden its height stays as stored.
    ASSERT_TRUE(const_cast<gui::SplitTreeWindow&>(view.GetSplitWindow()).DragBar(1, 0, 10));
    EXPECT_EQ(Stored().ItemSearchHeight, 150);
    // Turns the search on for the first time in this test, with the stored 150 as its height. A
    // drag that wrote a height for the absent pane would show up here.
    view.Execute(UString(u".rox:tw/itemsearchformular"));
    EXPECT_EQ(view.GetSplitWindow().GetArea(2).size.height, 150);
}

TEST_F(CombinedViewTest, AddressBookOpensInTheBeamer) {
    // The beamer comes before the view, so it is there when the view first looks for one.
    Beamer beamer(*frame_);
    BeamerOpener& opener = beamer.opener;
    TwCombinedView& view = Open();
    struct Case {
        const char* setting;
        bool opens;
    };
    // The setting is a file name and a table name with a semicolon between them. Refused are one
    // without a table, one whose file name leads out of its folder, and one with a space in the
    // table name.
    const Case cases[] = {{"people;contacts", true}, {"people", false}, {"../x;t", false}, {"people;a b", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        opener.opened.clear();
        (void)gui::test::TakeMessageBoxLog();
        gui::PathSettingsTable::Get().SetPath(gui::kPathAddressBookSource, c.setting);
        view.Execute(UString(u".rox:tw/addressbook"));
        // Stops the test if nothing was opened where something should be, as the first entry is
        // read below.
        ASSERT_EQ(opener.opened.size(), c.opens ? 1u : 0u);
        // One that cannot open says why.
        test_support::RunGuiFor(10);
        // The box is shown from the event loop and not inside Execute, so the loop has to run
        // before the log is taken.
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), c.opens ? 0u : 1u);
        if (!c.opens) {
            EXPECT_EQ(boxes[0].resId, TwCombinedView::kNoAddressBook);
            EXPECT_EQ(boxes[0].text.find("$(REASON)"), std::string::npos) << boxes[0].text;
        }
        if (!c.opens) continue;
        const std::string& url = opener.opened[0];
        // Searching backwards from position 0 can match just at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
        EXPECT_NE(url.find("people"), std::string::npos) << url;
        EXPECT_NE(url.find(folder_.Text()), std::string::npos) << url;
        EXPECT_EQ(url.substr(url.size() - std::string("db:Table;contacts").size()), "db:Table;contacts");
    }
    // The beamer is a local and goes before TearDown, so the view has to be destroyed here, while
    // the frame it may ask still has its child.
    view_.reset();
}

// A configuration without an address book gets an empty one on the first
// open, named in its client settings, so the next start opens it too.
TEST_F(CombinedViewTest, AFirstOpenMakesAnEmptyAddressBook) {
    Beamer beamer(*frame_);
    BeamerOpener& opener = beamer.opener;
    TwCombinedView& view = Open();
    const std::filesystem::path book = std::filesystem::path(folder_.Text()) / "addressbook" / "contacts.sqlite";
    // The first round starts without a setting and makes the file. The second leaves the setting
    // alone and must open the same file through what the first one stored.
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        (void)gui::test::TakeMessageBoxLog();
        if (open == 0) gui::PathSettingsTable::Get().SetPath(gui::kPathAddressBookSource, std::nullopt);
        view.Execute(UString(u".rox:tw/addressbook"));
        test_support::RunGuiFor(10);
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        // The opener is not cleared between the rounds, so the count goes from 1 to 2.
        ASSERT_EQ(opener.opened.size(), static_cast<size_t>(open + 1));
        EXPECT_NE(opener.opened.back().find(book.string()), std::string::npos) << opener.opened.back();
        EXPECT_TRUE(opener.opened.back().ends_with("db:Table;people")) << opener.opened.back();
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(book));
    // The table reads as an empty address book.
    TwAddressBook people;
    people.Load();
    EXPECT_EQ(people.GetEntries().Count(), 0);
    // Reads the settings back from where they were saved. Without it the next check would see just
    // the value that the first open left in memory.
    LoadClientPathSettings();
    EXPECT_EQ(gui::PathSettingsTable::Get().GetPath(gui::kPathAddressBookSource), "contacts;people");
    TwCommandState state;
    state.URL = u".rox:tw/addressbook";
    view.GetState(state);
    // With a beamer in the frame the command is enabled. In a frame without one it is disabled.
    EXPECT_TRUE(state.Enabled);
    view_.reset();
}

TEST_F(CombinedViewTest, ThePrintSourceFollowsTheView) {
    Stored().WhichEventView = 1;
    TwCombinedView& view = Open();
    EXPECT_TRUE(view.ShowsEventView());
    EXPECT_EQ(view.GetViewModeName(), UString(u"week"));
    std::vector<UString> uids;
    UString container;
    // No row is selected, yet the call succeeds and names the container, so an empty selection is
    // not a failure.
    EXPECT_TRUE(view.GetTaskSelection(uids, container));
    EXPECT_EQ(container, UString(u"Client.Rights.Tasks"));
    // Visibility 7 loses bit 2 and becomes 5. What is printed then follows the task list.
    view.Execute(UString(u".rox:tw/events"));
    EXPECT_FALSE(view.ShowsEventView());
}

TEST_F(CombinedViewTest, PrintDefaultLooksUpTheShownModesTemplate) {
    test_support::TempFolder share("twcombinedprint");
    ASSERT_TRUE(share.IsValid());
    // The templates are looked up below the share path, so it has to point at the temporary folder
    // before any print command runs.
    gui::PathSettingsTable::Get().SetPath(gui::kPathShare, share.Text());
    std::filesystem::create_directories(share / "wizard");
    // The standard names, so no creation runs: the first prints weeks, the
    // second tasks.
    for (const std::string_view name : kStandardPrintTemplates) {
        TwPrintTemplateInfo info;
        info.title = binding::Wide(name);
        // The mode is written as a list with a comma behind each entry. The first template takes
        // weeks, the second tasks, and the rest days, so each of the two prints below has one
        // match.
        const char16_t* modes = name == kStandardPrintTemplates[0]   ? u"week,"
                                : name == kStandardPrintTemplates[1] ? u"tasks,"
                                                                     : u"day,";
        info.info = {UString(u"event"), UString(modes), UString(u"list")};
        share.Write("wizard/" + std::string(name), info.Write());
    }
    std::vector<std::string> printed;
    TwHookRegistry::Get().SetTemplatePrinter(
        [&](const UString& url, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
            // The file name alone identifies the template. A URL that is no file URL is logged as
            // "?" and fails the comparison.
            const auto path = TwPrintTemplateInfo::PathOfFileUrl(url);
            printed.push_back(path ? std::filesystem::path(*path).filename().string() : "?");
        });
    Stored().WhichEventView = TwEventViewComponent::kWeek;
    TwCombinedView& view = Open();
    view.Execute(UString(u".rox:PrintDefault"));
    // The same command gives another template now: with the event pane hidden, the mode looked up
    // changes from week to tasks.
    view.Execute(UString(u".rox:tw/events"));  // Visibility 5: no event view
    view.Execute(UString(u".rox:PrintDefault"));
    EXPECT_EQ(printed, (std::vector<std::string>{std::string(kStandardPrintTemplates[0]),
                                                 std::string(kStandardPrintTemplates[1])}));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // The printer writes to a local vector, so it must not stay registered after this test.
    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
}

TEST_F(CombinedViewTest, PrintingTheSelectionTakesTheSelectedTask) {
    test_support::TempFolder share("twcombinedselection");
    ASSERT_TRUE(share.IsValid());
    gui::PathSettingsTable::Get().SetPath(gui::kPathShare, share.Text());
    std::filesystem::create_directories(share / "wizard");
    // A template of item details: choosing it prints the selection.
    for (const std::string_view name : kStandardPrintTemplates) {
        TwPrintTemplateInfo info;
        // One template is for item details, so its title picks it without doubt in the dialog
        // script below.
        const bool details = name == kStandardPrintTemplates[0];
        info.title = UString(details ? u"Event details" : u"Other");
        info.info = {UString(u"event"), UString(details ? u"detail-events," : u"day,"),
                     UString(details ? u"detail" : u"list")};
        share.Write("wizard/" + std::string(name), info.Write());
    }
    // An empty printer ends the print here. The test reads what was put into the context, not any
    // output.
    TwHookRegistry::Get().SetTemplatePrinter(
        [](const UString&, const UString&, int32_t, const std::vector<binding::NamedValue>&) {});
    TwCombinedView& view = Open();
    TwTaskBrowser& tasks = *view.GetTaskBrowser();
    // The size of the list stands for "not found". The loop does not stop at a match, so the index
    // of the last task query is kept, the one whose answer the browser waits for.
    size_t query = server_->queries.size();
    for (size_t i = 0; i < server_->queries.size(); ++i) {
        if (server_->queries[i].path == "Client.Rights.Tasks") query = i;
    }
    ASSERT_LT(query, server_->queries.size());
    server_->SendTo(query, item_browser_test::Records({item_browser_test::Record(u"t1", u"Call back", 1),
                                                       item_browser_test::Record(u"t2", u"Write", 1)}));
    // The rows must be in the list before one can be selected by its key.
    RunUntil([&] { return !tasks.IsLoading(); });
    // The second row is taken, so a selection that fell back to the first row would give t1 and
    // fail.
    tasks.SelectRowByKey(UString(u"t2"), false);

    TwPrintContextDescriptor& context = GetTwPrintContextDescriptor();
    // Both scripts are queued before the command, because Execute does not return until the
    // dialogs are closed. The first opens the options from the print dialog and then accepts it.
    // The second is used by the options dialog in between, where it chooses the details template.
    gui::test::ScriptDialog({"!Options", "!Ok"});
    gui::test::ScriptDialog({"!PrintTemplates=Event details", "!Ok"});
    view.Execute(UString(u".rox:Print"));
    // A script left over would mean that one of the two dialogs did not come up.
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
    EXPECT_EQ(context.PrintSelectedObjects, 1);
    ASSERT_EQ(context.TaskViewState.SelectedUids.Count(), 1u);
    // The list stores untyped pointers, so the entry is cast back to a string. The count is
    // asserted first, as reading an empty list would fail.
    EXPECT_EQ(*static_cast<const UString*>(context.TaskViewState.SelectedUids[0]), UString(u"t2"));
    EXPECT_EQ(context.TaskViewState.Container, UString(u"Client.Rights.Tasks"));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // The descriptor is shared by the whole program, so the selection is cleared for the tests
    // that follow.
    context = TwPrintContextDescriptor();
    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
    (void)gui::test::TakeDialogLog();
}

// The event list takes its layout from the event style options: its
// columns with their headers, and the calendar's events as rows.
TEST_F(CombinedViewTest, TheEventListOpensWithItsColumnsAndTheEvents) {
    TwCombinedView& view = Open();
    view.GetEventComponent().Execute(UString(u".rox:tw/eventbrowser"));
    TwEventBrowser* list = view.GetEventComponent().GetEventBrowser();
    ASSERT_NE(list, nullptr);
    const TwBrowserConfig& layout = frame_->GetRunningOptionsState()->GetRunningOptions().EventStyleOptions.EventBrowserConfig;
    // The addresses are compared: the list works on the options' own record, so a change to either
    // is seen by both.
    EXPECT_EQ(list->GetConfiguration(), &layout);
    ASSERT_GT(layout.Columns.Count(), 1u);
    const gui::BrowseBox& box = list->GetBrowseBox();
    EXPECT_GT(box.GetColumnCount(), 1u);
    ASSERT_NE(list->GetHeaderBar(), nullptr);
    server_->Send(item_browser_test::Records({item_browser_test::Record(u"e1", u"Dentist", 0x107),
                                              item_browser_test::Record(u"e2", u"Standup", 0x107)}));
    // The answer is taken in by the event loop, so the rows are counted after loading has ended.
    RunUntil([list] { return !list->IsLoading(); });
    ASSERT_NE(list->GetRowModel(), nullptr);
    EXPECT_EQ(list->GetRowModel()->GetRowCount(), 2u);
}

TEST_F(CombinedViewTest, ARefusedRightGivesAPlainTaskListAndOneMessage) {
    // Set before the view is opened, because the view asks for the access mode while it makes its
    // task list.
    server_->refuseAccessMode = true;
    TwCombinedView& view = Open();
    ASSERT_NE(view.GetTaskBrowser(), nullptr);
    // A refused right still gives a browser, but without the flag that lets new entries be typed
    // into it.
    EXPECT_EQ(view.GetTaskBrowser()->GetFlags() & TwListBrowser::kFlagNewEntries, 0);
    // Told once the view is made, not from inside its construction.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    test_support::RunGuiFor(10);
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
}

TEST_F(CombinedViewTest, DestructionLeavesTheFrameAsItWas) {
    const size_t depth = frame_->GetChain().GetCount();
    Listener listener;
    // Held in a local and not in view_, because the frame takes it over below and must be the one
    // that destroys it.
    auto made = std::make_unique<TwCombinedView>(*frame_, UString(u".component:tw/cmbview"));
    made->AddStatusListener(&listener, UString(u".rox:tw/events"));
    EXPECT_EQ(frame_->GetChain().GetCount(), depth + 1);
    frame_->SetComponent(std::move(made));
    // The listener is left registered on purpose of the check below: the view has to tell it of
    // the release while it is being destroyed.
    frame_->DestroyComponent();
    EXPECT_TRUE(frame_->GetChildren().empty());
    // The chain had grown by one with the view. Back at the old depth, no entry is left that
    // points to a destroyed view.
    EXPECT_EQ(frame_->GetChain().GetCount(), depth);
    ASSERT_FALSE(listener.heard.empty());
    EXPECT_EQ(listener.heard.back(), "released");
}

TEST_F(CombinedViewTest, TheCreatorMakesTheViewAndKeepsItsUrl) {
    std::unique_ptr<TwFrameComponent> made =
        CreateCombinedViewComponent(*frame_, UString(u".component:tw/cmbview?startdate=20260310"));
    auto* view = dynamic_cast<TwCombinedView*>(made.get());
    ASSERT_NE(view, nullptr);
    // The start date is the part behind "startdate=", while the URL is kept whole with its query.
    EXPECT_EQ(view->GetStartDate(), UString(u"20260310"));
    EXPECT_EQ(view->GetURL(), UString(u".component:tw/cmbview?startdate=20260310"));
}

}  // namespace
