// The form of the item search below the combined view's panes: a page of
// the filter's simple and advanced conditions with a start, an end and a
// clear button. Its owner sets what start and end do; a link not set is
// not called. The page holds the windows of its form and the filter page
// handlers, which go with it.
#pragma once

#include <functional>
#include <memory>

#include "client/dialogs/TwFilterPages.h"
#include "client/dialogs/TwFilterPropertyTable.h"
#include "client/forms/TwFormTabPage.h"
#include "client/session/LocalDataView.h"

struct TwFilterOptions;

class TwItemSearchPage : public TwFormTabPage, public TwFilterPages {
public:
    using Link = std::function<int()>;

    static constexpr char16_t kStartButton[] = u"!StartItemSearch";
    static constexpr char16_t kEndButton[] = u"!EndItemSearchAndCloseSearchFormular";
    static constexpr char16_t kClearButton[] = u"!ClearItemSearch";
    static constexpr char16_t kStartButtons[] = u"!SearchStartButtons";
    static constexpr char16_t kCalendarButtons[] = u"!DayViewPage_StartSearch";
    static constexpr char16_t kListButtons[] = u"!BrowserPage_StartSearch";

    ~TwItemSearchPage() override;

    // Binds the buttons and the filter pages, then shows the page.
    void Activate();
    virtual void BindButtons();
    // Shows the conditions of a new, empty filter.
    virtual void Clear() = 0;
    // Shows the conditions of options; without options, Clear.
    void LoadOptions(const TwFilterOptions* options);
    // The calendar's buttons (true) or the list's (false) where the page
    // has both.
    void ShowStartButtons(bool calendar);

    void SetEndLink(Link link) { endLink_ = std::move(link); }
    void SetStartLink(Link link) { startLink_ = std::move(link); }

protected:
    // calendarUid gives the categories and value texts the page offers.
    TwItemSearchPage(const gui::Window& parent, uint16_t form, bool events, const LocalDataViewRef& dataView,
                     const binding::UString& calendarUid);

    // The window of the named control of the form, made when needed.
    gui::Window FindWindow(const char16_t* name);
    // Sets or clears a button's handler, where the form has the button.
    static void SetClick(gui::Window& button, std::function<void()> handler);
    static void Call(const Link& link) {
        if (link) (void)link();
    }

    std::unique_ptr<TwFilterPropertyTable> propertyTable_;

private:
    gui::Window startButton_;
    gui::Window endButton_;
    gui::Window clearButton_;
    Link endLink_;
    Link startLink_;
};
