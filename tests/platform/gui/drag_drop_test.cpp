// Drag and drop on our windows: drops reach a drop target's handler with
// their position, data and actions; a press and a move past the drag
// distance ask the window to start a drag; drags are logged under the test
// hooks, never run.
#include "platform/gui/drag_drop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QMimeData>

#include <string>
#include <vector>

#include "platform/gui/event.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "platform/gui/window_slot.h"

namespace {

using gui::DropEvent;

// A fixture puts a child window inside a top window, and a recording handler on the child keeps
// what it hears of each drop event. The tests simulate drops, mouse moves and drags, then compare
// that record with the outcome the call returned. The handler's answer depends on the point and on
// the allowed actions, so the coordinates in a test decide whether a drop is taken. The record
// grows through a whole test, so steps that count events clear it first or rely on nothing having
// been heard. The drag log lives outside the fixture and is taken in the teardown.
struct HeardDrop {
    bool executed;
    gui::Point at;
    uint8_t action;
    bool mayChoose;
    std::string text;
    bool leaving = false;
    uint16_t code = 0;
};

// Takes drops left of x = 100; chooses the move where it may.
class Target : public gui::WindowHandler {
public:
    bool OnQueryDrop(DropEvent& event) override { return Hear(event, false); }
    bool OnExecuteDrop(DropEvent& event) override { return Hear(event, true); }
    // Decides whether a leave sent through Qt is heard. Scripted drags deliver their leave even
    // while this answers false, as the scripted test below relies on.
    bool HearsDragLeave() const override { return hearsLeave; }
    bool OnEvent(const gui::Event& event) override {
        // Only the start-drag command is claimed; every other event is answered with false.
        if (event.kind == gui::EventKind::kCommand && event.command.code == gui::kCommandStartDrag) {
            dragStarts.push_back({event.command.x, event.command.y});
            return true;
        }
        return false;
    }

    std::vector<HeardDrop> heard;
    std::vector<gui::Point> dragStarts;
    bool hearsLeave = false;

private:
    // Shared by query and execute. The event is recorded before it is judged, so refused events
    // show up in the record too, and the recorded action is the one that arrived, not the one set
    // further down.
    bool Hear(DropEvent& event, bool executed) {
        const auto data = event.GetData();
        // Text falls back to an empty string when there is no data or no entry, so the first entry
        // is only read when it exists.
        heard.push_back({executed, event.GetPosition(), event.GetAction(), event.ReceiverMayChoose(),
                         data != nullptr && !data->entries.empty() ? data->entries[0].text : "",
                         event.IsLeaving(), event.GetDragCode()});
        // The child is 200 wide, so a point such as (150, 20) lies inside the window and is still
        // refused: the refusal comes from the handler, not from missing the window.
        if (event.GetPosition().x >= 100) return false;
        // Both conditions are needed. A link offered with the mask 7 and a free choice becomes a
        // move, while a copy the user chose stays a copy even though its mask allows the move.
        if (event.ReceiverMayChoose() && event.SourceAllows(gui::kDropMove)) event.SetAction(gui::kDropMove);
        return true;
    }
};

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks go on before the first window is created, so both windows live under them from
        // the start.
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 300, 200);
        top_.Show();
        window_ = gui::Window::Create(gui::WindowKind::kChild, top_, 0);
        window_.SetPosSize(0, 0, 200, 100);
        window_.SetHandler(&target_);
        window_.Show();
    }
    void TearDown() override {
        // The handler is a member of the fixture and is detached before the windows go, so nothing
        // sent during destruction can reach it.
        window_.SetHandler(nullptr);
        top_.Destroy();
        (void)gui::test::TakeDragLog();
    }

    static gui::DropData Text(const char* text) {
        gui::DropData data;
        data.entries.push_back({gui::kFormatText, text, {}});
        return data;
    }

    gui::Window top_;
    gui::Window window_;
    Target target_;
};

