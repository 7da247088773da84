/*
 * Copies records from an import reader into new calendar rows. Begin opens a cursor and keeps its
 * row object, WriteRecords pulls records and passes the readable ones to WriteItem, and End
 * disposes the cursor; Import runs the three in one go. WriteItem first has CheckDates judge the
 * record, then writes it column by column, adds the reminder and lets CompleteItem fill in what
 * follows from the values already in the row. Reader, cursor and row are shared state, so the
 * value writers work on the record read last.
 */
#include "client/session/TwImportWriteProperty.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <limits>
#include <string>
#include <utility>

#include "client/session/TwImportCsvEvents.h"
#include "client/session/TwImportCsvTasks.h"
#include "client/session/TwImportTextYearlyEvents.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/remote/PrivateCursorDescriptor.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwCursorDescriptor.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/objmodel/property_set_list.h"
#include "platform/osl/mutex.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XPropertyAccessor;

constexpr uint16_t kImportYearlyRule = 4;
constexpr uint16_t kImportDisplayReminder = 3;

// Empty when the value holds no interface, or one that is no property set, so callers test the
// result before they use it.
Reference<XPropertyAccessor> ImportSetOf(const Any& any) {
    Reference<binding::XInterface> ref;
    if (!any.GetInterface(ref)) return {};
    return binding::QueryInterfaceAs<XPropertyAccessor>(ref.get(), binding::keys::kXPropertyAccessor);
}

Reference<objmodel::XPropertySetList> ImportListOf(const Any& any) {
    Reference<binding::XInterface> ref;
    if (!any.GetInterface(ref)) return {};
    return binding::QueryInterfaceAs<objmodel::XPropertySetList>(ref.get(), objmodel::PropertySetListKey());
}

UString ImportName(std::string_view name) { return binding::Wide(name); }

Any ImportStringAny(const UString& text) {
    Any any;
    any.SetString(text);
    return any;
}

Any ImportNumberAny(uint16_t value) {
    Any any;
    any.SetUInt16(value);
    return any;
}

Any ImportBoolAny(bool value) {
    Any any;
    any.SetBool(value);
    return any;
}

// A stored number, whichever 16-bit type holds it.
bool ImportNumberOf(const Any& any, int32_t& out) {
    // Both types widen to 32 bits without loss: an unsigned 40000 stays 40000 and a signed -1
    // stays -1.
    uint16_t u = 0;
    int16_t s = 0;
    if (any.GetUInt16(u)) {
        out = u;
        return true;
    }
    if (any.GetInt16(s)) {
        out = s;
        return true;
    }
    return false;
}

// True only when the value converts and its date is valid; callers use out only after a true
// result.
bool ImportValidDateOf(const Any& any, tools::DateTime& out) {
    return objmodel::FromAny(any, out) && out.GetDate().IsValid();
}

// A new entry at the end of an item's list property.
Reference<XPropertyAccessor> ImportAppendEntry(XPropertyAccessor& item, const char16_t* name) {
    const Reference<objmodel::XPropertySetList> list = ImportListOf(item.GetPropertyValue(name));
    // A property that holds no list gives an empty reference, and the caller then adds no entry.
    if (!list) return {};
    return ImportSetOf(list->InsertNewAt(list->GetCount()));
}

void ImportClearList(XPropertyAccessor& set, const char16_t* name) {
    if (const Reference<objmodel::XPropertySetList> list = ImportListOf(set.GetPropertyValue(name))) list->RemoveAll();
}

template <size_t N>
Any ImportNamesAny(const std::array<std::u16string_view, N>& names) {
    std::vector<UString> texts(names.begin(), names.end());
    Any any;
    any.SetSequence(binding::Sequence(binding::StringType(), texts.data(), texts.size()));
    return any;
}

}  // namespace

