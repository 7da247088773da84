// Writes the records of an import reader as events or tasks into the
// calendar a target names, through the schedule manager service and an item
// cursor, one new item per record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/session/TwImportReader.h"
#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/objmodel/cursor.h"

class TwImportWriteProperty {
public:
    static constexpr size_t nTaskNames = 14;
    static constexpr size_t nEventNames = 15;
    // The properties the import cursor delivers for tasks and for events.
    static const std::array<std::u16string_view, nTaskNames> TaskNames;
    static const std::array<std::u16string_view, nEventNames> EventNames;
    // A reminder this long or longer before its start is not kept.
    static constexpr int64_t kLongestReminderLead = 1209600;

    // The reader has read the header and set its columns.
    explicit TwImportWriteProperty(TwImportReader& reader);
    ~TwImportWriteProperty();
    TwImportWriteProperty(const TwImportWriteProperty&) = delete;
    TwImportWriteProperty& operator=(const TwImportWriteProperty&) = delete;

    void SetProgress(binding::Reference<XStatusIndicator> indicator, const binding::UString& text, int32_t range,
                     int32_t start);
    // One item per record the reader gives. Nothing is written when the
    // manager, the target's cursor descriptor or the calendar is missing.
    void ImportEvents(binding::XPropertyAccessor& target);
    void ImportTasks(binding::XPropertyAccessor& target);
    // The same a few records at a time, for an import in slices: Begin opens
    // the target's cursor (false when it cannot be had), WriteRecords reads
    // at most count records, readable or not, and writes an item for each
    // it can, returning how many it read (0 at the end of the file), and
    // End lets the cursor go.
    bool Begin(binding::XPropertyAccessor& target, bool events);
    uint32_t WriteRecords(uint32_t count);
    void End();
    // Lines of the records the reader skipped, for the caller to show.
    const std::vector<uint32_t>& SkippedLines() const { return reader_.SkippedLines(); }
    // A line of the file and what became of it.
    struct LineNote {
        uint32_t line;
        std::string text;
    };
    // Dates that could not be read and records that are no item, by the
    // line of their record: no date is made up, so an event without its
    // start is left out and another date is left empty.
    const std::vector<LineNote>& GetUnreadDates() const { return unreadDates_; }
    // The skipped records (with unreadableRecord as their text) and the
    // unread dates, in line order, for the report.
    std::vector<LineNote> GetLineNotes(std::string_view unreadableRecord) const;
    uint32_t GetWrittenCount() const { return written_; }

    // Empty when the service, the descriptor or the calendar cannot be had.
    binding::Reference<objmodel::XCursor> OpenCursor(binding::XPropertyAccessor& target, bool events,
                                                     bool clearFilter = false);
    void WriteItem(objmodel::XCursor& cursor, binding::XPropertyAccessor& item, bool events);
    void WriteEventProperty(binding::XPropertyAccessor& item, std::string_view name);
    void WriteTaskProperty(binding::XPropertyAccessor& item, std::string_view name);
    void WriteCommonProperty(binding::XPropertyAccessor& item, std::string_view name);
    void WriteReminder(binding::XPropertyAccessor& item);
    void UpdateProgress();

private:
    void Import(binding::XPropertyAccessor& target, bool events);
    void WriteNumber(binding::XPropertyAccessor& item, std::string_view name, int16_t low, int16_t high);
    void CompleteItem(binding::XPropertyAccessor& item, bool events);
    // False, with the record's dates noted, when it gives a start that
    // cannot be read; notes the other dates that cannot be read.
    bool CheckDates(bool events);
    // A note on the record read last, for the report.
    void Note(const std::string& text);

    TwImportReader& reader_;  // not owned
    binding::Reference<XStatusIndicator> indicator_;
    binding::UString statusText_;
    int32_t range_ = 0;
    int32_t start_ = 0;
    uint32_t written_ = 0;
    std::vector<LineNote> unreadDates_;
    binding::Reference<objmodel::XCursor> cursor_;  // between Begin and End
    binding::Reference<binding::XPropertyAccessor> item_;
    bool events_ = true;
};