TEST_F(DragDropTest, DropsReachOnlyDropTargets) {
    // The window is not a drop target yet, so the drop is refused without the handler being asked.
    EXPECT_FALSE(gui::test::DropOn(window_, {10, 20}, Text("x"), gui::kDropCopy, gui::kDropCopy).accepted);
    EXPECT_TRUE(target_.heard.empty());

    window_.SetDropTarget(true);
    EXPECT_TRUE(window_.IsDropTarget());
    const struct {
        const char* what;
        gui::Point at;
        uint8_t action, allowed;
        bool userChose;
        bool accepted, dropped;
        uint8_t takenWith;
    } cases[] = {
        {"the user chose the copy", {10, 20}, gui::kDropCopy, 3, true, true, true, gui::kDropCopy},
        {"the receiver chooses the move", {10, 20}, gui::kDropLink, 7, false, true, true, gui::kDropMove},
        {"a point the handler refuses", {150, 20}, gui::kDropCopy, 3, true, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with an empty record, since front and back below must belong to this
        // row's drop alone.
        target_.heard.clear();
        const gui::test::DropOutcome outcome =
            gui::test::DropOn(window_, c.at, Text("plain"), c.action, c.allowed, c.userChose);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_EQ(outcome.dropped, c.dropped);
        EXPECT_EQ(outcome.action, c.takenWith);
        ASSERT_FALSE(target_.heard.empty());
        const HeardDrop& first = target_.heard.front();
        // The first event is the query, whatever comes of the drop.
        EXPECT_FALSE(first.executed);
        EXPECT_EQ(first.at.x, c.at.x);
        EXPECT_EQ(first.at.y, c.at.y);
        // Holds for the row that ends as a move too: the link is recorded before the handler
        // changes the action.
        EXPECT_EQ(first.action, c.action);
        EXPECT_EQ(first.mayChoose, !c.userChose);
        EXPECT_EQ(first.text, "plain");
        // A taken drop ends with the execute. For the refused point the last event is still a
        // query, so the flag is false.
        EXPECT_EQ(target_.heard.back().executed, c.dropped);
    }
}

TEST_F(DragDropTest, APressAndAMovePastTheDistanceAskForOneDrag) {
    using gui::EventKind;
    gui::test::SendMouse(window_, EventKind::kMouseButtonDown, {10, 10}, gui::kMouseLeft);
    // One pixel from the press is still within the drag distance, so nothing starts.
    gui::test::SendMouse(window_, EventKind::kMouseMove, {11, 10}, gui::kMouseLeft);
    EXPECT_TRUE(target_.dragStarts.empty());
    // This is 30 across and 20 down from the press, past the distance. The next move goes further
    // with the button still held and must not ask again.
    gui::test::SendMouse(window_, EventKind::kMouseMove, {40, 30}, gui::kMouseLeft);
    gui::test::SendMouse(window_, EventKind::kMouseMove, {60, 30}, gui::kMouseLeft);
    ASSERT_EQ(target_.dragStarts.size(), 1u);
    EXPECT_EQ(target_.dragStarts[0].x, 10);  // where the press was
    EXPECT_EQ(target_.dragStarts[0].y, 10);
    gui::test::SendMouse(window_, EventKind::kMouseButtonUp, {60, 30}, gui::kMouseLeft);
    // After the release the press is forgotten: a move far from it with no button down starts
    // nothing.
    gui::test::SendMouse(window_, EventKind::kMouseMove, {90, 30}, 0);
    EXPECT_EQ(target_.dragStarts.size(), 1u);
    // The right button drags nothing.
    gui::test::SendMouse(window_, EventKind::kMouseButtonDown, {10, 10}, gui::kMouseRight);
    gui::test::SendMouse(window_, EventKind::kMouseMove, {60, 60}, gui::kMouseRight);
    EXPECT_EQ(target_.dragStarts.size(), 1u);
}

// Offers two formats but delivers bytes for the text only, so a test can see what becomes of a
// format whose request is answered with false.
class TextObject : public gui::DataObject {
public:
    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    bool GetData(gui::DataRequest& request) override {
        if (request.format != gui::kFormatText) return false;
        request.bytes = "dragged";
        return true;
    }

private:
    std::vector<uint32_t> formats_{gui::kFormatText, gui::RegisterFormat(gui::kScheduleItemFormat)};
};

TEST_F(DragDropTest, DragsAreLoggedNotRun) {
    TextObject object;
    gui::test::AnswerDrag(gui::kDropCopy);
    // The prepared copy is among the allowed actions and comes back as the result. The second drag
    // allows only the move and returns 0, yet it is logged like the first.
    EXPECT_EQ(gui::StartDrag(window_, object, gui::kDropCopy | gui::kDropLink), gui::kDropCopy);
    EXPECT_EQ(gui::StartDrag(window_, object, gui::kDropMove), 0);
    const std::vector<gui::test::DragRecord> log = gui::test::TakeDragLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].allowedActions, gui::kDropCopy | gui::kDropLink);
    ASSERT_EQ(log[0].data.size(), 1u);  // the format without data is left out
    EXPECT_EQ(log[0].data[0].bytes, "dragged");
    EXPECT_EQ(log[1].allowedActions, gui::kDropMove);
}