// CompleteItem reads title, description and completion percentage back from the row, so these
// names have to stay in the list. The array size is fixed in the header: a name removed here
// without lowering nTaskNames would leave an empty name at the end.
const std::array<std::u16string_view, TwImportWriteProperty::nTaskNames> TwImportWriteProperty::TaskNames = {
    item_names::kUid,   u"TaskState",   u"CompletionPercentage", item_names::kStartDate,
    u"DueDate",         u"CompletionDate", u"CloseDate",         u"Type",
    item_names::kTitle, u"Description", u"Priority",             u"AccessLevel",
    u"State",           u"Categories"};

// Reminders and Recurrencies are asked for because WriteReminder and CompleteItem append entries
// to those lists through the row.
const std::array<std::u16string_view, TwImportWriteProperty::nEventNames> TwImportWriteProperty::EventNames = {
    item_names::kUid,   item_names::kDayEvent, item_names::kStartDate, item_names::kEndDate, u"BusyType",
    u"Location",        u"Reminders",          u"Recurrencies",        u"Type",              item_names::kTitle,
    u"Description",     u"Priority",           u"AccessLevel",         u"State",             u"Categories"};

TwImportWriteProperty::TwImportWriteProperty(TwImportReader& reader) : reader_(reader) {}

void TwImportWriteProperty::SetProgress(Reference<XStatusIndicator> indicator, const UString& text, int32_t range,
                                        int32_t start) {
    indicator_ = std::move(indicator);
    statusText_ = text;
    range_ = range;
    start_ = start;
}

void TwImportWriteProperty::ImportEvents(XPropertyAccessor& target) { Import(target, true); }

void TwImportWriteProperty::ImportTasks(XPropertyAccessor& target) { Import(target, false); }

void TwImportWriteProperty::Import(XPropertyAccessor& target, bool events) {
    if (!Begin(target, events)) return;
    // A call that reads nothing ends the loop. Skipped records count as read, so a run of
    // unreadable ones does not stop the import early.
    while (WriteRecords(UINT32_MAX) > 0) {
    }
    End();
}

// Disposes the cursor of a sliced import that was given up before its End.
TwImportWriteProperty::~TwImportWriteProperty() { End(); }

// An import still open is ended first, so its cursor is not left undisposed. The written count and
// the notes are not reset: they add up over all imports made with the same object.
bool TwImportWriteProperty::Begin(XPropertyAccessor& target, bool events) {
    End();
    cursor_ = OpenCursor(target, events);
    if (!cursor_) return false;
    // The row object is fetched once and used for every record; WriteItem moves the cursor to a
    // new row before it fills it.
    item_ = cursor_->getCurrentRow();
    if (!item_) {
        End();
        return false;
    }
    events_ = events;
    return true;
}

uint32_t TwImportWriteProperty::WriteRecords(uint32_t count) {
    uint32_t read = 0;
    while (cursor_ && item_ && read < count) {
        const TwImportReader::Outcome outcome = reader_.ReadNext();
        if (outcome == TwImportReader::Outcome::kEnd) break;
        // Counted before the outcome is looked at: a slice of 10 with 3 unreadable records reads
        // 10 and writes at most 7. This bounds the work of a slice even in a badly damaged file.
        ++read;
        UpdateProgress();
        if (outcome == TwImportReader::Outcome::kRecord) WriteItem(*cursor_, *item_, events_);
    }
    // Also 0 when count is 0 or no cursor is open, not just at the end of the file.
    return read;
}

// May be called at any time and more than once: the exchange empties cursor_ before the dispose,
// so a second call finds nothing to do. The row is let go before the cursor it came from.
void TwImportWriteProperty::End() {
    item_.Clear();
    if (const Reference<objmodel::XCursor> cursor = std::exchange(cursor_, {})) {
        if (auto component = binding::QueryInterfaceAs<binding::XComponent>(cursor.get(), binding::keys::kXComponent))
            component->dispose();
    }
}

