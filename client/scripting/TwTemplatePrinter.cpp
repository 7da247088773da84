/*
 * Turns a print template and a print context into a printout on paper or in a PDF file. Print
 * parses the template, ReadItems fetches events or tasks through a calendar cursor into plain
 * Items, PrintoutBuilder sorts them into typed text lines, and DrawLines puts these on the printer
 * page by page. Reading is finished before the file dialog opens or a job starts, so a calendar
 * failure leaves no job behind. The printer is shared, so Print puts back the file name it
 * replaced.
 */
#include "client/scripting/TwTemplatePrinter.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/frame/TwPrintTemplateInfo.h"
#include "client/options/TwOptions.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/options/TwUIConfiguration.h"
#include "client/scripting/TwManager.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "core/remote/PrivateCursorDescriptor.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/international.h"
#include "platform/gui/message_box.h"
#include "platform/gui/output_device.h"
#include "platform/gui/printer.h"
#include "platform/gui/settings.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/cursor.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XPropertyAccessor;

namespace {

constexpr uint16_t kNoPrinterText = 740;
constexpr uint16_t kWrittenText = 7230;
constexpr uint16_t kCannotStartText = 7231;
constexpr uint16_t kNotFinishedText = 7232;
constexpr uint16_t kBadTemplateText = 7233;
constexpr uint16_t kNoCalendarText = 7234;

// The property names a printout reads; the cursor delivers these only.
constexpr const char16_t* kEventNames[] = {item_names::kUid,       item_names::kTitle,   u"Location",
                                           u"Description",         item_names::kStartDate, item_names::kEndDate,
                                           item_names::kDayEvent};
// ReadRow asks for just the names in these two lists. A new field of Item needs an entry here or
// above as well as a line in ReadRow.
constexpr const char16_t* kTaskNames[] = {item_names::kUid, item_names::kTitle, u"Description", item_names::kStartDate,
                                          u"DueDate"};

constexpr char16_t kRecurringPrefix[] = u"Recurring.";
constexpr int32_t kMarginPoints = 48;
constexpr char kFontFamily[] = "DejaVu Sans";

// Replaces the first $(TARGET) in the text with target. A text without the placeholder is shown as
// loaded, so messages that name no destination can leave target out.
void Show(uint32_t style, uint16_t resId, std::string_view target = {}, const std::string& reason = std::string()) {
    std::string text = binding::Narrow(TwResId(resId).LoadUString());
    const std::string_view placeholder = "$(TARGET)";
    if (const size_t at = text.find(placeholder); at != std::string::npos) {
        text.replace(at, placeholder.size(), target);
    }
    (void)gui::MessageBox(gui::Window(), gui::kMessageOk | style, TextWithReason(text, reason), resId).Execute();
}

// A value that holds only a date becomes that date at midnight: 5 May reads as 5 May 00:00. False
// means the value was neither form, and callers keep that result as the item's has flag.
bool ReadDateTime(const Any& any, tools::DateTime& out) {
    if (objmodel::FromAny(any, out)) return true;
    tools::Date date;
    if (!objmodel::FromAny(any, date)) return false;
    out = tools::DateTime(date, tools::Time(0));
    return true;
}

// events must match the name list the cursor was opened with: it chooses between location, end and
// day flag on one side and the due date on the other. The fields of the other kind keep their
// defaults, and the builder relies on that.
TwTemplatePrinter::Item ReadRow(XPropertyAccessor& row, bool events) {
    TwTemplatePrinter::Item item;
    (void)row.GetPropertyValue(item_names::kUid).GetString(item.uid);
    (void)row.GetPropertyValue(item_names::kTitle).GetString(item.title);
    (void)row.GetPropertyValue(u"Description").GetString(item.description);
    item.hasStart = ReadDateTime(row.GetPropertyValue(item_names::kStartDate), item.start);
    if (events) {
        (void)row.GetPropertyValue(u"Location").GetString(item.location);
        item.hasEnd = ReadDateTime(row.GetPropertyValue(item_names::kEndDate), item.end);
        const Any day = row.GetPropertyValue(item_names::kDayEvent);
        bool flag = false;
        uint8_t byte = 0;
        // The flag is accepted as a boolean or as a byte, where a byte other than 0 means true. A
        // value of another type counts as false.
        item.dayEvent = day.GetBool(flag) ? flag : (day.GetByte(byte) && byte != 0);
    } else {
        item.hasDue = ReadDateTime(row.GetPropertyValue(u"DueDate"), item.due);
    }
    return item;
}

// The last day an event covers: one ending at midnight ends the day before.
tools::Date LastDayOf(const TwTemplatePrinter::Item& item) {
    const tools::Date first = item.start.GetDate();
    // An event without an end, or with an end before its start, covers its start day alone.
    if (!item.hasEnd || item.end.GetDate() < first) return first;
    tools::Date last = item.end.GetDate();
    // An event from 3 May 22:00 to 5 May 00:00 covers 3 and 4 May. One that starts and ends at 3
    // May 00:00 stays on 3 May, because last must lie after first. The end date of an all-day
    // event counts as covered.
    if (last > first && item.end.GetTime().GetTime() == 0 && !item.dayEvent) --last;
    return last;
}

// Orders by start date, then all-day before timed, then by time and title, with items that have no
// start at the end. An all-day event on 4 May thus follows one at 23:00 on 3 May but precedes one
// at 08:00 on 4 May. Each step returns only where the two differ, which keeps the strict ordering
// std::sort requires.
bool StartsBefore(const TwTemplatePrinter::Item& a, const TwTemplatePrinter::Item& b) {
    if (a.hasStart != b.hasStart) return a.hasStart;
    if (a.hasStart && a.start.GetDate() != b.start.GetDate()) return a.start.GetDate() < b.start.GetDate();
    if (a.dayEvent != b.dayEvent) return a.dayEvent;
    if (a.hasStart && a.start.GetTime() != b.start.GetTime()) return a.start.GetTime() < b.start.GetTime();
    return a.title.View() < b.title.View();
}

// Tasks without a due date go last. Only the date part of due is compared, so tasks due on the
// same day are ordered by title.
bool DueBefore(const TwTemplatePrinter::Item& a, const TwTemplatePrinter::Item& b) {
    if (a.hasDue != b.hasDue) return a.hasDue;
    if (a.hasDue && a.due.GetDate() != b.due.GetDate()) return a.due.GetDate() < b.due.GetDate();
    return a.title.View() < b.title.View();
}

// One line of a printout.
enum class LineKind : uint8_t { kTitle, kHeading, kItem, kDetail };
// DrawLines takes font, indent and spacing from kind alone. Text wider than the page is cut with
// an ellipsis and not wrapped.
struct Line {
    LineKind kind;
    std::string text;
};

// Collects the lines of one printout. The constructor puts the title first, then Print calls one
// of Days, Tasks or Details, which appends below it. These take their items by value so that they
// can sort them without touching the caller's list.
class PrintoutBuilder {
public:
    explicit PrintoutBuilder(std::string title) { lines_.push_back({LineKind::kTitle, std::move(title)}); }

