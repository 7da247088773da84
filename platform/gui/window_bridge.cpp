/*
 * Turns the Qt events of a widget into calls on the WindowHandler of the gui window it stands for.
 * A bridge is a child of its widget and filters its events, so it sees them before the widget
 * does, and its return value decides whether the widget still gets them. A property on the widget
 * leads back to the bridge, which is how a focus change finds the windows up the parent chain. A
 * handler may destroy its window or be replaced during a call, so the mouse and focus paths check
 * what still lives before they go on.
 */
#include "platform/gui/window_bridge.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <utility>
#include <vector>

#include "platform/gui/drop_actions.h"
#include "platform/gui/drop_mime.h"
#include "platform/gui/field_widget.h"
#include "platform/gui/output_device.h"
#include "platform/gui/window_handler.h"

namespace gui {

namespace {

const char kBridgeProperty[] = "twBridge";

// Windows whose handler draws them whole; the other kinds are controls
// that draw themselves.
bool DrawnByHandler(WindowKind kind) {
    // Used for painting only: for a kind that answers false, the widget paints itself first and
    // the handler then draws on top.
    switch (kind) {
        case WindowKind::kChild:
        case WindowKind::kTop:
        case WindowKind::kDialog:
        case WindowKind::kPage:
        case WindowKind::kScrollBarBox:
        case WindowKind::kSplitWindow:
            return true;
        default:
            return false;
    }
}

struct KeyMap {
    int qtKey;
    uint16_t code;
};
// Keys outside the digit, letter and function key ranges. KeyCode maps two Qt keys to kKeyReturn
// and two to kKeyTab; QtKey takes the first match, so Key_Return must stay ahead of Key_Enter and
// Key_Tab ahead of Key_Backtab.
constexpr KeyMap kKeys[] = {
    {Qt::Key_Down, kKeyDown},         {Qt::Key_Up, kKeyUp},           {Qt::Key_Left, kKeyLeft},
    {Qt::Key_Right, kKeyRight},       {Qt::Key_Home, kKeyHome},       {Qt::Key_End, kKeyEnd},
    {Qt::Key_PageUp, kKeyPageUp},     {Qt::Key_PageDown, kKeyPageDown}, {Qt::Key_Insert, kKeyInsert},
    {Qt::Key_Return, kKeyReturn},     {Qt::Key_Enter, kKeyReturn},    {Qt::Key_Escape, kKeyEscape},
    {Qt::Key_Tab, kKeyTab},           {Qt::Key_Backtab, kKeyTab},     {Qt::Key_Backspace, kKeyBackspace},
    {Qt::Key_Space, kKeySpace},       {Qt::Key_Delete, kKeyDelete},
    {Qt::Key_Plus, kKeyAdd},          {Qt::Key_Minus, kKeySubtract},
};

uint16_t Modifiers(Qt::KeyboardModifiers modifiers) {
    uint16_t code = 0;
    if (modifiers & Qt::ShiftModifier) code |= kModShift;
    if (modifiers & Qt::ControlModifier) code |= kModControl;
    if (modifiers & Qt::AltModifier) code |= kModAlt;
    return code;
}

uint16_t Buttons(Qt::MouseButtons buttons) {
    uint16_t code = 0;
    if (buttons & Qt::LeftButton) code |= kMouseLeft;
    if (buttons & Qt::MiddleButton) code |= kMouseMiddle;
    if (buttons & Qt::RightButton) code |= kMouseRight;
    return code;
}

// A drop event of ours for a Qt drag event: the receiver may choose the
// action unless the user chose it with a modifier key.
DropEvent MakeDropEvent(const QDropEvent& event) {
    // With Control held, for example, userChose is true and the event is built with false in its
    // third argument; with no modifier held it gets true.
    const bool userChose = (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
    DropEvent drop(ReadDropData(event.mimeData()), FromQtAction(event.dropAction()), !userChose,
                   FromQtActions(event.possibleActions()));
    const QPoint at = event.position().toPoint();
    drop.SetPosition({at.x(), at.y()});
    // Buttons and modifiers share one 16-bit code here, as they do in mouse events.
    drop.SetDragCode(static_cast<uint16_t>(Buttons(event.buttons()) | Modifiers(event.modifiers())));
    return drop;
}

}  // namespace

// The widget is the QObject parent, so the bridge is deleted with it. The shared pointer keeps the
// slot readable for as long as the bridge exists, even once the slot's widget pointer has gone
// null.
WindowBridge::WindowBridge(QWidget* widget, std::shared_ptr<WindowSlot> slot) : QObject(widget), slot_(std::move(slot)) {
    widget->setProperty(kBridgeProperty, QVariant::fromValue(static_cast<void*>(this)));
    widget->installEventFilter(this);
}

WindowBridge* WindowBridge::Find(QWidget* widget) {
    if (widget == nullptr) return nullptr;
    // The property can outlive the bridge, so the pointer is only compared with the widget's
    // current children and is not dereferenced before it is found among them.
    auto* bridge = static_cast<QObject*>(widget->property(kBridgeProperty).value<void*>());
    // A widget on its way out may have lost its bridge already (its
    // children go first) while its ancestors still hear focus changes.
    if (bridge == nullptr || !widget->children().contains(bridge)) return nullptr;
    return static_cast<WindowBridge*>(bridge);
}

// Looks at this widget alone and does not climb to its parents: a null widget, or one without a
// bridge, gives an empty handle.
Window WindowOf(QWidget* widget) {
    WindowBridge* bridge = WindowBridge::Find(widget);
    return bridge != nullptr ? Window(bridge->GetSlot()) : Window();
}

// Digits, letters and function keys are mapped by their offset in the range, so Qt::Key_C becomes
// kKeyA + 2; other keys go through kKeys.
uint16_t WindowBridge::KeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    uint16_t key = 0;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        key = static_cast<uint16_t>(kKey0 + (qtKey - Qt::Key_0));
    } else if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        key = static_cast<uint16_t>(kKeyA + (qtKey - Qt::Key_A));
    } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        key = static_cast<uint16_t>(kKeyF1 + (qtKey - Qt::Key_F1));
    } else {
        for (const KeyMap& k : kKeys) {
            if (k.qtKey == qtKey) key = k.code;
        }
    }
    // A key without a code stays 0 even with modifiers held, so pressing Shift alone gives 0 and
    // not a bare kModShift.
    return key == 0 ? 0 : static_cast<uint16_t>(key | Modifiers(modifiers));
}