// Goes from the schedule manager to the target's service, on to its calendar factory, and opens
// the cursor with the descriptor configured for events or tasks. Each missing link ends the way
// with an empty reference, which Begin reports as false.
Reference<objmodel::XCursor> TwImportWriteProperty::OpenCursor(XPropertyAccessor& target, bool events,
                                                               bool clearFilter) {
    const Reference<binding::XInterface> manager =
        binding::ServiceManager::Instance().CreateInstance(UString(objmodel::kScheduleManagerService));
    const auto access = objmodel::Query<objmodel::XServiceAccess>(manager.get(), objmodel::ServiceAccessKey());
    if (!access) return {};
    const Reference<objmodel::XServiceTimeZone> service = access->openService(Reference<XPropertyAccessor>(&target));
    const auto factory =
        objmodel::Query<objmodel::XCalendarAccessFactory>(service.get(), objmodel::CalendarAccessFactoryKey());
    if (!factory) return {};
    const Reference<XPropertyAccessor> configured =
        ImportSetOf(target.GetPropertyValue(events ? u"EventCursorDescriptor" : u"TaskCursorDescriptor"));
    if (!configured) return {};
    const Reference<XPropertyAccessor> descriptor = PrivateCursorDescriptor(configured);
    ImportClearList(*descriptor, u"Sorting");
    ImportClearList(*descriptor, u"Grouping");
    // The configured filter stays in force unless the caller asks otherwise, while sorting and
    // grouping are dropped in both cases.
    if (clearFilter) ImportClearList(*descriptor, u"Filter");
    descriptor->SetPropertyValue(u"PropertyNames", events ? ImportNamesAny(EventNames) : ImportNamesAny(TaskNames));
    return factory->openCalendar(descriptor, objmodel::open_mode::kLoadNothing);
}

std::vector<TwImportWriteProperty::LineNote> TwImportWriteProperty::GetLineNotes(
    std::string_view unreadableRecord) const {
    std::vector<LineNote> notes;
    for (const uint32_t line : SkippedLines()) notes.push_back({line, std::string(unreadableRecord)});
    notes.insert(notes.end(), unreadDates_.begin(), unreadDates_.end());
    // The sort is stable, so several notes on one record, which share its line, keep the order in
    // which CheckDates made them.
    std::stable_sort(notes.begin(), notes.end(), [](const LineNote& a, const LineNote& b) { return a.line < b.line; });
    return notes;
}

// Runs before a row is inserted, so a record turned down here leaves nothing behind in the cursor.
// The result is false for an event without a readable start and for a task with no content; other
// bad dates are only noted.
bool TwImportWriteProperty::CheckDates(bool events) {
    static constexpr std::string_view kEventDates[] = {"StartDate", "EndDate", "Reminders"};
    static constexpr std::string_view kTaskDates[] = {"StartDate", "DueDate", "CompletionDate", "CloseDate"};
    bool startRead = true;
    bool anyDate = false;
    for (const std::string_view name : events ? std::span<const std::string_view>(kEventDates)
                                              : std::span<const std::string_view>(kTaskDates)) {
        if (reader_.GetDateTime(name).GetDate().IsValid()) {
            anyDate = true;
            continue;
        }
        // The written text tells a date that is missing from one that cannot be read: an empty
        // text gets no note, except for an event's start, while "abc" is noted and quoted.
        const std::string written = reader_.WrittenDateTime(name);
        // An event is where its start is: a record without one is no event.
        if (events && name == "StartDate" && written.empty()) {
            Note("the record gives no StartDate, so it was left out");
            startRead = false;
            continue;
        }
        // A reminder switched off needs no date.
        if (written.empty() || (name == "Reminders" && !reader_.GetBool("Reminders.Bool"))) continue;
        const bool start = events && name == "StartDate";
        // These endings promise what later steps do: CompleteItem derives the end, WriteReminder
        // sets nothing without a valid date, and WriteTaskProperty stores an empty value.
        const char* what = start                ? ", so the record was left out"
                           : name == "EndDate"  ? "; the end follows from the start"
                           : name == "Reminders" ? "; no reminder was set"
                                                : "; the date was left empty";
        Note(std::string(name) + " \"" + written + "\" cannot be read" + what);
        // Once false it stays false, yet the loop goes on so that the record's other bad dates are
        // noted too.
        startRead = startRead && !start;
    }
    // A task needs a title, a description or a date: a record that gives
    // none of them was not read as one.
    const auto blank = [this](std::string_view name) {
        return binding::Narrow(reader_.GetString(name)).find_first_not_of(" \t") == std::string::npos;
    };
    // Unreadable dates do not count as dates. A task with nothing but a DueDate of "abc" therefore
    // gets two notes, one for the date and one for the record, and is left out.
    if (!events && !anyDate && blank("Title") && blank("Description")) {
        Note("the record gives no Title, Description or date, so it was left out");
        return false;
    }
    return startRead;
}