    void Days(const std::vector<tools::Date>& days, std::vector<TwTemplatePrinter::Item> events) {
        std::sort(events.begin(), events.end(), StartsBefore);
        for (const tools::Date& day : days) {
            lines_.push_back({LineKind::kHeading, LongDate(day)});
            size_t shown = 0;
            for (const TwTemplatePrinter::Item& event : events) {
                // The test is made afresh for each day, so an event over several days is listed
                // under every shown day it covers. Events without a start cannot be placed and are
                // left out.
                if (!event.hasStart || event.start.GetDate() > day || LastDayOf(event) < day) continue;
                lines_.push_back({LineKind::kItem, Times(event, day) + "   " + binding::Narrow(event.title)});
                if (!event.location.IsEmpty()) lines_.push_back({LineKind::kDetail, binding::Narrow(event.location)});
                ++shown;
            }
            if (shown == 0) lines_.push_back({LineKind::kDetail, "No events"});
        }
    }

    void Tasks(std::vector<TwTemplatePrinter::Item> tasks) {
        std::sort(tasks.begin(), tasks.end(), DueBefore);
        for (const TwTemplatePrinter::Item& task : tasks) {
            // A task without a due date gets its title alone, with no gap in front.
            const std::string due = task.hasDue ? international_.FormatDate(task.due.GetDate(), false) : "";
            lines_.push_back({LineKind::kItem, (due.empty() ? std::string() : due + "   ") + binding::Narrow(task.title)});
        }
        if (tasks.empty()) lines_.push_back({LineKind::kDetail, "No tasks"});
    }

