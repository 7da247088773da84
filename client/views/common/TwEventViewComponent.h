// The place of the combined view that shows the events of one calendar in
// one of six view modes: it owns the one view shown (a day view, a month
// view or the event browser), switches between them, keeps the mode, the
// selection and the calendar uid across switches, answers the mode and
// navigation commands, and follows the small month calendar.
//
// The day and month views come from the makers in TwHookRegistry (their
// layers install them); the event browser is made here. A view replaced
// from inside one of its own handlers (a wheel step, a menu or key command)
// is taken out at once but freed only after that handler returned. GUI
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/browsers/TwEventViewInterface.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/TwDispatchProvider.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwEventBrowserConfig.h"
#include "platform/gui/window.h"
#include "platform/tools/date_time.h"
#include "core/values/ItemPropertyNames.h"

class CDateList;
class TwCalendarControl;
class TwCalendarView;
class TwEventBrowser;

class TwEventViewComponent final : public TwChildFrame, public TwEventViewOwner {
public:
    static constexpr uint8_t kDay = 0;
    static constexpr uint8_t kWeek = 1;
    static constexpr uint8_t kMonth = 2;
    static constexpr uint8_t kMultiDay = 3;
    static constexpr uint8_t kMultiWeek = 4;
    static constexpr uint8_t kEventBrowser = 5;
    static constexpr uint8_t kModeCount = 6;
    static constexpr const char16_t* kModeNames[kModeCount] = {u"day",      u"week",      u"month",
                                                               u"multiday", u"multiweek", u"eventbrowser"};
    static constexpr const char16_t* kCommandPrefix = u".rox:tw/";
    static constexpr const char16_t* kGotoToday = u".rox:tw/goto_today";
    static constexpr const char16_t* kGotoDate = u".rox:tw/goto_date";
    static constexpr const char16_t* kDeleteEvents = u".rox:tw/delete_visible_events";
    static constexpr const char16_t* kDeleteTasks = u".rox:tw/delete_visible_tasks";
    static constexpr const char16_t* kBrowserContainer = item_names::kEventsContainer;
    static constexpr const char16_t* kBrowserConfigName = u"EventBrowserConfig";
    static constexpr const char16_t* kHelpName = u"Window/Cmbview/Events";
    // More dates than a month view keeps from the small calendar.
    static constexpr uint16_t kMonthViewMaxDates = 180;
    // More dates than a day view takes before the month view is chosen.
    static constexpr uint16_t kDayViewMaxDates = 31;
    // Month steps a scroll of the small calendar searches before it gives up.
    static constexpr int32_t kMaxMonthSteps = 12;

    // Called after every change of mode with the mode store (may be null).
    using ModeChangeCallback = std::function<void(uint16_t* modeStore)>;

    // hosting is the window the shown view fills; not owned.
    TwEventViewComponent(TwFrame& parent, const gui::Window& hosting, const UString& name, LocalDataViewRef dataView);
    ~TwEventViewComponent() override;

    void Setup(const UString& calendarUid, uint16_t* modeStore);
    // modeStore (not owned) is the persistent mode; a stored mode that
    // names no view counts as the day.
    void SetViewModeStore(uint16_t* modeStore);
    void SetModeChangeCallback(ModeChangeCallback callback) { modeChanged_ = std::move(callback); }
    uint8_t GetViewMode() const { return viewMode_; }
    void GetViewModeName(UString& out) const;
    const UString& GetCalendarUid() const { return calendarUid_; }

    // ---- what the views call ----
    std::vector<UString>& GetSelection() override { return selection_; }
    void SetViewModeValue(uint16_t mode) override;
    void ModeChanged() override;
    // Only a wheel event with the gesture flag steps: a negative delta to the
    // next mode, a positive one to the previous; no wrap.
    void StepViewMode(const gui::Event& event) override;

    // ---- views ----
    // A new view when the mode needs another class; else the shown view
    // lays itself out anew.
    void SetViewMode(uint16_t mode, bool update);
    // The day view with date alone, in the day mode.
    void ShowDate(tools::Date date);
    bool NeedsNewView(uint16_t mode) const;
    // Replaces the shown view by one for the current mode over dates.
    void BuildView(const CDateList& dates, bool update);
    TwEventViewInterface* GetShownView() const;
    TwCalendarView* GetDayView() const { return dayView_.get(); }
    TwCalendarView* GetMonthView() const { return monthView_.get(); }
    TwEventBrowser* GetEventBrowser() const { return eventBrowser_.get(); }
    void GetShownDates(CDateList& dates);
    // The shown view's focus date; today without a view.
    void GetFocusDate(tools::Date& out);
    void GetSelectedItems(std::vector<UString>& uids, UString& path);
    // The dates the day or month view lays out; nothing for the browser.
    void AppendShownDates(std::vector<tools::Date>& out);
    void GotoDate(tools::Date date);
    void ReloadEventBrowser();

    // ---- the small calendar ----
    // After calendar scrolled away from previousFirst (its first shown date
    // before): moves its selection by the months scrolled, when the
    // selection no longer shows and a place for it is found within
    // kMaxMonthSteps months.
    void FollowCalendarScroll(TwCalendarControl& calendar, tools::Date previousFirst);
    // The shown view follows the calendar's selected dates; with
    // chooseLayout a few days in the month view choose the day view, many
    // in the day view the month view.
    void ShowCalendarSelection(bool chooseLayout, TwCalendarControl& calendar);
    // The small calendar the views keep up with their dates; not owned,
    // null for none.
    void SetCalendarControl(TwCalendarControl* calendar) { calendarControl_ = calendar; }
    TwCalendarControl* GetCalendarControl() override { return calendarControl_; }

    // ---- commands ----
    void Execute(const UString& url) override;
    void GetState(TwCommandState& state) override;
    TwCommandDispatcher* QueryComponentDispatch(const TwDispatchRequest& request);

    gui::Window GetHostingWindow() const { return hosting_; }

private:
    class Provider final : public TwDispatchProvider {
    public:
        explicit Provider(TwEventViewComponent& owner) : owner_(owner) {}
        void SetActive(bool, bool) override {}
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
            return owner_.QueryComponentDispatch(request);
        }

    private:
        TwEventViewComponent& owner_;
    };

    // Views taken out but not yet freed.
    struct Retired {
        std::unique_ptr<TwCalendarView> view;
        std::unique_ptr<TwEventBrowser> browser;
    };

    // The shown view leaves: its selection is kept, its window hidden, and
    // it is freed once the current handler returned.
    void DestroyViews();
    void FreeRetired();
    gui::Window GetViewWindow() const;
    // The new view's window fills the hosting window.
    void PlaceView(bool hadFocus, bool withHelp);
    void MakeView(const CDateList& dates, bool update);
    void InvalidateModeCommands();
    int8_t ModeOfCommand(const UString& base) const;

    gui::Window hosting_;
    ModeChangeCallback modeChanged_;
    UString calendarUid_;
    std::unique_ptr<TwCalendarView> dayView_;
    std::unique_ptr<TwCalendarView> monthView_;
    std::unique_ptr<TwEventBrowser> eventBrowser_;
    uint16_t* modeStore_ = nullptr;
    uint8_t viewMode_ = kDay;
    std::vector<UString> selection_;
    TwEventBrowserConfig ownBrowserConfig_;  // the default layout, when the frames hold none
    std::vector<Retired> retired_;
    uint32_t freeEvent_ = 0;
    Provider provider_{*this};
    TwCalendarControl* calendarControl_ = nullptr;  // not owned
};