TEST_F(DragDropTest, ScriptedDragsReachTheTargetWithTheirCodesThenDropOrLeave) {
    // Before the window is a drop target the run has no answers at all, rather than a list of
    // refusals. Nothing may be heard either, because the count of three below is taken without
    // clearing the record.
    EXPECT_TRUE(gui::test::RunDrag(window_, Text("x"), gui::kDropMove, {{{10, 20}}}).accepted.empty());
    window_.SetDropTarget(true);
    // A code joins the button and the modifier keys as bits of one value.
    const uint16_t alt = gui::kMouseLeft | gui::kModAlt;
    gui::test::DragRun run = gui::test::RunDrag(window_, Text("x"), gui::kDropMove | gui::kDropCopy,
                                                {{{10, 20}, alt, gui::kDropCopy}, {{30, 40}}});
    EXPECT_EQ(run.accepted, (std::vector<bool>{true, true}));
    EXPECT_TRUE(run.outcome.dropped);
    // The first step offered a copy, but the second leaves the action open, so the handler picks
    // the move, which the source allows.
    EXPECT_EQ(run.outcome.action, gui::kDropMove);
    // One query for each step, then the execute, which repeats the place and code of the last
    // step. That step names no code and is heard with the left button alone.
    ASSERT_EQ(target_.heard.size(), 3u);
    EXPECT_EQ(target_.heard[0].code, alt);
    EXPECT_EQ(target_.heard[0].at, (gui::Point{10, 20}));
    EXPECT_TRUE(target_.heard[2].executed);
    EXPECT_EQ(target_.heard[2].at, (gui::Point{30, 40}));
    EXPECT_EQ(target_.heard[2].code, gui::kMouseLeft);

    // Refused at the last step, or not dropped: a leave at that step.
    target_.heard.clear();
    // The first point is accepted and the second refused, so the record is two queries and then a
    // leave in place of the execute.
    run = gui::test::RunDrag(window_, Text("x"), gui::kDropMove, {{{10, 20}}, {{150, 20}}});
    EXPECT_FALSE(run.outcome.accepted);
    ASSERT_EQ(target_.heard.size(), 3u);
    EXPECT_FALSE(target_.heard[2].executed);
    EXPECT_TRUE(target_.heard[2].leaving);
    target_.heard.clear();
    // The final false ends the run without a drop: one query and one leave, although the point
    // itself was acceptable.
    run = gui::test::RunDrag(window_, Text("x"), gui::kDropMove, {{{10, 20}}}, false);
    ASSERT_EQ(target_.heard.size(), 2u);
    EXPECT_TRUE(target_.heard[1].leaving);

    // A window's own drag start runs the queued script over it.
    target_.heard.clear();
    TextObject object;
    // The script names an empty window, and its step still runs over the window that StartDrag is
    // called with.
    gui::test::ScriptDrag(gui::Window(), {{{5, 5}}});
    EXPECT_EQ(gui::StartDrag(window_, object, gui::kDropMove), gui::kDropMove);
    // One query and one execute. The text comes from the dragged object, not from the script.
    ASSERT_EQ(target_.heard.size(), 2u);
    EXPECT_EQ(target_.heard[1].text, "dragged");
    EXPECT_EQ(gui::test::TakeDragRuns().size(), 1u);
    // Only the next drag: the one after answers as before.
    EXPECT_EQ(gui::StartDrag(window_, object, gui::kDropMove), 0);
}

