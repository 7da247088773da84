// The menu bar of a top window: a strip at the top that draws the labels of
// its menu's own items as they are now, and an inner area below it that
// holds the window's children. Both are children of the top window's widget
// and are placed whenever it is resized, before the window's handler hears
// of the resize.
//
// The keyboard reaches it as it reaches a desktop's menu bar: Alt and a
// menu's marked letter open that menu from anywhere in the window, ahead of
// the control with the focus; in an open menu Left and Right go on to the
// menu beside it where no submenu takes the key.
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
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

class MenuBarWidget;

// Sees every key of the application first: the window's own come to the bar.
class MenuBarKeys : public QObject {
public:
    explicit MenuBarKeys(MenuBarWidget* bar) : QObject(nullptr), bar_(bar) { qApp->installEventFilter(this); }
    ~MenuBarKeys() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuBarWidget* bar_;  // owns this
};

class MenuBarWidget : public QWidget {
public:
    MenuBarWidget(QWidget* top, QWidget* client)
        : QWidget(top), top_(top), client_(client), keys_(std::make_unique<MenuBarKeys>(this)) {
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
        if (menu->GetPopupMenuAt(pos) == nullptr) return id != 0 && menu->SelectItem(id);
        if (!IsOpenable(*menu, pos)) return false;
        // Left and Right in an open menu close it and ask for its neighbour.
        QPointer<MenuBarWidget> self(this);
        for (;;) {  // each round is one menu the user opened
            if (pos >= menu->GetItemCount() || !IsOpenable(*menu, pos)) return true;
            const QRect r = ItemRects()[pos];
            step_ = 0;
            open_ = true;
            const uint16_t chosen = menu->ExecuteSubmenu(pos, WindowOf(top_), Point{r.left(), height()});
            if (self == nullptr) return true;  // the choice ended the window
            open_ = false;
            menu = GetMenu();
            if (chosen != 0 || step_ == 0 || menu == nullptr) return true;
            pos = Neighbour(*menu, pos, step_);
        }
        return true;
    }

    // Takes a key of the window or of its open menu; true when it was the bar's.
    bool Key(QWidget* target, const QKeyEvent& key) {
        Menu* menu = GetMenu();
        if (menu == nullptr || isHidden()) return false;
        if (open_) {
            if (key.key() != Qt::Key_Left && key.key() != Qt::Key_Right) return false;
            auto* shown = qobject_cast<QMenu*>(target);
            if (shown == nullptr) return false;
            // A submenu's own way in and out comes first.
            if (key.key() == Qt::Key_Left && qobject_cast<QMenu*>(shown->parentWidget()) != nullptr) return false;
            if (key.key() == Qt::Key_Right && shown->activeAction() != nullptr && shown->activeAction()->menu() != nullptr &&
                shown->activeAction()->isEnabled())
                return false;
            step_ = key.key() == Qt::Key_Right ? 1 : -1;
            for (int open = 0; open < 16 && QApplication::activePopupWidget() != nullptr; ++open) {
                QApplication::activePopupWidget()->close();
            }
            return true;
        }
        if (key.modifiers() != Qt::AltModifier || target->window() != top_ || key.isAutoRepeat()) return false;
        for (uint16_t pos = 0; pos < menu->GetItemCount(); ++pos) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(ToQtLabel(menu->GetItemTextAt(pos)));
            if (mnemonic.isEmpty() || (mnemonic[0].key() != key.key())) continue;
            if (menu->GetPopupMenuAt(pos) == nullptr && menu->GetItemId(pos) == 0) continue;
            return Press(pos);  // may end the window
        }
        return false;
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
            painter.drawText(rects[pos], Qt::AlignCenter | Qt::TextShowMnemonic, ToQtLabel(menu->GetItemTextAt(pos)));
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
            const int textWidth = metrics.size(Qt::TextShowMnemonic, ToQtLabel(menu->GetItemTextAt(pos))).width();
            const int w = (id == 0 && menu->GetPopupMenuAt(pos) == nullptr) ? kPadX : textWidth + 2 * kPadX;
            rects.emplace_back(x, 0, w, height() - 1);
            x += w;
        }
        return rects;
    }

    static bool IsOpenable(const Menu& menu, uint16_t pos) {
        const uint16_t id = menu.GetItemId(pos);
        return menu.GetPopupMenuAt(pos) != nullptr && (id == 0 || menu.IsItemEnabled(id));
    }
    // The next menu from pos in the direction of step that opens, round
    // the bar's end; pos itself when no other does.
    static uint16_t Neighbour(const Menu& menu, uint16_t pos, int step) {
        const int count = menu.GetItemCount();
        for (int i = 1; i < count; ++i) {
            const auto at = static_cast<uint16_t>(((pos + step * i) % count + count) % count);
            if (IsOpenable(menu, at)) return at;
        }
        return pos;
    }

    QWidget* top_;                // the parent
    QPointer<QWidget> client_;    // a sibling
    std::shared_ptr<Menu::Watch> watch_;
    std::unique_ptr<MenuBarKeys> keys_;
    bool open_ = false;  // one of the bar's menus runs
    int step_ = 0;       // where Left or Right asked to go from it
};

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    return bar_->Key(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event));
}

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
        // A copy: each move takes the child out of the list walked.
        const QObjectList children = top->children();
        for (QObject* child : children) {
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