    void Details(std::vector<TwTemplatePrinter::Item> items, bool events) {
        std::sort(items.begin(), items.end(), events ? StartsBefore : DueBefore);
        for (const TwTemplatePrinter::Item& item : items) {
            lines_.push_back({LineKind::kHeading, binding::Narrow(item.title)});
            // The has flags and the empty location decide which lines appear: a task gets no end
            // or location, an event no due date. A task's dayEvent stays false, so its start is
            // printed with a time, while due is printed as a date only.
            if (item.hasStart) lines_.push_back({LineKind::kDetail, "Start: " + DateTimeText(item.start, item.dayEvent)});
            if (item.hasEnd) lines_.push_back({LineKind::kDetail, "End: " + DateTimeText(item.end, item.dayEvent)});
            if (item.hasDue) lines_.push_back({LineKind::kDetail, "Due: " + DateTimeText(item.due, true)});
            if (!item.location.IsEmpty()) lines_.push_back({LineKind::kDetail, "Location: " + binding::Narrow(item.location)});
            const std::string description = binding::Narrow(item.description);
            size_t start = 0;
            // Gives one detail line per line of the description and drops the carriage return of a
            // CRLF ending. Blank lines inside are kept, but a final line break adds none:
            // "a\r\n\r\nb\n" becomes "a", an empty line and "b".
            while (start < description.size()) {
                size_t end = description.find('\n', start);
                if (end == std::string::npos) end = description.size();
                std::string part = description.substr(start, end - start);
                if (!part.empty() && part.back() == '\r') part.pop_back();
                lines_.push_back({LineKind::kDetail, std::move(part)});
                start = end + 1;
            }
        }
        if (items.empty()) lines_.push_back({LineKind::kDetail, "Nothing is selected."});
    }

    const std::vector<Line>& GetLines() const { return lines_; }

private:
    std::string LongDate(tools::Date day) const {
        return international_.GetDayName(day.GetDayOfWeek(), true) + ", " + international_.FormatDate(day, true);
    }
    std::string DateTimeText(const tools::DateTime& value, bool dateOnly) const {
        const std::string date = international_.FormatDate(value.GetDate(), false);
        return dateOnly ? date : date + " " + international_.FormatTime(value.GetTime(), false);
    }
    // The times of an event on day: all day, or from and to where it starts
    // or ends that day.
    std::string Times(const TwTemplatePrinter::Item& event, tools::Date day) const {
        if (event.dayEvent) return "All day";
        // Dots stand for a side that lies on another day. With a 24-hour format, an event from 3
        // May 22:00 to 5 May 09:00 reads "22:00 - ..." on 3 May, "... - ..." on 4 May and "... -
        // 09:00" on 5 May.
        const std::string from = event.start.GetDate() == day ? international_.FormatTime(event.start.GetTime(), false) : "...";
        // Without an end LastDayOf gives the start day, so Days asks for that day only and from is
        // a real time here.
        if (!event.hasEnd) return from;
        const std::string to = event.end.GetDate() == day ? international_.FormatTime(event.end.GetTime(), false) : "...";
        return from + " - " + to;
    }