TEST_F(DragDropTest, AStepsFollowUpRunsAfterItsAnswerWhileTheDragHolds) {
    window_.SetDropTarget(true);
    // Notes how many events had been heard when each follow-up ran, which fixes its place in the
    // sequence: 1 after the first query, 2 after the second, with the execute as the third event.
    std::vector<size_t> heardThen;
    std::vector<gui::test::DragStep> steps(2);
    steps[0].at = {10, 20};
    steps[0].then = [&] { heardThen.push_back(target_.heard.size()); };
    steps[1].at = {30, 40};
    steps[1].then = [&] { heardThen.push_back(target_.heard.size()); };
    const gui::test::DragRun run = gui::test::RunDrag(window_, Text("x"), gui::kDropMove, steps);
    EXPECT_TRUE(run.outcome.dropped);
    // Each after its own step, both before the drop.
    EXPECT_EQ(heardThen, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(target_.heard.size(), 3u);
}

TEST_F(DragDropTest, TheRefusedActionComesOnlyFromAScriptedDrag) {
    window_.SetDropTarget(true);
    (void)gui::test::RunDrag(window_, Text("x"), gui::kDropMove, {{{10, 20}, gui::kMouseLeft, gui::kDropRefused, true}},
                             false);
    ASSERT_FALSE(target_.heard.empty());
    EXPECT_EQ(target_.heard[0].action, gui::kDropRefused);
    // Through Qt, which has no action for it, a target never hears it.
    target_.heard.clear();
    (void)gui::test::DropOn(window_, {10, 20}, Text("x"), gui::kDropRefused, gui::kDropMove, true);
    // Without this check the loop below would pass on an empty record and prove nothing.
    ASSERT_FALSE(target_.heard.empty());
    for (const HeardDrop& heard : target_.heard) EXPECT_NE(heard.action, gui::kDropRefused);
}

TEST_F(DragDropTest, AQtDragTellsItsCodeAndItsLeaveAtTheLastPlace) {
    window_.SetDropTarget(true);
    QWidget* widget = gui::WidgetOf(window_);
    ASSERT_NE(widget, nullptr);
    // The drag events keep only a pointer to this data, so it has to outlive each of them.
    QMimeData mime;
    mime.setText("x");
    auto dragOverAndLeave = [&] {
        QDragEnterEvent enter(QPoint(10, 20), Qt::MoveAction, &mime, Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(widget, &enter);
        // Moves to a different point than the enter, so the place reported with the leave shows
        // which of the two was remembered.
        QDragMoveEvent move(QPoint(12, 22), Qt::MoveAction, &mime, Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(widget, &move);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(widget, &leave);
    };
    // Only a handler that asks for it hears the leave.
    dragOverAndLeave();
    // The enter and the move are heard as one query each; the leave adds nothing while the handler
    // does not ask for it.
    ASSERT_EQ(target_.heard.size(), 2u);
    EXPECT_EQ(target_.heard[1].code, gui::kMouseLeft | gui::kModAlt);
    EXPECT_FALSE(target_.heard[1].leaving);
    target_.heard.clear();
    target_.hearsLeave = true;
    dragOverAndLeave();
    ASSERT_EQ(target_.heard.size(), 3u);
    EXPECT_TRUE(target_.heard[2].leaving);
    // Qt's leave event carries neither a place nor data, so both must have been kept from the last
    // move.
    EXPECT_EQ(target_.heard[2].at, (gui::Point{12, 22}));
    EXPECT_EQ(target_.heard[2].text, "x");
    // A second leave without a drag over tells nothing.
    QDragLeaveEvent again;
    QCoreApplication::sendEvent(widget, &again);
    EXPECT_EQ(target_.heard.size(), 3u);
}

}  // namespace
