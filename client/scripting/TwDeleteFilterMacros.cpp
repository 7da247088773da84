/*
 * Deletes the tasks or events a schedule window currently shows, after one confirmation. Run opens
 * a cursor over the focused window's calendar and hands it to DeleteRows, which counts the rows,
 * asks, and then deletes row by row. A row whose deletion throws is counted as refused and the
 * rest still go on. Both registered macros lead to Run and differ just in the events flag.
 */
#include "client/scripting/TwDeleteFilterMacros.h"

#include <string>
#include <vector>

#include "client/frame/TwFrame.h"
#include "client/frame/TwLastFocusedWindow.h"
#include "client/scripting/TwMacroRegistry.h"
#include "client/session/PostMessageBox.h"
#include "core/values/TwResId.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/ustring.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

namespace {

// A text of ours with "$(COUNT)" replaced.
std::string MessageText(uint16_t id, uint32_t count = 0) {
    std::string text = binding::Narrow(TwResId(id).LoadUString());
    static constexpr std::string_view kCount = "$(COUNT)";
    // Only the first placeholder is replaced; a text without one stays as loaded, so callers may
    // leave count at 0.
    if (const size_t at = text.find(kCount); at != std::string::npos) text.replace(at, kCount.size(), std::to_string(count));
    return text;
}

int16_t Show(uint32_t style, uint16_t id, uint32_t count = 0, const std::string& reason = std::string()) {
    return gui::MessageBox(gui::Window(), style, TextWithReason(MessageText(id, count), reason), id).Execute();
}

// The window's calendar as a cursor over what its filter shows; empty (and
// the user told) when there is none to open.
binding::Reference<objmodel::XCursor> OpenShownItems(bool events) {
    binding::Reference<objmodel::XCursor> cursor;
    TwFrame* window = TwLastFocusedWindow::Get();
    const binding::Reference<binding::XPropertyAccessor> calendar =
        window != nullptr ? window->GetCalendarDescriptor() : binding::Reference<binding::XPropertyAccessor>();
    // Covers the two cases in which no cursor is attempted; an exception below replaces it with
    // its own text.
    std::string reason = window == nullptr ? "No schedule window is open" : "The window shows no calendar";
    if (calendar) {
        try {
            TwVCalendar::CreateItemCursor(cursor, *calendar, events, false, false);
        } catch (const binding::Exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDeleteFilterMacros", e.what());
            reason = e.what();
            // The cursor may have been set before the throw. Clearing it sends the failure through
            // the same message and empty result as a missing calendar.
            cursor.Clear();
        }
    }
    if (!cursor) (void)Show(gui::kMessageOk | gui::kMessageError, TwDeleteFilterMacros::kNoCalendarText, 0, reason);
    return cursor;
}

}  // namespace

uint32_t TwDeleteFilterMacros::Run(bool events) {
    const binding::Reference<objmodel::XCursor> cursor = OpenShownItems(events);
    return cursor ? DeleteRows(*cursor, events) : 0;
}

uint32_t TwDeleteFilterMacros::DeleteRows(objmodel::XCursor& cursor, bool events) {
    // Neither sorted nor grouped: every row is an item.
    uint32_t count = 0;
    // A full pass comes first because the question has to name the number of items before anything
    // is deleted. It leaves the cursor past the last row, so the deletion below positions itself
    // anew with moveLast.
    for (bool on = cursor.moveFirst(); on; on = cursor.moveBy(1)) ++count;
    if (count == 0) {
        (void)Show(gui::kMessageOk | gui::kMessageInfo, kNothingShownText);
        return 0;
    }
    // Any answer but yes, such as closing the box, deletes nothing and returns 0.
    if (Show(gui::kMessageYesNo | gui::kMessageQuestion, events ? kDeleteEventsQuestion : kDeleteTasksQuestion,
             count) != gui::kAnswerYes)
        return 0;

    // From the last row: a removal that reaches the rows at once moves none
    // of those still to come.
    uint32_t removed = 0;
    uint32_t refused = 0;
    std::string reason;  // the first refusal's
    // With five rows the order is 5, 4, 3, 2, 1. If row 3 is refused, the loop still reaches 2 and
    // 1 and ends with removed at 4 and refused at 1.
    for (bool on = cursor.moveLast(); on; on = cursor.moveBy(-1)) {
        try {
            (void)cursor.deleteRow();
            ++removed;
        } catch (const binding::Exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDeleteFilterMacros", e.what());
            // The try block sits inside the loop so that one refusal does not stop the others. The
            // post-increment lets just the first refusal set the reason, while every refusal is
            // logged.
            if (refused++ == 0) reason = e.what();
        }
    }
    if (refused > 0) (void)Show(gui::kMessageOk | gui::kMessageWarning, kRefusedText, refused, reason);
    return removed;
}

void TwDeleteFilterMacros::Register() {
    (void)TwMacroRegistry::Get().Register(UString(kTasksMacro), 0, [](const std::vector<UString>&) { (void)Run(false); });
    (void)TwMacroRegistry::Get().Register(UString(kEventsMacro), 0, [](const std::vector<UString>&) { (void)Run(true); });
}