    // Fetched once per builder and used for every date and time in the printout. It is a member
    // initializer, so it is ready before the constructor body runs.
    gui::International international_ = gui::Settings::GetInternational();
    std::vector<Line> lines_;
};

// Draws the lines page by page; false when the job broke off.
bool DrawLines(gui::Printer& printer, const std::vector<Line>& lines) {
    gui::OutputDevice device(printer);
    // Coordinates are in points from here on, the unit in which the margins, indents and paper
    // size are combined below.
    device.SetMapMode(gui::MapMode{gui::kMapPoint, gui::Point{}});
    device.SetTextColor(0x000000);
    const gui::Size paper = printer.GetPaperSize();
    // Paper 595 points wide leaves 595 - 96 = 499. The floor of 72 keeps the text box wider than
    // the largest indent, 24, on very narrow paper.
    const int32_t width = std::max<int32_t>(paper.width - 2 * kMarginPoints, 72);
    const int32_t bottom = paper.height - kMarginPoints;
    int32_t y = kMarginPoints;
    for (const Line& line : lines) {
        int32_t indent = 0;
        switch (line.kind) {
            case LineKind::kTitle: device.SetFont(kFontFamily, 16, 7); break;
            case LineKind::kHeading: device.SetFont(kFontFamily, 11, 7); break;
            case LineKind::kItem: device.SetFont(kFontFamily, 10, 5); indent = 12; break;
            case LineKind::kDetail: device.SetFont(kFontFamily, 9, 5); indent = 24; break;
        }
        // The height depends on the font, so SetFont must come first. An empty line is measured as
        // "X", which keeps blank description lines visible as a gap.
        const int32_t height = device.GetTextSize(line.text.empty() ? std::string_view("X") : line.text).height;
        // The extra space above a heading is lost when the heading moves to a new page, because y
        // is then reset to the margin.
        if (line.kind == LineKind::kHeading) y += height / 2;
        if (y + height > bottom && y > kMarginPoints) {
            if (!printer.NewPage()) return false;
            y = kMarginPoints;
        }
        device.DrawText(gui::Rect::FromPosSize(gui::Point{kMarginPoints + indent, y}, gui::Size{width - indent, height}),
                        line.text,
                        gui::kTextLeft | gui::kTextTop | gui::kTextEllipsis);
        y += height + (line.kind == LineKind::kTitle ? height / 2 : 2);
    }
    return true;
}

// The cast is not checked at run time, so the list must hold dates. The values are copied, and the
// result does not depend on the list afterwards.
std::vector<tools::Date> DatesOf(const TwValueList& list) {
    std::vector<tools::Date> days;
    for (uint16_t i = 0; i < list.Count(); ++i) days.push_back(*static_cast<const tools::Date*>(list[i]));
    return days;
}

// The same rule as for DatesOf, with UString values in the list.
std::vector<UString> TextsOf(const TwValueList& list) {
    std::vector<UString> texts;
    for (uint16_t i = 0; i < list.Count(); ++i) texts.push_back(*static_cast<const UString*>(list[i]));
    return texts;
}

}  // namespace