void TwImportWriteProperty::Note(const std::string& text) {
    // Past the limit further notes are dropped, which keeps the list bounded for a large broken
    // file; the import itself goes on unchanged.
    if (unreadDates_.size() < TwImportReader::kMaxSkippedLines) unreadDates_.push_back({reader_.GetRecordLine(), text});
}

void TwImportWriteProperty::WriteItem(objmodel::XCursor& cursor, XPropertyAccessor& item, bool events) {
    // No date is made up: an event whose start cannot be read is not written.
    if (!CheckDates(events)) return;
    cursor.insertNewRow();
    UString uid;
    MakeUniqueId(uid);
    item.SetPropertyValue(item_names::kUid, ImportStringAny(uid));
    for (const UString& column : reader_.GetColumns()) {
        // An empty name marks a column the layout skips.
        if (column.IsEmpty()) continue;
        const std::string full = binding::Narrow(column);
        // Only the part before the first dot names the property, so "Reminders.Bool" gives
        // "Reminders"; a name without a dot is kept whole. The view points into full, which has to
        // live as long as name is used.
        const std::string_view name = std::string_view(full).substr(0, full.find('.'));
        if (events) {
            WriteEventProperty(item, name);
        } else {
            WriteTaskProperty(item, name);
        }
    }
    // A reminder is built from several columns at once, so it waits until the loop is done; the
    // loop itself writes nothing for "Reminders".
    if (events) WriteReminder(item);
    // Has to follow the column loop, whose values it reads back from the row, and precede
    // updateRow, which stores the row.
    CompleteItem(item, events);
    (void)cursor.updateRow();
    ++written_;
}

