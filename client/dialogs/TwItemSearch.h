// The item search of the combined view, behind its frame "itemsearch": it
// finds the frame it searches ("dayview" for events, "tasks" for tasks) and
// that frame's search options, shows the search page in the pane, stores
// the page into the options, switches them on and off by SearchOn and
// hands them to the frame, which applies them to its data views. The
// conditions reach the server only as the filter's query terms.
//
// A page is hidden at once and freed by a posted job: its own end button
// hides it, and the button's handler still runs then. The frame, the
// target frame, the options and the pane outlive the search. GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/dialogs/TwItemSearchPage.h"
#include "client/session/TwItemSearchForm.h"

class TwFrame;

class TwItemSearch final : public TwItemSearchForm {
public:
    using UString = binding::UString;

    static constexpr char16_t kEventTarget[] = u"dayview";
    static constexpr char16_t kTaskTarget[] = u"tasks";
    static constexpr char16_t kEventOptions[] = u"EventSearchOptions";
    static constexpr char16_t kTaskOptions[] = u"TaskSearchOptions";
    static constexpr char16_t kForwardCommand[] = u".rox:tw/eventsearch_forward";
    static constexpr char16_t kBackwardCommand[] = u".rox:tw/eventsearch_backward";
    static constexpr char16_t kFormCommand[] = u".rox:tw/itemsearchformular";
    // The event views' mode that shows the event list.
    static constexpr uint16_t kEventListMode = 5;
    // Shown when the search's target refused the conditions.
    static constexpr uint16_t kSearchFailed = 3979;

    // frame is the search's own frame; pane shows the page. Neither owned.
    TwItemSearch(TwFrame& frame, const gui::Window& pane);
    ~TwItemSearch() override;
    TwItemSearch(const TwItemSearch&) = delete;
    TwItemSearch& operator=(const TwItemSearch&) = delete;

    // The hook registry's maker.
    static std::unique_ptr<TwItemSearchForm> Make(TwFrame& frame, const gui::Window& pane);

    // targetName gives the page its categories and value texts.
    void BindTarget(const UString& targetName, bool events) override;
    // Shown, the page switches the search on with the conditions last
    // stored; calendarButtons offers the forward and backward search.
    void ShowSearchPage(bool show, bool calendarButtons) override;
    void ClearSearch() override;
    // The conditions reach the newly shown view; SearchOn stays.
    void OnTargetViewChanged(uint16_t mode) override;

    // Stores the page into the options, sets SearchOn to on unless keep,
    // and hands the options to the target.
    void ApplySearch(bool on, bool keep);
    int StartSearch();
    int SearchForward();
    int SearchBackward();
    int EndSearch();
    // Asks the parent frame to take the form away.
    void CloseSearchForm();
    // Executes url with the root's window-wide dispatcher of it, if any.
    void DispatchToRoot(const UString& url);
    bool IsSearchActive() const;

    TwItemSearchPage* GetPage() const { return page_.get(); }
    TwFilterOptions* GetSearchOptions() const { return options_; }
    TwFrame* GetTargetFrame() const { return target_; }
    const UString& GetTargetName() const { return targetName_; }
    bool IsEventSearch() const { return eventSearch_; }
    bool HasCalendarButtons() const { return calendarButtons_; }

private:
    void HidePage();
    void FreeHiddenPages();
    // Runs a button's work; what the target raises is shown, not thrown
    // into the GUI's click.
    int Guarded(int (TwItemSearch::*work)());

    TwFrame& frame_;
    gui::Window pane_;
    UString targetName_;
    bool eventSearch_ = true;
    bool calendarButtons_ = false;
    TwFilterOptions* options_ = nullptr;  // the target's; not owned
    TwFrame* target_ = nullptr;           // not owned
    std::unique_ptr<TwItemSearchPage> page_;
    std::vector<std::unique_ptr<TwItemSearchPage>> hidden_;  // freed by freeEvent_
    uint32_t freeEvent_ = 0;
};