// Edits a clone of the configuration, wraps it as a property set and opens a cursor with the
// descriptor read back from that wrapper. When false is returned, out is empty: the early failures
// come before the first row, and the exception path clears it.
bool TwTemplatePrinter::ReadItems(const TwUIConfiguration& configuration, bool events, std::vector<Item>& out,
                                  tools::Date first, tools::Date last, std::string* reason) {
    out.clear();
    const auto fail = [reason](const char* why) {
        if (reason != nullptr) *reason = why;
        return false;
    };
    try {
        // A private copy: the cursor gets our property names, no sorting or
        // grouping, and the configured filter.
        // Made the way the class allocates, so that the owning wrapper can
        // delete it.
        TwObject::Ptr made = configuration.Clone();
        auto* copy = static_cast<TwUIConfiguration*>(made.get());
        TwCursorDescriptor& descriptor = events ? copy->EventCursorDescriptor : copy->TaskCursorDescriptor;
        descriptor.Sorting.Clear();
        descriptor.Grouping.Clear();
        descriptor.PropertyNames.Clear();
        // The range applies to events only and needs both days. Print passes default dates when it
        // wants no range, and the configured container type then stays as it is.
        if (events && first.IsValid() && last.IsValid()) {
            // The occurrences of repeated events are kept apart from the
            // events; a range picks those that meet it.
            if (!descriptor.ContainerType.View().starts_with(kRecurringPrefix)) {
                descriptor.ContainerType = UString(kRecurringPrefix) + descriptor.ContainerType;
            }
            TwValueHolder from;
            InsertDateTime(from, tools::DateTime(first, tools::Time(0)));
            TwValueHolder to;
            // The range is half open. For 3 to 5 May, from is 3 May 00:00 and to is 6 May 00:00,
            // so an event starting at 23:30 on 5 May is still inside.
            InsertDateTime(to, tools::DateTime(last + 1, tools::Time(0)));
            TwPropertyQuery* ends = descriptor.Filter.Append();
            ends->PropertyName = UString(item_names::kEndDate);
            // An event that ended exactly at midnight when the first day begins passes this test
            // too. Days sorts it out later, since LastDayOf puts a timed event of that kind on the
            // day before.
            ends->Operator = TwMatchOp::kGreaterOrEqual;
            ends->Value = from;
            TwPropertyQuery* starts = descriptor.Filter.Append();
            starts->PropertyName = UString(item_names::kStartDate);
            // "Starts before to" is expressed as the negation of greater-or-equal.
            starts->Operator = TwMatchOp::kNot | TwMatchOp::kGreaterOrEqual;
            starts->Value = to;
        }
        for (const char16_t* name : events ? std::span<const char16_t* const>(kEventNames)
                                           : std::span<const char16_t* const>(kTaskNames)) {
            const UString text(name);
            descriptor.PropertyNames.Insert(descriptor.PropertyNames.Count(), &text);
        }
        Reference<XPropertyAccessor> calendar;
        TwPropertySet::GetWrapper(calendar, static_cast<binding::XInterface*>(nullptr), made.get(), 1);
        // Until a wrapper exists, made owns the copy and deletes it on this return. Afterwards
        // made must let go, or the copy would be deleted twice.
        if (!calendar) return fail("the window's calendar settings cannot be read");
        (void)made.release();  // the wrapper owns it now
        const Reference<TwManager> manager = tools::Make<TwManager>();
        const Reference<objmodel::XServiceTimeZone> service = manager->openService(calendar);
        if (!service) return fail("the calendar's server cannot be reached");
        // The zone is set before the calendar is opened, so that the rows are read in it. An empty
        // option falls back to UTC.
        const UString zone = TwClientSession::Get().GetOptions().TimeZoneUid;
        service->setTimeZone(zone.IsEmpty() ? UString(u"UTC") : zone);
        Reference<binding::XInterface> cursorDescriptor;
        if (!calendar->GetPropertyValue(events ? u"EventCursorDescriptor" : u"TaskCursorDescriptor")
                 .GetInterface(cursorDescriptor)) {
            return fail("the window names no calendar");
        }
        const auto factory =
            objmodel::Query<objmodel::XCalendarAccessFactory>(service.get(), objmodel::CalendarAccessFactoryKey());
        const auto set =
            binding::QueryInterfaceAs<XPropertyAccessor>(cursorDescriptor.get(), binding::keys::kXPropertyAccessor);
        if (!factory || !set) return fail("the calendar cannot be opened");
        const Reference<objmodel::XCursor> cursor =
            factory->openCalendar(PrivateCursorDescriptor(set), objmodel::open_mode::kLoadOnce);
        if (!cursor) return fail("the calendar cannot be opened");
        // A cursor without rows skips the loop and still counts as success, so an empty calendar
        // prints as "No events" or "No tasks" and gives no error.
        for (bool on = cursor->moveFirst(); on; on = cursor->moveBy(1)) {
            if (const Reference<XPropertyAccessor> row = cursor->getCurrentRow()) out.push_back(ReadRow(*row, events));
        }
        return true;
    } catch (const binding::Exception& error) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "print", "the calendar cannot be read: " +
                                                                    binding::Narrow(error.Message()));
        // Rows read before the exception are dropped, so a partial list cannot pass for a complete
        // one.
        out.clear();
        if (reason != nullptr) *reason = binding::Narrow(error.Message());
        return false;
    }
}

