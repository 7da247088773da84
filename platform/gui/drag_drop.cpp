#include "platform/gui/drag_drop.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <memory>
#include <string>
#include <utility>

#include "platform/gui/drop_actions.h"
#include "platform/gui/drop_mime.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Guarded by being touched on the GUI thread only.
std::vector<test::DragRecord>& DragLog() {
    static std::vector<test::DragRecord> log;
    return log;
}
uint8_t gDragAnswer = 0;

}  // namespace

uint8_t StartDrag(const Window& source, DataObject& object, uint8_t allowedActions) {
    if (test::IsEnabled()) {
        test::DragRecord record;
        record.allowedActions = allowedActions;
        for (const uint32_t format : object.GetFormats()) {
            DataRequest request{format, {}, {}};
            if (object.GetData(request)) record.data.push_back(std::move(request));
        }
        DragLog().push_back(std::move(record));
        return std::exchange(gDragAnswer, uint8_t{0});
    }
    QWidget* widget = WidgetOf(source);
    if (widget == nullptr || allowedActions == 0) return 0;
    // Qt deletes the drag with its source widget, or once it has ended.
    auto* drag = new QDrag(widget);
    drag->setMimeData(MakeMimeData(object).release());
    return FromQtAction(drag->exec(ToQtActions(allowedActions)));
}

namespace test {

std::vector<DragRecord> TakeDragLog() {
    return std::exchange(DragLog(), {});
}

void AnswerDrag(uint8_t action) {
    gDragAnswer = action;
}

DropOutcome DropOn(const Window& window, Point at, const DropData& data, uint8_t action, uint8_t allowedActions,
                   bool userChose) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr || !widget->acceptDrops()) return {};
    QMimeData mime;
    for (const DropEntry& entry : data.entries) {
        const std::string type = GetFormatMimeType(entry.format);
        if (!type.empty()) {
            mime.setData(QString::fromStdString(type),
                         QByteArray(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
        }
    }
    const QPoint point(at.x, at.y);
    const Qt::DropActions actions = ToQtActions(allowedActions);
    const Qt::KeyboardModifiers modifiers = userChose ? Qt::ShiftModifier : Qt::NoModifier;
    QDragEnterEvent enter(point, actions, &mime, Qt::LeftButton, modifiers);
    enter.setDropAction(ToQtAction(action));
    enter.ignore();
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) return {};
    QDragMoveEvent move(point, actions, &mime, Qt::LeftButton, modifiers);
    move.setDropAction(ToQtAction(action));
    move.ignore();
    QCoreApplication::sendEvent(widget, &move);
    if (!move.isAccepted()) return {};
    QDropEvent drop(QPointF(point), actions, &mime, Qt::LeftButton, modifiers);
    drop.setDropAction(move.dropAction());
    drop.ignore();
    QCoreApplication::sendEvent(widget, &drop);
    return {true, drop.isAccepted(), drop.isAccepted() ? FromQtAction(drop.dropAction()) : uint8_t{0}};
}

}  // namespace test

}  // namespace gui
