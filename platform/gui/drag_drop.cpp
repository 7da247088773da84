/*
 * Starts drags through Qt and, under the test hooks, replaces them with logged or scripted ones.
 * StartDrag logs the offered data, then plays a waiting script through RunDrag or gives the answer
 * set by AnswerDrag. RunDrag calls the target's handler directly, while DropOn sends Qt events to
 * the widget and so passes through MIME types and Qt's action codes. Scripts and answers must be
 * set before the drag they are for, and the Take functions empty what they return.
 */
#include "platform/gui/drag_drop.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/gui/drop_actions.h"
#include "platform/gui/drop_mime.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window_handler.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Guarded by being touched on the GUI thread only.
std::vector<test::DragRecord>& DragLog() {
    static std::vector<test::DragRecord> log;
    return log;
}
// Good for one drag: StartDrag sets it back to 0 on reading. A scripted drag returns earlier and
// leaves it for the next unscripted one.
uint8_t gDragAnswer = 0;

struct DragScript {
    Window target;
    std::vector<test::DragStep> steps;
    bool drop = true;
};
std::optional<DragScript>& Script() {
    static std::optional<DragScript> script;
    return script;
}
std::vector<test::DragRun>& Runs() {
    static std::vector<test::DragRun> runs;
    return runs;
}

}  // namespace

uint8_t StartDrag(const Window& source, DataObject& object, uint8_t allowedActions) {
    if (test::IsEnabled()) {
        test::DragRecord record;
        record.allowedActions = allowedActions;
        for (const uint32_t format : object.GetFormats()) {
            DataRequest request{format, {}, {}};
            // A format the object does not deliver is left out of the record, and so out of a
            // scripted drop.
            if (object.GetData(request)) record.data.push_back(std::move(request));
        }
        DragLog().push_back(std::move(record));
        // The script is taken out before it runs, so a drag started meanwhile by a handler does
        // not play it again.
        if (std::optional<DragScript> script = std::exchange(Script(), std::nullopt)) {
            DropData data;
            for (const DataRequest& request : DragLog().back().data) {
                // Only kept entries count towards the limit; a refused one leaves its reason and
                // the next format is still tried.
                if (data.entries.size() >= kMaxDropEntries) break;
                if (std::string why = WhyTooLong(request.format, request.bytes.size()); !why.empty()) {
                    data.refused.push_back(std::move(why));
                    continue;
                }
                data.entries.push_back({request.format, request.bytes, request.bookmark});
            }
            const Window target = script->target.IsEmpty() ? source : script->target;
            test::DragRun run = test::RunDrag(target, data, allowedActions, script->steps, script->drop);
            const uint8_t answer = run.outcome.dropped ? run.outcome.action : uint8_t{0};
            Runs().push_back(std::move(run));
            return answer;
        }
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
        // A format without a MIME type cannot travel in Qt's data, so it is skipped.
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
    // Starts as ignored, so that acceptance afterwards is the widget's own answer.
    enter.ignore();
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted()) return {};
    QDragMoveEvent move(point, actions, &mime, Qt::LeftButton, modifiers);
    move.setDropAction(ToQtAction(action));
    move.ignore();
    QCoreApplication::sendEvent(widget, &move);
    if (!move.isAccepted()) return {};
    QDropEvent drop(QPointF(point), actions, &mime, Qt::LeftButton, modifiers);
    // The widget may change the action during the move: offered copy and set to move, the drop
    // starts with move.
    drop.setDropAction(move.dropAction());
    drop.ignore();
    QCoreApplication::sendEvent(widget, &drop);
    // The move was accepted, so the first field is true even when the drop itself is refused; the
    // action is then 0.
    return {true, drop.isAccepted(), drop.isAccepted() ? FromQtAction(drop.dropAction()) : uint8_t{0}};
}

DragRun RunDrag(const Window& target, const DropData& data, uint8_t allowedActions, const std::vector<DragStep>& steps,
                bool drop) {
    DragRun run;
    // Holding the slot keeps it readable after its window is gone, when a null handler ends the
    // run.
    const std::shared_ptr<WindowSlot> slot = target.GetSlot() != nullptr ? target.GetSlot()->shared_from_this() : nullptr;
    // As a user's drag: only a drop target hears it.
    if (slot == nullptr || steps.empty() || !target.IsDropTarget()) return run;
    const auto shared = std::make_shared<const DropData>(data);
    auto eventAt = [&](const DragStep& step) {
        DropEvent event(shared, step.action, !step.userChose, allowedActions);
        event.SetPosition(step.at);
        event.SetDragCode(step.code);
        return event;
    };
    bool taken = false;
    DragStep last = steps.back();
    for (const DragStep& step : steps) {
        // The target may go inside its own handler.
        if (slot->handler == nullptr) return run;
        DropEvent event = eventAt(step);
        // The latest answer decides the end: answers of true, then false lead to a leave, with
        // both kept in accepted.
        taken = slot->handler->OnQueryDrop(event);
        run.accepted.push_back(taken);
        run.action = event.GetAction();
        if (step.then) step.then();
    }
    // The last step's callback may have removed the target too.
    if (slot->handler == nullptr) return run;
    // The final event repeats the last step with the action the target left: offered 2 and changed
    // to 1, it carries 1.
    last.action = run.action;
    DropEvent event = eventAt(last);
    if (!drop || !taken) {
        event.SetLeaving(true);
        (void)slot->handler->OnQueryDrop(event);
        return run;
    }
    run.outcome.accepted = true;
    run.outcome.dropped = slot->handler->OnExecuteDrop(event);
    run.outcome.action = run.outcome.dropped ? event.GetAction() : uint8_t{0};
    return run;
}

void ScriptDrag(const Window& target, std::vector<DragStep> steps, bool drop) {
    // Replaces a script still waiting. With no steps RunDrag returns at once, and the drag answers
    // 0.
    Script() = DragScript{target, std::move(steps), drop};
}

std::vector<DragRun> TakeDragRuns() {
    return std::exchange(Runs(), {});
}

}  // namespace test

}  // namespace gui