// Template and printer are checked before the calendar is read. Each failure shows its own
// message, while cancelling the file dialog returns false silently.
bool TwTemplatePrinter::Print(const UString& url, const TwPrintContextDescriptor& context) {
    TwPrintTemplateInfo info;
    // The check for an empty list also protects the access to info.info[0] below.
    if (!info.ReadUrl(url) || info.info.empty()) {
        Show(gui::kMessageError, kBadTemplateText);
        return false;
    }
    gui::Printer& printer = gui::Printer::GetShared();
    if (!printer.IsUsable()) {
        Show(gui::kMessageInfo, kNoPrinterText);
        return false;
    }
    const bool events = info.info[0] == UString(u"event");
    const std::string printout = binding::Narrow(info.printout);
    // For an event template, days is the fallback for each printout value other than "tasks" and
    // "selection". A selection is read without a range, so selected events are found even outside
    // the shown days.
    const bool days = events && printout != "tasks" && printout != "selection";
    std::vector<tools::Date> shown = DatesOf(context.EventViewState.ShownDays);
    // Guarantees at least one day, which front and back below need. They are used as the first and
    // last day of the range, so the list has to be in ascending order.
    if (shown.empty()) shown.push_back(context.EventViewState.CurrentDay);
    std::vector<Item> items;
    std::string reason;
    if (!ReadItems(context.Configuration, events && printout != "tasks", items, days ? shown.front() : tools::Date(),
                   days ? shown.back() : tools::Date(), &reason)) {
        Show(gui::kMessageError, kNoCalendarText, {}, reason);
        return false;
    }
    PrintoutBuilder builder(binding::Narrow(info.title));
    if (printout == "selection") {
        const std::vector<UString> selected =
            TextsOf(events ? context.EventViewState.SelectedUids : context.TaskViewState.SelectedUids);
        // Keeps the items whose uid is selected. With no selection nothing is left, and Details
        // prints a line saying so.
        std::erase_if(items, [&](const Item& item) {
            return std::find(selected.begin(), selected.end(), item.uid) == selected.end();
        });
        builder.Details(std::move(items), events);
    } else if (printout == "tasks" || !events) {
        builder.Tasks(std::move(items));
    } else {
        builder.Days(shown, std::move(items));
    }

    // Without a system printer the printout is a PDF file the user names.
    const std::string keptFile = printer.GetFileName();
    const bool toPdf = printer.GetName().empty();
    if (toPdf) {
        gui::FileDialog dialog(gui::Window(), gui::kFileDialogSave);
        dialog.SetFilter("PDF (*.pdf)");
        dialog.SetTitle("Print to File");
        if (!dialog.Execute()) return false;
        std::string path = dialog.GetPath();
        // Only the part after the last slash is searched for a dot: "/home/a.b/plan" becomes
        // "/home/a.b/plan.pdf", while "plan.v2" stays. Without a slash, npos + 1 wraps to 0 and
        // the whole name is searched.
        if (std::string_view(path).find('.', path.find_last_of('/') + 1) == std::string_view::npos) path += ".pdf";
        printer.SetFileName(path);
    }
    // Copied now, because the messages below are shown after the printer's own file name has been
    // put back.
    const std::string target = printer.IsPrintToFile() ? printer.GetFileName() : printer.GetName();
    // Needed on each way out once the job has been attempted, or a later printout would inherit
    // this file name.
    const auto restore = [&] {
        if (toPdf) printer.SetFileName(keptFile);
    };
    if (!printer.StartJob(binding::Narrow(info.title))) {
        restore();
        Show(gui::kMessageError, kCannotStartText, target);
        return false;
    }
    const bool drawn = DrawLines(printer, builder.GetLines());
    if (!drawn) printer.AbortJob();
    // A job that broke off is aborted and not ended; EndJob can still fail after the last line was
    // drawn.
    const bool finished = drawn && printer.EndJob();
    // Read before restore, which changes the file name this answer may rest on.
    const bool toFile = printer.IsPrintToFile();
    restore();
    if (!finished) {
        Show(gui::kMessageError, kNotFinishedText, target);
        return false;
    }
    if (toFile) Show(gui::kMessageInfo, kWrittenText, target);
    return true;
}

void TwTemplatePrinter::Register() {
    // The hook uses the template's address only. The print context is fetched at each call, so a
    // printout follows the context as it is then and not as it was at registration.
    TwHookRegistry::Get().SetTemplatePrinter(
        [](const UString& url, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
            (void)Print(url, GetTwPrintContextDescriptor());
        });
}