// Derives values from what the row now holds. The order of the steps matters, since the end date
// set by one step is seen, and may be replaced, by the next.
void TwImportWriteProperty::CompleteItem(XPropertyAccessor& item, bool events) {
    UString title;
    UString description;
    if (item.GetPropertyValue(item_names::kTitle).GetString(title) && title.IsEmpty() &&
        item.GetPropertyValue(u"Description").GetString(description) && !description.IsEmpty()) {
        // The title becomes the first line of the description: "Buy milk\r\nand bread" gives "Buy
        // milk". A description without a line break is taken whole.
        std::u16string_view text = description.View();
        const size_t lf = text.find(u'\n');
        if (lf != std::u16string_view::npos) {
            text = text.substr(0, lf);
            // A line ended by CR LF keeps no CR in the title.
            if (!text.empty() && text.back() == u'\r') text.remove_suffix(1);
        }
        item.SetPropertyValue(item_names::kTitle, ImportStringAny(UString(text)));
    }

    const int16_t kind = reader_.GetKind();
    int32_t percentage = 0;
    if (!events && kind == TwImportCsvTasks::kKind && ImportNumberOf(item.GetPropertyValue(u"CompletionPercentage"), percentage) &&
        percentage == 100) {
        // Replaces any completion date the file gave for a finished task of this kind.
        item.SetPropertyValue(u"CompletionDate", objmodel::ToAny(tools::Date::Today()));
    }

    tools::DateTime start;
    tools::DateTime end;
    bool dayEvent = false;
    // Has to come before the general rule below, which would give an all-day event without an end
    // its own start as the end. A start on 5 March ends on 6 March at 0:00 instead.
    if (events && kind == TwImportCsvEvents::kKind && item.GetPropertyValue(item_names::kDayEvent).GetBool(dayEvent) &&
        dayEvent && !ImportValidDateOf(item.GetPropertyValue(item_names::kEndDate), end) &&
        ImportValidDateOf(item.GetPropertyValue(item_names::kStartDate), start)) {
        item.SetPropertyValue(item_names::kEndDate,
                              objmodel::ToAny(tools::DateTime(start.GetDate() + 1, tools::Time(0, 0))));
    }

    // An end that is missing, cannot be read or lies before the start is
    // the start.
    if (events && ImportValidDateOf(item.GetPropertyValue(item_names::kStartDate), start) &&
        (!ImportValidDateOf(item.GetPropertyValue(item_names::kEndDate), end) || end < start)) {
        // A start at 14:00 with an end at 13:00 on the same day becomes an event from 14:00 to
        // 14:00.
        item.SetPropertyValue(item_names::kEndDate, objmodel::ToAny(start));
    }

    if (events && kind == TwImportTextYearlyEvents::kKind &&
        ImportValidDateOf(item.GetPropertyValue(item_names::kStartDate), start)) {
        // Overrides the end the step above may have set to the start: a yearly event on 31
        // December ends on 1 January at 0:00.
        item.SetPropertyValue(item_names::kEndDate,
                              objmodel::ToAny(tools::DateTime(start.GetDate() + 1, tools::Time(0, 0))));
        // Any other number leaves a single all-day event without a rule.
        if (reader_.GetInt16("REPEATEDYEARLY") == 1) {
            if (const Reference<XPropertyAccessor> rule = ImportAppendEntry(item, u"Recurrencies")) {
                rule->SetPropertyValue(u"ByWeekDay", ImportBoolAny(false));
                rule->SetPropertyValue(u"Type", ImportNumberAny(kImportYearlyRule));
                rule->SetPropertyValue(u"Frequency", ImportNumberAny(1));
                // Month and day come from the start, so the rule repeats on the event's own date.
                rule->SetPropertyValue(u"Month", ImportNumberAny(start.GetDate().GetMonth()));
                rule->SetPropertyValue(u"DayOfMonth", ImportNumberAny(start.GetDate().GetDay()));
                // An empty value gives the rule no end date.
                rule->SetPropertyValue(item_names::kEndDate, Any());
            }
        }
    }
}

// A name handled here is unknown to WriteCommonProperty, so the call at the end writes no property
// twice. A name neither knows is ignored.
void TwImportWriteProperty::WriteEventProperty(XPropertyAccessor& item, std::string_view name) {
    if (name == "StartDate" || name == "EndDate") {
        const tools::DateTime value = reader_.GetDateTime(name);
        // An invalid date leaves the row's value alone; CompleteItem then settles the end.
        if (value.GetDate().IsValid()) item.SetPropertyValue(ImportName(name), objmodel::ToAny(value));
    } else if (name == "DayEvent") {
        item.SetPropertyValue(ImportName(name), ImportBoolAny(reader_.GetBool(name)));
    } else if (name == "Location") {
        item.SetPropertyValue(ImportName(name), ImportStringAny(reader_.GetString(name)));
    } else if (name == "BusyType") {
        WriteNumber(item, name, 1, 4);
    }
    WriteCommonProperty(item, name);
}

void TwImportWriteProperty::WriteTaskProperty(XPropertyAccessor& item, std::string_view name) {
    if (name == "StartDate" || name == "DueDate" || name == "CompletionDate" || name == "CloseDate") {
        const tools::Date date = reader_.GetDateTime(name).GetDate();
        // Tasks store the date without its time. Unlike for events, an invalid date is written as
        // an empty value, so the property is cleared.
        item.SetPropertyValue(ImportName(name), date.IsValid() ? objmodel::ToAny(date) : Any());
    } else if (name == "TaskState") {
        WriteNumber(item, name, 1, 5);
    } else if (name == "CompletionPercentage") {
        // Zero is a real value here, whereas the other numbers start at 1.
        WriteNumber(item, name, 0, 100);
    }
    WriteCommonProperty(item, name);
}

