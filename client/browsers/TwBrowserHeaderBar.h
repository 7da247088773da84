// What a list browser adds to its browse box's header bar: a click on a
// title sorts by its column once the double-click time has passed without
// a second click (so a double click, which fits the column's width to its
// texts, does not sort), and a context-menu request on the bar names the
// column under the mouse. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/gui/timer.h"

class TwListBrowser;
namespace gui {
class HeaderBar;
}

class TwBrowserHeaderBar {
public:
    // Takes over bar's click, double-click and context-menu handlers; both
    // owner and bar must outlive this.
    TwBrowserHeaderBar(TwListBrowser& owner, gui::HeaderBar& bar);
    ~TwBrowserHeaderBar();
    TwBrowserHeaderBar(const TwBrowserHeaderBar&) = delete;
    TwBrowserHeaderBar& operator=(const TwBrowserHeaderBar&) = delete;

    gui::HeaderBar& GetBar() const { return bar_; }
    // The id of the column whose title was clicked last (0: none yet).
    uint16_t GetClickedColumn() const { return clicked_; }

    void Click(uint16_t columnId);
    void DoubleClick(uint16_t columnId);

private:
    TwListBrowser& owner_;
    gui::HeaderBar& bar_;
    gui::Timer sortTimer_;
    bool timerMade_ = false;
    uint16_t clicked_ = 0;
};
