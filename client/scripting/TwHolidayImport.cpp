/*
 * Imports a vCalendar file of holidays into the focused window's calendar as all-day events. Run
 * finds the window, and ImportInto asks for the file, parses it, has MakeAllDay rewrite the parsed
 * events in place, and then stores them through an item cursor. The rewriting must come before the
 * import, since the import reads the same object tree. Problems met while parsing or storing are
 * gathered in a report and added to the message shown.
 */
#include "client/scripting/TwHolidayImport.h"

#include <string>

#include "client/frame/TwLastFocusedWindow.h"
#include "client/frame/TwRootFrame.h"
#include "client/session/FillField.h"
#include "client/session/PrepareVCalendarImport.h"
#include "client/session/TwImportReport.h"
#include "client/scripting/TwMacroRegistry.h"
#include "core/values/TwResId.h"
#include "core/vcal/TwVCalendar.h"
#include "core/vcal/TwVNameTable.h"
#include "platform/binding/exception_text.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/file_stream.h"
#include "platform/tools/text.h"

namespace {

constexpr char kComponent[] = "TwHolidayImport";
// Events the import leaves out are renamed to a name no reader takes.
constexpr std::string_view kLeftOut = "X-TW-LEFT-OUT";

std::string Text(uint16_t id) {
    return binding::Narrow(TwResId(id).LoadUString());
}

void Tell(const gui::Window& parent, uint16_t id, uint32_t style, std::string_view field = {},
          std::string_view value = {}, std::string_view more = {}) {
    std::string text = Text(id);
    // An empty field leaves the text as loaded; otherwise the named field is filled, for instance
    // "COUNT" with "12".
    if (!field.empty()) (void)FillField(text, field, value);
    if (!more.empty()) text += "\n\n" + std::string(more);
    gui::MessageBox box(parent, style, text, id);
    (void)box.Execute();
}

// The date of a property's text, and whether a time other than 00:00
// follows it.
bool ReadDate(const TwVNode* property, tools::Date& date, bool& timeOfDay) {
    std::string text;
    if (property == nullptr || !TwVCObjects::GetNarrowText(*property, text)) return false;
    const std::string_view trimmed = tools::Trim(text);
    if (!TwVCalendar::ParseDateText(trimmed, date)) return false;
    // Position 9 lies behind eight date digits and a separator. "20240501" and "20240501T000000"
    // give false, "20240501T083000" gives true. On failure neither output is a result to use.
    timeOfDay = trimmed.size() > 9 && trimmed.substr(9, 6) != "000000";
    return true;
}

}  // namespace

void TwHolidayImport::Register() {
    (void)TwMacroRegistry::Get().Register(binding::UString(kMacro), 0,
                                          [](const std::vector<binding::UString>&) { (void)Run(); });
}

uint32_t TwHolidayImport::Run() {
    TwFrame* root = TwLastFocusedWindow::Get();
    if (root == nullptr) {
        Tell(gui::Window(), kNoWindow, gui::kMessageOk | gui::kMessageInfo);
        return 0;
    }
    return ImportInto(*root);
}

