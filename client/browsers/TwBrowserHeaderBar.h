// What a list browser adds to its browse box's header bar: a click on a
// title sorts by its column once the double-click time has passed without
// a second click (so a double click, which fits the column's width to its
// texts, does not sort), and a context-menu request on the bar names the
// column under the mouse; drags and drops on the bar go to the data window.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/binding/ustring.h"

#include "platform/gui/timer.h"

class TwListBrowser;
class TwNewEntryBrowser;
namespace gui {
class DropEvent;
class HeaderBar;
}

class TwBrowserHeaderBar {
public:
    // Takes over bar's click, double-click and context-menu handlers; both
    // owner and bar must outlive this. An owner with flag 0x0002 gets its
    // new-entry row in a band below the titles.
    TwBrowserHeaderBar(TwListBrowser& owner, gui::HeaderBar& bar);
    ~TwBrowserHeaderBar();
    TwBrowserHeaderBar(const TwBrowserHeaderBar&) = delete;
    TwBrowserHeaderBar& operator=(const TwBrowserHeaderBar&) = delete;

    gui::HeaderBar& GetBar() const { return bar_; }
    // The id of the column whose title was clicked last (0: none yet).
    uint16_t GetClickedColumn() const { return clicked_; }

    void Click(uint16_t columnId);
    void DoubleClick(uint16_t columnId);

    // Null without flag 0x0002.
    TwNewEntryBrowser* GetNewEntryBrowser() const { return newEntry_.get(); }
    // The placeholder of the new-entry row, when there is one.
    void SetNewEntryText(const binding::UString& text);
    // The new-entry row takes the band and the owner's column widths.
    void PlaceNewEntry();
    // The new-entry row takes the owner's configuration and row class again.
    void ReinitialiseNewEntry();

private:
    // The drag's position moved into the data window's pixels, handed to
    // the data window's drop operation; its answer.
    bool ForwardDrop(gui::DropEvent& event, bool execute);

    TwListBrowser& owner_;
    gui::HeaderBar& bar_;
    gui::Timer sortTimer_;
    bool timerMade_ = false;
    uint16_t clicked_ = 0;
    std::unique_ptr<TwNewEntryBrowser> newEntry_;
};