// The reverse of KeyCode for the key alone: the mask drops the modifier bits, so the code for
// Control+C gives Qt::Key_C. A code that matches nothing gives Qt::Key_unknown.
int WindowBridge::QtKey(uint16_t code) {
    const uint16_t key = code & kKeyMask;
    if (key >= kKey0 && key <= kKey0 + 9) return Qt::Key_0 + (key - kKey0);
    if (key >= kKeyA && key < kKeyA + 26) return Qt::Key_A + (key - kKeyA);
    if (key >= kKeyF1 && key < kKeyF1 + 24) return Qt::Key_F1 + (key - kKeyF1);
    for (const KeyMap& k : kKeys) {
        if (k.code == key) return k.qtKey;  // the first of a code's keys
    }
    return Qt::Key_unknown;
}

// Tells the widget's window and the windows around it, innermost first, that the focus came or
// went. The source stays the widget where it happened: for an edit on a page in a dialog, the
// handlers of all three hear an event that names the edit.
void WindowBridge::DeliverFocus(QWidget* widget, bool in) {
    Event event;
    event.kind = in ? EventKind::kFocusIn : EventKind::kFocusOut;
    event.source = Window(slot_);
    // Gathered first: a handler may move the focus on or destroy windows,
    // and each of them hears the event only while it still lives.
    std::vector<std::pair<QPointer<QWidget>, std::shared_ptr<WindowSlot>>> hearers;
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (WindowBridge* bridge = Find(w)) hearers.emplace_back(w, bridge->slot_);
        // Tested after the widget was added, so the top window itself still hears the event but
        // nothing beyond it does.
        if (w->isWindow()) break;
    }
    for (const auto& [w, slot] : hearers) {
        // The gathered slot pointer keeps the slot valid even if an earlier handler destroyed that
        // window. The handler is read only now, so one that was removed meanwhile is skipped.
        if (w.isNull() || slot->handler == nullptr) continue;
        slot->handler->OnEvent(event);
    }
}