// Looks at the direct children of each top-level object and changes them in place. The returned
// count says how many events still bear their name, so 0 means there is nothing to import.
uint32_t TwHolidayImport::MakeAllDay(TwVCObjects& objects) {
    uint32_t kept = 0;
    for (const auto& envelope : objects.GetObjects()) {
        for (const auto& event : envelope->GetProperties()) {
            if (event->GetNameView() != "VEVENT") continue;
            tools::Date first;
            bool timeOfDay = false;
            // The time of the start is not used; timeOfDay is written again when the end is read.
            if (!ReadDate(event->FindProperty("DTSTART"), first, timeOfDay)) {
                event->SetName(TwVNameTable::Intern(kLeftOut));
                continue;
            }
            // An end at 00:00 (a date alone among them) is the day after the
            // last; an end with a time of day lies on the last.
            tools::Date last = first;
            tools::Date end;
            TwVNode* endNode = event->FindProperty("DTEND");
            // For a start on 1 May, an end of 3 May at 00:00 makes 2 May the last day, while 3 May
            // at 12:00 makes it 3 May. A missing or unreadable end, or one on or before the start
            // date, leaves a single day.
            if (ReadDate(endNode, end, timeOfDay) && end > first) last = timeOfDay ? end : end - 1;
            const std::string from = TwVCalendar::DateTimeText(tools::DateTime(first, tools::Time(0, 0)));
            // The stored end is exclusive, hence the extra day: a last day of 2 May is written as
            // 3 May 00:00, and a one-day holiday still spans 24 hours.
            const std::string to = TwVCalendar::DateTimeText(tools::DateTime(last + 1, tools::Time(0, 0)));
            // The property is there, because ReadDate fails on a null one and the event would have
            // been skipped.
            event->FindProperty("DTSTART")->SetText(from);
            if (endNode != nullptr) {
                endNode->SetText(to);
            } else {
                event->AddTextProperty("DTEND", to);
            }
            event->AddTextProperty("X-DAYEVENT", "TRUE");
            ++kept;
        }
    }
    return kept;
}

uint32_t TwHolidayImport::ImportInto(TwFrame& frame) {
    TwRootFrame* root = dynamic_cast<TwRootFrame*>(frame.GetRoot());
    // The window, data view and calendar used below all come from the root frame, so a frame under
    // another kind of root ends here.
    if (root == nullptr) return 0;
    const gui::Window window = root->GetWindow();
    gui::FileDialog dialog(window, gui::kFileDialogOpen);
    dialog.AddFilter(Text(kFileType) + " (*.vcs)", "*.vcs");
    dialog.SetTitle(Text(kTitle));
    // Cancelling the dialog ends the import without a message.
    if (!dialog.Execute()) return 0;
    tools::FileStream file(dialog.GetPath(), tools::FileStream::kModeRead);
    if (!file.IsOpen()) {
        Tell(window, TwRootFrame::kOpenError, TwRootFrame::kInfoBoxStyle);
        return 0;
    }
    TwVCalendar exchange(0);
    uint32_t kept = 0;
    // A file that cannot be parsed leaves kept at 0 and so shares the message for a file without
    // usable events.
    if (exchange.ReadFromStream(file)) kept = MakeAllDay(exchange);
    if (kept == 0) {
        // What the file held instead of events follows the message.
        TwImportReport report("holidays");
        report.AddParseProblems(exchange);
        Tell(window, kNoEvents, gui::kMessageOk | gui::kMessageInfo, {}, {}, report.GetSkippedText());
        return 0;
    }
    const binding::Reference<binding::XPropertyAccessor> calendar = root->GetCalendarDescriptor();
    if (!calendar) return 0;
    try {
        // Runs on the parsed objects after MakeAllDay and before the import, with the window's own
        // data view and calendar address.
        PrepareVCalendarImport(exchange, root->GetLocalDataView().object, root->GetCalendarUrl());
        binding::Reference<objmodel::XCursor> cursor;
        TwVCalendar::CreateItemCursor(cursor, *calendar, true, true, false);
        exchange.ImportEvents(cursor);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the import stopped: " + binding::ReasonText(e));
        Tell(window, TwRootFrame::kImportStopped, gui::kMessageOk | gui::kMessageError, "REASON", binding::ReasonText(e));
        return 0;
    }
    // Counts what was stored, which can be less than kept when entries are left out during the
    // import.
    const uint32_t added = exchange.GetStoredCount();
    // The count, and every line or entry left out after it.
    TwImportReport report("holidays");
    report.AddImportProblems(exchange);
    Tell(window, kAdded, gui::kMessageOk | (report.HasSkipped() ? gui::kMessageWarning : gui::kMessageInfo), "COUNT",
         std::to_string(added), report.GetSkippedText());
    return added;
}
