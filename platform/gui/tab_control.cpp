/*
 * Shows one of several windows at a time below a row of tabs. TabWidget holds the tab bar, a frame
 * under it and a host widget inside the frame; each tab carries its page id as tab data, and a map
 * leads from the id to the child of the host to show. Changes of the current tab arrive in the
 * handler of currentChanged, where the quiet flag tells a change by the program from one by the
 * user: only the latter asks deactivate and runs activate. Code here that changes tabs for the
 * program must therefore set quiet around the call.
 */
#include "platform/gui/tab_control.h"

#include <QFrame>
#include <QPointer>
#include <QResizeEvent>
#include <QTabBar>

#include <algorithm>
#include <map>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// The tab bar, the framed page area and the host of the pages inside its
// frame, laid out from the control's size at every call, so that measuring
// a control that was never shown gives the same as one on the screen.
class TabWidget : public QWidget {
public:
    explicit TabWidget(QWidget* parent) : QWidget(parent) {
        bar = new QTabBar(this);
        bar->setDrawBase(false);
        frame = new QFrame(this);
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        host = new QWidget(frame);
        // Qt has already switched when this runs. For a user's move from tab 0 to tab 2 it goes
        // back to 0, asks, and on true switches to 2 again; on false 0 simply stays. Both inner
        // switches signal too and re-enter this handler, where quiet limits them to updating shown
        // and the visible page.
        connect(bar, &QTabBar::currentChanged, this, [this](int index) {
            if (!quiet && deactivate && shown >= 0 && shown < bar->count() && shown != index) {
                // The page being left is current again while it is asked.
                quiet = true;
                bar->setCurrentIndex(shown);
                quiet = false;
                // Called through a copy, so the handler may set another one while it runs. After a
                // true answer the members are used again, so it must leave the control alive.
                const std::function<bool()> ask = deactivate;
                if (!ask()) return;
                quiet = true;
                bar->setCurrentIndex(index);
                quiet = false;
            }
            shown = bar->currentIndex();
            ShowCurrent();
            if (!quiet && activate) {
                // Also a copy, and the last thing done, so nothing of the widget is touched after
                // it.
                const std::function<void()> handler = activate;
                handler();
            }
        });
    }

    // Without tabs the bar has nothing to measure, so a height from the font stands in. The first
    // tab inserted can thus change the page area.
    int BarHeight() const {
        return bar->count() > 0 ? bar->sizeHint().height() : fontMetrics().height() + 10;
    }
    // In the host's own coordinates, hence at 0, 0; Layout shifts it by the frame width. A control
    // of 200 by 150 with a bar of 30 and a frame of 2 gives 196 by 116.
    QRect HostRect() const {
        const int top = BarHeight();
        const int f = frame->frameWidth();
        return QRect(0, 0, std::max(0, width() - 2 * f), std::max(0, height() - top - 2 * f));
    }
    void Layout() {
        const int top = BarHeight();
        bar->setGeometry(0, 0, width(), top);
        frame->setGeometry(0, top, width(), std::max(0, height() - top));
        const int f = frame->frameWidth();
        host->setGeometry(HostRect().translated(f, f));
    }
    int IndexOf(uint16_t id) const {
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabData(i).toUInt() == id) return i;
        }
        return -1;
    }
    uint16_t CurrentId() const {
        const int i = bar->currentIndex();
        // 0 can mean "no tab" because InsertPage refuses it as an id.
        return i < 0 ? 0 : static_cast<uint16_t>(bar->tabData(i).toUInt());
    }
    // With no current tab the id is 0, which no page has, so all pages are hidden. Layout sizes
    // the host only; a page keeps its own geometry.
    void ShowCurrent() {
        const uint16_t current = CurrentId();
        Layout();
        for (auto& [id, page] : pages) {
            if (page != nullptr && id != current) page->hide();
        }
        if (const auto it = pages.find(current); it != pages.end() && it->second != nullptr) it->second->show();
    }

    QTabBar* bar;
    QFrame* frame;
    QWidget* host;
    // An entry turns null when its window is destroyed, so each use checks for that.
    std::map<uint16_t, QPointer<QWidget>> pages;
    std::function<void()> activate;
    bool quiet = false;  // a change by the program
    std::function<bool()> deactivate;
    int shown = -1;  // the index last made current

protected:
    void resizeEvent(QResizeEvent* event) override {
        Layout();
        QWidget::resizeEvent(event);
    }
};

// The kind check must precede the cast, which verifies nothing itself.
TabWidget* TabsOf(const Window& window) {
    return window.GetKind() == WindowKind::kTabControl ? static_cast<TabWidget*>(WidgetOf(window)) : nullptr;
}

}  // namespace

QWidget* MakeTabWidget(QWidget* parent) {
    return new TabWidget(parent);
}

// Answers the widget that new children of parent belong in. A host set in the window's slot comes
// first, then a tab control's page host, else parent itself.
QWidget* ChildHost(QWidget* parent) {
    const Window window = WindowOf(parent);
    if (const WindowSlot* slot = window.GetSlot(); slot != nullptr && slot->host != nullptr) return slot->host.data();
    TabWidget* tabs = TabsOf(window);
    return tabs != nullptr ? tabs->host : parent;
}