void TwImportWriteProperty::WriteCommonProperty(XPropertyAccessor& item, std::string_view name) {
    if (name == "Title" || name == "Description") {
        item.SetPropertyValue(ImportName(name), ImportStringAny(reader_.GetString(name)));
    } else if (name == "AccessLevel") {
        WriteNumber(item, name, 1, 3);
    } else if (name == "State" || name == "Priority") {
        WriteNumber(item, name, 1, 5);
    } else if (name == "Categories") {
        std::u16string text(reader_.GetString(name).View());
        for (char16_t& c : text) {
            // Semicolons become commas, so "Work;Home" is stored as "Work,Home".
            if (c == u';') c = u',';
        }
        item.SetPropertyValue(ImportName(name), ImportStringAny(UString(text)));
    }
}

void TwImportWriteProperty::WriteNumber(XPropertyAccessor& item, std::string_view name, int16_t low, int16_t high) {
    const int16_t value = reader_.GetInt16(name);
    // A number outside the range is dropped, not moved to the nearest bound: a Priority of 9 with
    // the range 1 to 5 leaves the property as it was.
    if (value >= low && value <= high) item.SetPropertyValue(ImportName(name), ImportNumberAny(static_cast<uint16_t>(value)));
}

// Reads start and reminder from the reader, not from the row, and adds nothing unless both are
// valid and the reminder is switched on.
void TwImportWriteProperty::WriteReminder(XPropertyAccessor& item) {
    const tools::DateTime start = reader_.GetDateTime("StartDate");
    if (!start.GetDate().IsValid()) return;
    const tools::DateTime reminder = reader_.GetDateTime("Reminders");
    if (!reminder.GetDate().IsValid()) return;
    if (!reader_.GetBool("Reminders.Bool")) return;
    // Both times are counted in seconds from midnight of the start's day. A start at 10:00 is
    // 36000 and a reminder at 9:45 is 35100, so the offset is -900; a reminder on an earlier day
    // has a negative count of its own.
    const int64_t offset = reminder.SecondsSince(start.GetDate()) - start.SecondsSince(start.GetDate());
    // A reminder at the start itself is kept, one after it is not. A lead of 1209599 seconds
    // passes and 1209600 does not, which also makes the offset fit the 32-bit cast below.
    if (offset > 0 || -offset >= kLongestReminderLead) return;
    const Reference<XPropertyAccessor> entry = ImportAppendEntry(item, u"Reminders");
    if (!entry) return;
    entry->SetPropertyValue(u"Offset", objmodel::DurationToAny(static_cast<int32_t>(offset)));
    entry->SetPropertyValue(u"Type", ImportNumberAny(kImportDisplayReminder));
    entry->SetPropertyValue(u"Action", ImportStringAny(UString()));
}

void TwImportWriteProperty::UpdateProgress() {
    if (!indicator_) return;
    const uint32_t position = reader_.GetPosition();
    const uint32_t size = reader_.GetFileSize();
    // A position at or past the size counts as finished, and an empty file does too, so there is
    // no division by zero.
    const double fraction = (position < size && size != 0) ? static_cast<double>(position) / size : 1.0;
    // The file's share is mapped onto the caller's part of the bar: with start 10 and range 80,
    // position 500 of 2000 gives 30.
    double value = std::trunc(range_ * fraction + start_);
    // Sums past the ends are held there rather than wrapped.
    value = std::fmax(value, std::numeric_limits<int32_t>::min());
    value = std::fmin(value, std::numeric_limits<int32_t>::max());
    indicator_->setText(statusText_);
    indicator_->setValue(static_cast<int32_t>(value));
}