bool WindowBridge::eventFilter(QObject* watched, QEvent* e) {
    WindowHandler* handler = slot_->handler;
    QWidget* widget = slot_->widget.data();
    if (widget == nullptr || watched != widget) return false;
    // Focus comes before the test for a missing handler, because a window without one may still
    // hold a typed entry to take and may have ancestors whose handlers listen.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
        // A field's typed entry counts before anyone hears the focus leave
        // (a form stores the field then); its own drop-down keeps it open.
        if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
            // Taking the entry can run code that deletes this bridge. The watch pointer is tested
            // first afterwards, since slot_ may not be read once the bridge is gone.
            const QPointer<WindowBridge> alive(this);
            if (auto* field = dynamic_cast<FieldWidget*>(widget)) field->TakePending();
            if (alive.isNull() || slot_->widget.isNull()) return false;  // the field's notice closed it
        }
        DeliverFocus(widget, e->type() == QEvent::FocusIn);
        return false;
    }
    if (handler == nullptr) return false;
    Event event;
    switch (e->type()) {
        case QEvent::Paint: {
            // QRect's right and bottom are the last pixels inside: an area 100 wide starting at 0
            // arrives at the handler as left 0, right 99.
            const QRect r = static_cast<QPaintEvent*>(e)->rect();
            // A control draws itself; its handler draws over it.
            if (!DrawnByHandler(slot_->kind)) {
                // Calling event() directly bypasses the event filters, so the widget paints
                // without coming back here. The cast is needed because QWidget makes event()
                // protected.
                const QPointer<QWidget> alive(widget);
                (void)static_cast<QObject*>(widget)->event(e);
                if (alive.isNull()) return true;
            }
            // Opened only after the control has painted itself, since a widget takes one active
            // painter at a time.
            QPainter painter(widget);
            const std::shared_ptr<WindowSlot> slot = slot_;  // the handler may destroy the window
            const std::vector<FeedbackShape> before = BeginFeedbackPaint(*slot);
            {
                // The inner block ends the device before EndFeedbackPaint gets the same painter.
                OutputDevice device(Window(slot), &painter);
                handler->OnPaint(device, Rect{r.left(), r.top(), r.right(), r.bottom()});
            }
            EndFeedbackPaint(*slot, painter, before);
            return true;
        }
        case QEvent::Resize:
            handler->OnResize();
            return false;
        case QEvent::Close:
            // A refusal must both ignore the event, which tells Qt to keep the window open, and
            // return true, so that the widget cannot accept it after all.
            if (!handler->OnCloseRequest()) {
                e->ignore();
                return true;
            }
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* k = static_cast<QKeyEvent*>(e);
            event.kind = e->type() == QEvent::KeyPress ? EventKind::kKeyInput : EventKind::kKeyUp;
            event.key.code = KeyCode(k->key(), k->modifiers());
            event.key.repeat = k->isAutoRepeat() ? 1 : 0;
            const QString text = k->text();
            // Converted to UCS-4 so that a character stored as a surrogate pair arrives as one
            // value; only the first character of the text is passed on.
            if (!text.isEmpty()) event.key.character = text.toUcs4().value(0);
            return handler->OnEvent(event);
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto* m = static_cast<QMouseEvent*>(e);
            event.kind = e->type() == QEvent::MouseMove            ? EventKind::kMouseMove
                         : e->type() == QEvent::MouseButtonRelease ? EventKind::kMouseButtonUp
                                                                   : EventKind::kMouseButtonDown;
            const QPoint p = m->position().toPoint();
            event.mouse.x = p.x();
            event.mouse.y = p.y();
            event.mouse.clicks = e->type() == QEvent::MouseButtonDblClick ? 2 : 1;
            // On a release buttons() no longer holds the button let go, so button() is added:
            // releasing the left one with no other held still reports kMouseLeft.
            event.mouse.code = static_cast<uint16_t>(Buttons(m->buttons() | m->button()) | Modifiers(m->modifiers()));
            lastPointer_ = p;
            // Only a single press arms a drag. The second press of a double click arrives as its
            // own event type and leaves the drag unarmed.
            if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
                dragFrom_ = p;
                dragArmed_ = true;
            } else if (e->type() == QEvent::MouseButtonRelease) {
                dragArmed_ = false;
            }
            const QPointer<WindowBridge> alive(this);
            bool handled = handler->OnEvent(event);
            if (!alive.isNull() && e->type() == QEvent::MouseButtonPress && m->button() == Qt::MiddleButton &&
                slot_->handler != nullptr) {
                Event start;
                start.kind = EventKind::kCommand;
                start.command.code = kCommandStartAutoScroll;
                start.command.x = p.x();
                start.command.y = p.y();
                // The command is sent before handled is looked at; with the two sides swapped, a
                // press the handler took would never start the scroll.
                return slot_->handler->OnEvent(start) || handled;
            }
            // A move past the drag distance with the left button held since
            // the press asks the window, once per press, to start a drag.
            if (alive.isNull() || e->type() != QEvent::MouseMove || !dragArmed_ ||
                !(m->buttons() & Qt::LeftButton) ||
                (p - dragFrom_).manhattanLength() < QApplication::startDragDistance()) {
                return handled;
            }
            // Disarmed before the handler is called, so further moves of this press do not ask
            // again. With a drag distance of 10, a press at (20, 20) and a move to (26, 25) gives
            // 6 + 5 = 11 and gets here.
            dragArmed_ = false;
            if (slot_->handler == nullptr) return handled;
            Event start;
            start.kind = EventKind::kCommand;
            start.command.code = kCommandStartDrag;
            // The press point is sent, not the current one, so the handler can tell which item was
            // under the pointer when the drag began.
            start.command.x = dragFrom_.x();
            start.command.y = dragFrom_.y();
            return slot_->handler->OnEvent(start) || handled;
        }
        case QEvent::Leave:
            // A leave has no point of its own: the window hears a move at
            // the last point it saw, flagged as leaving.
            event.kind = EventKind::kMouseMove;
            event.mouse.x = lastPointer_.x();
            event.mouse.y = lastPointer_.y();
            event.mouse.clicks = 1;
            // The leave event carries no button or modifier state either, so the application's
            // current state is used.
            event.mouse.code = static_cast<uint16_t>(Buttons(QGuiApplication::mouseButtons()) |
                                                     Modifiers(QGuiApplication::keyboardModifiers()));
            event.mouse.mode = kMouseLeftWindow;
            (void)handler->OnEvent(event);
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so the one cast serves both.
            auto* d = static_cast<QDragMoveEvent*>(e);
            DropEvent drop = MakeDropEvent(*d);
            // Copied before the handler runs, so a later leave starts from the event as it was
            // built, not from one the handler has worked on.
            lastDrag_ = std::make_shared<DropEvent>(drop);
            const bool taken = handler->OnQueryDrop(drop);
            // The handler's choice of action is read back from the event, so this must follow
            // OnQueryDrop.
            d->setDropAction(ToQtAction(drop.GetAction()));
            // An enter is taken whatever the point: the moves that follow
            // tell, point by point, where a drop would be taken.
            d->setAccepted(taken || e->type() == QEvent::DragEnter);
            return true;
        }
        case QEvent::DragLeave: {
            // Qt tells no data or place on leaving: the last move's stand.
            if (lastDrag_ == nullptr) return false;
            DropEvent drop = *lastDrag_;
            // Cleared before the handler is asked, so one drag gives at most one leave; a drop
            // clears it too.
            lastDrag_.reset();
            if (!handler->HearsDragLeave()) return false;
            drop.SetLeaving(true);
            (void)handler->OnQueryDrop(drop);
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            lastDrag_.reset();
            DropEvent drop = MakeDropEvent(*d);
            const bool taken = handler->OnExecuteDrop(drop);
            // Qt hands this action back to the source of the drag, which may act on it, for
            // instance by removing moved data.
            d->setDropAction(ToQtAction(drop.GetAction()));
            d->setAccepted(taken);
            return true;
        }
        case QEvent::Wheel: {
            const auto* w = static_cast<QWheelEvent*>(e);
            event.command.code = kCommandWheel;
            event.command.x = static_cast<int32_t>(w->position().x());
            event.command.y = static_cast<int32_t>(w->position().y());
            // Some platforms turn a Shift wheel sideways.
            const QPoint angle = w->angleDelta();
            // One usual wheel notch is 120, so delta counts notches: 240 gives 2 and -120 gives
            // -1.
            event.command.delta = (angle.y() != 0 ? angle.y() : angle.x()) / 120;
            event.command.mode = (w->modifiers() & Qt::ControlModifier) ? kWheelZoom : kWheelScroll;
            // Shift outranks Control: with both held the mode ends as kWheelViewStep. It is tested
            // before the sideways case, so a turn that Shift made sideways is not flagged as
            // horizontal.
            if (w->modifiers() & Qt::ShiftModifier) {
                event.command.mode = kWheelViewStep;
                event.command.flags = kWheelGesture;
            } else if (angle.y() == 0 && angle.x() != 0) {
                event.command.flags = kWheelHorizontal;
            }
            return handler->OnEvent(event);
        }
        case QEvent::ToolTip:
        case QEvent::WhatsThis: {
            // Unanswered, the window's own help text shows.
            const auto* h = static_cast<QHelpEvent*>(e);
            event.kind = EventKind::kHelpRequest;
            // Screen coordinates, unlike the mouse, wheel and context menu points, which are
            // relative to the widget.
            event.help.screen = Point{h->globalPos().x(), h->globalPos().y()};
            event.help.mode = e->type() == QEvent::ToolTip ? kHelpQuick : kHelpBalloon;
            return handler->OnEvent(event);
        }
        case QEvent::ContextMenu: {
            const auto* c = static_cast<QContextMenuEvent*>(e);
            event.command.code = kCommandContextMenu;
            event.command.x = c->pos().x();
            event.command.y = c->pos().y();
            // False when the menu was asked for by other means, such as the keyboard's menu key.
            event.command.byMouse = c->reason() == QContextMenuEvent::Mouse;
            return handler->OnEvent(event);
        }
        default:
            return false;
    }
}

}  // namespace gui