TabControl TabControl::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kTabControl, parent, style));
}

TabControl TabControl::From(const Window& window) {
    return TabsOf(window) != nullptr ? TabControl(window) : TabControl();
}

bool TabControl::InsertPage(uint16_t id, std::string_view text, uint16_t pos) {
    TabWidget* tabs = TabsOf(*this);
    if (tabs == nullptr || id == 0 || tabs->IndexOf(id) >= 0 || tabs->bar->count() >= kListMaxEntries) return false;
    // The first tab inserted becomes current at once and signals it; quiet keeps the handlers from
    // running for that.
    tabs->quiet = true;
    // A pos past the last tab appends, kListNone included.
    const int at = tabs->bar->insertTab(std::min<int>(pos, tabs->bar->count()), ToQtLabel(text));
    tabs->bar->setTabData(at, id);
    tabs->quiet = false;
    // Needed because the first tab replaces the font height with the bar's real one.
    tabs->Layout();
    return true;
}

void TabControl::RemovePage(uint16_t id) {
    TabWidget* tabs = TabsOf(*this);
    if (tabs == nullptr) return;
    const int at = tabs->IndexOf(id);
    if (at < 0) return;
    tabs->quiet = true;
    tabs->bar->removeTab(at);
    tabs->quiet = false;
    // Erased only after removeTab: removing the current tab signals the change, and ShowCurrent,
    // run from there, can hide the page only while the map still has it.
    tabs->pages.erase(id);
    tabs->ShowCurrent();
}

uint16_t TabControl::GetPageCount() const {
    const TabWidget* tabs = TabsOf(*this);
    return tabs != nullptr ? static_cast<uint16_t>(tabs->bar->count()) : 0;
}

uint16_t TabControl::GetPageId(uint16_t pos) const {
    const TabWidget* tabs = TabsOf(*this);
    return tabs != nullptr && pos < tabs->bar->count() ? static_cast<uint16_t>(tabs->bar->tabData(pos).toUInt()) : 0;
}

std::string TabControl::GetPageText(uint16_t id) const {
    const TabWidget* tabs = TabsOf(*this);
    const int at = tabs != nullptr ? tabs->IndexOf(id) : -1;
    return at < 0 ? std::string() : FromQtLabel(tabs->bar->tabText(at));
}

uint16_t TabControl::GetCurPageId() const {
    const TabWidget* tabs = TabsOf(*this);
    return tabs != nullptr ? tabs->CurrentId() : 0;
}

// The signal still swaps the visible page; quiet only keeps both handlers out. An unknown id
// changes nothing.
void TabControl::SetCurPageId(uint16_t id) {
    TabWidget* tabs = TabsOf(*this);
    const int at = tabs != nullptr ? tabs->IndexOf(id) : -1;
    if (at < 0) return;
    tabs->quiet = true;
    tabs->bar->setCurrentIndex(at);
    tabs->quiet = false;
}

void TabControl::SetTabPage(uint16_t id, const Window& page) {
    TabWidget* tabs = TabsOf(*this);
    if (tabs == nullptr || tabs->IndexOf(id) < 0) return;
    QWidget* w = WidgetOf(page);
    // A window with another parent is stored as null, just like an empty one.
    if (w != nullptr && w->parentWidget() != tabs->host) w = nullptr;  // only its own pages
    tabs->pages[id] = w;
    tabs->ShowCurrent();
}

Window TabControl::GetTabPage(uint16_t id) const {
    const TabWidget* tabs = TabsOf(*this);
    if (tabs == nullptr) return Window();
    const auto it = tabs->pages.find(id);
    return it == tabs->pages.end() ? Window() : WindowOf(it->second.data());
}

Size TabControl::GetPageSize() const {
    const TabWidget* tabs = TabsOf(*this);
    if (tabs == nullptr) return Size{};
    const QRect r = tabs->HostRect();
    return Size{r.width(), r.height()};
}

void TabControl::SetActivateHandler(std::function<void()> handler) {
    if (TabWidget* tabs = TabsOf(*this)) tabs->activate = std::move(handler);
}

// Leaves quiet off, unlike SetCurPageId, so the deactivation handler is asked. True says that the
// id is known and the control enabled; the handler may still have kept the old page.
bool TabControl::ActivatePage(uint16_t id) {
    TabWidget* tabs = TabsOf(*this);
    const int at = tabs != nullptr ? tabs->IndexOf(id) : -1;
    if (at < 0 || !tabs->isEnabled()) return false;
    tabs->bar->setCurrentIndex(at);
    return true;
}

std::function<void()> TabControl::GetActivateHandler() const {
    const TabWidget* tabs = TabsOf(*this);
    return tabs != nullptr ? tabs->activate : std::function<void()>();
}

void TabControl::SetDeactivateHandler(std::function<bool()> handler) {
    if (TabWidget* tabs = TabsOf(*this)) tabs->deactivate = std::move(handler);
}

}  // namespace gui
