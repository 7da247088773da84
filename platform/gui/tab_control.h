// A tab control: a row of tabs above a page area. Each tab has a page id
// (1 and up) and a text; the program gives each id the window shown while
// its tab is current. Windows made on a tab control live in its page area,
// with (0, 0) at the area's top left.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/geometry.h"
#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

namespace gui {

class TabControl : public Window {
public:
    TabControl() = default;
    static TabControl Create(const Window& parent, uint32_t style);
    // A handle on window when it is a tab control; empty otherwise.
    static TabControl From(const Window& window);

    // False when id is 0 or already taken. pos kListNone appends.
    [[nodiscard]] bool InsertPage(uint16_t id, std::string_view text, uint16_t pos = kListNone);
    void RemovePage(uint16_t id);
    uint16_t GetPageCount() const;
    // The id of the tab at pos; 0 when there is none.
    uint16_t GetPageId(uint16_t pos) const;
    std::string GetPageText(uint16_t id) const;

    // 0 when there is no tab.
    uint16_t GetCurPageId() const;
    // Makes id current; the activation handler does not run.
    void SetCurPageId(uint16_t id);

    // The window shown while id is current (made on this tab control).
    void SetTabPage(uint16_t id, const Window& page);
    Window GetTabPage(uint16_t id) const;
    // The size of the page area for the control's present size.
    Size GetPageSize() const;

    // Runs when the user made another tab current, after it shows.
    void SetActivateHandler(std::function<void()> handler);
    // Makes id current as the user would (the handler runs when the tab
    // changes); false for an unknown id or a disabled control.
    [[nodiscard]] bool ActivatePage(uint16_t id);

    // The activation handler in place (to chain to it).
    std::function<void()> GetActivateHandler() const;
    // Asked, with the page being left still current, before another tab
    // becomes current by the user or ActivatePage; false keeps the page.
    // Program changes (SetCurPageId) do not ask.
    void SetDeactivateHandler(std::function<bool()> handler);

private:
    explicit TabControl(const Window& window) : Window(window) {}
};

}  // namespace gui
