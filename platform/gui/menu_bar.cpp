// The menu bar of a top window: a strip at the top that draws the labels of
// its menu's own items as they are now, and an inner area below it that
// holds the window's children. Both are children of the top window's widget
// and are placed whenever it is resized, before the window's handler hears
// of the resize.
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <memory>
#include <vector>

#include "platform/gui/menu.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_bridge.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

constexpr int kPadX = 8;  // beside each label
constexpr int kPadY = 4;  // above and below the labels

class MenuBarWidget : public QWidget {
public:
    MenuBarWidget(QWidget* top, QWidget* client) : QWidget(top), top_(top), client_(client) {
        setObjectName(QStringLiteral("twMenuBar"));
        setAutoFillBackground(true);
        top->installEventFilter(this);  // after the bridge's, so it runs first
    }
    // Goes with its window: only the watch is let go, nothing is placed.
    ~MenuBarWidget() override {
        if (watch_ != nullptr) watch_->changed = nullptr;
    }

    Menu* GetMenu() const { return watch_ != nullptr ? watch_->menu : nullptr; }

    void Attach(Menu* menu) {
        if (watch_ != nullptr) watch_->changed = nullptr;
        watch_ = menu != nullptr ? menu->GetWatch() : nullptr;
        if (watch_ != nullptr) {
            QPointer<MenuBarWidget> self(this);
            watch_->changed = [self] {
                if (self != nullptr) self->Arrange();
            };
        }
        Arrange();
    }

    // Places the bar and the inner area; a bar whose menu went is dropped.
    void Arrange() {
        if (watch_ != nullptr && watch_->menu == nullptr) watch_.reset();
        const int barHeight = GetMenu() != nullptr ? fontMetrics().height() + 2 * kPadY : 0;
        setVisible(barHeight > 0);
        setGeometry(0, 0, top_->width(), barHeight);
        if (client_ != nullptr) client_->setGeometry(0, barHeight, top_->width(), std::max(0, top_->height() - barHeight));
        update();
    }

    // Presses the item at pos; false when there is no enabled item there.
    bool Press(uint16_t pos) {
        Menu* menu = GetMenu();
        if (menu == nullptr || pos >= menu->GetItemCount()) return false;
        const uint16_t id = menu->GetItemId(pos);
        if (menu->GetPopupMenuAt(pos) != nullptr) {
            if (id != 0 && !menu->IsItemEnabled(id)) return false;
            const QRect r = ItemRects()[pos];
            (void)menu->ExecuteSubmenu(pos, WindowOf(top_), Point{r.left(), height()});
            return true;
        }
        return id != 0 && menu->SelectItem(id);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == top_ && event->type() == QEvent::Resize) Arrange();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().mid().color());
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
        const Menu* menu = GetMenu();
        if (menu == nullptr) return;
        const std::vector<QRect> rects = ItemRects();
        for (uint16_t pos = 0; pos < rects.size(); ++pos) {
            const uint16_t id = menu->GetItemId(pos);
            if (id == 0 && menu->GetPopupMenuAt(pos) == nullptr) continue;  // a separator
            const bool enabled = id == 0 || menu->IsItemEnabled(id);
            painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
            painter.drawText(rects[pos], Qt::AlignCenter | Qt::TextShowMnemonic, ToQtLabel(menu->GetItemText(id)));
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        const std::vector<QRect> rects = ItemRects();
        for (uint16_t pos = 0; pos < rects.size(); ++pos) {
            if (rects[pos].contains(event->position().toPoint())) {
                (void)Press(pos);  // may end the window: nothing here is touched after
                return;
            }
        }
    }

private:
    // One rectangle per item, separators as a gap.
    std::vector<QRect> ItemRects() const {
        std::vector<QRect> rects;
        const Menu* menu = GetMenu();
        if (menu == nullptr) return rects;
        const QFontMetrics metrics = fontMetrics();
        int x = kPadX / 2;
        for (uint16_t pos = 0; pos < menu->GetItemCount(); ++pos) {
            const uint16_t id = menu->GetItemId(pos);
            const int textWidth = metrics.size(Qt::TextShowMnemonic, ToQtLabel(menu->GetItemText(id))).width();
            const int w = (id == 0 && menu->GetPopupMenuAt(pos) == nullptr) ? kPadX : textWidth + 2 * kPadX;
            rects.emplace_back(x, 0, w, height() - 1);
            x += w;
        }
        return rects;
    }

    QWidget* top_;                // the parent
    QPointer<QWidget> client_;    // a sibling
    std::shared_ptr<Menu::Watch> watch_;
};

MenuBarWidget* BarOf(const Window& window) {
    QWidget* w = WidgetOf(window);
    if (w == nullptr) return nullptr;
    for (QObject* child : w->children()) {
        if (auto* bar = dynamic_cast<MenuBarWidget*>(child)) return bar;  // no meta-object: qobject_cast would not tell
    }
    return nullptr;
}

}  // namespace

void Window::SetMenuBar(Menu* bar) {
    QWidget* top = WidgetOf(*this);
    if (top == nullptr || slot_->kind != WindowKind::kTop) return;
    MenuBarWidget* widget = BarOf(*this);
    if (widget == nullptr) {
        if (bar == nullptr) return;
        // The inner area takes over the windows made so far, where they were.
        auto* client = new QWidget(top);
        for (QObject* child : top->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w == nullptr || w == client || WindowBridge::Find(w) == nullptr) continue;
            const bool shown = !w->isHidden();
            const QPoint at = w->pos();
            w->setParent(client);
            w->move(at);
            w->setVisible(shown);
        }
        client->show();
        slot_->host = client;
        widget = new MenuBarWidget(top, client);
    }
    widget->Attach(bar);
}

Menu* Window::GetMenuBar() const {
    const MenuBarWidget* widget = BarOf(*this);
    return widget != nullptr ? widget->GetMenu() : nullptr;
}

namespace test {

bool ClickMenuBar(const Window& top, uint16_t pos) {
    MenuBarWidget* widget = BarOf(top);
    return widget != nullptr && widget->Press(pos);
}

}  // namespace test

}  // namespace gui
