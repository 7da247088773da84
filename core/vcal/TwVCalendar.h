// vCalendar 1.0 on top of the exchange document: the word/code tables of the
// item codes (each a constexpr table walked by the document's lookups), the
// property names an exchange cursor delivers, and the recurrence rules of an
// event ("RRULE" in the basic rule syntax, "EXDATE"), read and written
// through the property sets of the item and its recurrences.
#pragma once

#include <cstdint>
#include <string>

#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVNode.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwVCalendar : public TwVCObjects {
public:
    // "CLASS"
    static constexpr TwCodeMapping AccessLevelMappings[] = {
        {"PRIVATE", 1}, {"PUBLIC", 2}, {"CONFIDENTIAL", 3}, {nullptr, 0}};
    // "X-METHOD"
    static constexpr TwCodeMapping ItemMethodMappings[] = {
        {"REQUEST", 1}, {"REPLY", 2}, {"CANCEL", 3}, {nullptr, 0}};
    // "X-TASKSTATE"; the order of the rows is kept as exchanged.
    static constexpr TwCodeMapping TaskStateMappings[] = {
        {"COMPLETED", 3}, {"NOTSTARTED", 1}, {"INPROGRESS", 2}, {"WAITING", 4}, {"DEFERRED", 5}, {nullptr, 0}};
    // "X-COMPLETIONPERCENTAGE": tens only; other percentages have no word.
    static constexpr TwCodeMapping TaskComplPercMappings[] = {
        {"0", 0},   {"10", 10}, {"20", 20}, {"30", 30}, {"40", 40},   {"50", 50},
        {"60", 60}, {"70", 70}, {"80", 80}, {"90", 90}, {"100", 100}, {nullptr, 0}};
    // "X-BUSYTYPE"
    static constexpr TwCodeMapping EventBusyTypeMappings[] = {
        {"FREE", 1}, {"TENTATIVE", 2}, {"BUSY", 3}, {"OUTOFOFFICE", 4}, {nullptr, 0}};
    // "ROLE" of "ATTENDEE"; code 2 is written with its first word.
    static constexpr TwCodeMapping ParticipantRoleMappings[] = {
        {"ORGANIZER", 3}, {"X-RESPONSIBLE", 1}, {"ATTENDEE", 2}, {"DELEGATE", 2}, {nullptr, 0}};
    // "STATUS" of "ATTENDEE" when reading.
    static constexpr TwCodeMapping ParticipantStateMappings[] = {
        {"NEEDS ACTION", 1}, {"ACCEPTED", 2}, {"DECLINED", 3}, {"TENTATIVE", 4}, {"CANCELED", 5}, {nullptr, 0}};
    // "STATUS" when writing: state 1 is written without the parameter. Its
    // first row ends a word lookup at once.
    static constexpr TwCodeMapping ReadParticipantStateMappings[] = {
        {nullptr, 1}, {"ACCEPTED", 2}, {"DECLINED", 3}, {"TENTATIVE", 4}, {"CANCELED", 5}, {nullptr, 0}};
    static constexpr TwCodeMapping ItemStateMappings[] = {
        {"NEEDS ACTION", 1}, {"ACCEPTED", 2}, {"DECLINED", 3}, {"TENTATIVE", 4}, {"CANCELED", 5}, {nullptr, 0}};
    // Day words of "RRULE": 1 Monday .. 7 Sunday.
    static constexpr TwCodeMapping WeekDayMappings[] = {
        {"MO", 1}, {"TU", 2}, {"WE", 3}, {"TH", 4}, {"FR", 5}, {"SA", 6}, {"SU", 7}, {nullptr, 0}};
    // Positions of a monthly-by-position "RRULE"; 5, the last, is written "1-".
    static constexpr TwCodeMapping WeekNumberMappings[] = {
        {"1+", 1}, {"2+", 2}, {"3+", 3}, {"4+", 4}, {"1-", 5}, {"LD", 5}, {nullptr, 0}};
    // Alarm property names.
    static constexpr TwCodeMapping ReminderTypeMappings[] = {
        {"DALARM", 1}, {"AALARM", 3}, {"MALARM", 4}, {nullptr, 0}};

    // The properties an exchange cursor delivers: the class's own, then the
    // common ones of every schedule item.
    static constexpr size_t kTaskNameCount = 23;
    static constexpr size_t kEventNameCount = 24;
    static const binding::UString TaskNames[kTaskNameCount];
    static const binding::UString EventNames[kEventNameCount];

    // mode 0, 1 or 2; mode 1 also writes line feeds of quoted values as CR LF.
    explicit TwVCalendar(uint8_t mode = 0);

    uint8_t GetMode() const noexcept { return mode_; }

    // A new sequence of strings: the event names with events set, else the
    // task names.
    static void GetPropertyNames(binding::Sequence& out, bool events);

    // At most one "RRULE" for the recurrence.
    void WriteRecurrenceRule(binding::XPropertyAccessor& recurrence, TwVNode& item);
    // An "RRULE" per element of the row's Recurrencies, then one "EXDATE"
    // holding every exception date (the reader gives them all to the first
    // rule), none without exceptions.
    void WriteRecurrences(binding::XPropertyAccessor& row, TwVNode& item);
    // A recurrence per "RRULE" appended to the row's Recurrencies, then the
    // dates of every "EXDATE" behind the first one's Exceptions.
    static void ReadRecurrences(const TwVNode& item, binding::XPropertyAccessor& row);
    // Fills one recurrence from a rule; start is the item's first day.
    static void ParseRecurrenceRule(const TwVNode& rule, binding::XPropertyAccessor& recurrence, tools::Date start);

    // A new default element behind the last of the owner's list property,
    // through the list's wrapper; empty when the property holds no list.
    static binding::Reference<binding::XPropertyAccessor> AppendListElement(binding::XPropertyAccessor& owner,
                                                                            const binding::UString& name);

    // The rule tokenizer; each removes what it returns from the front of text.
    // The next character after blanks; a blank when nothing is left.
    static char NextRuleChar(std::string& text);
    // The characters up to the next blank (the blank stays).
    static std::string NextRuleToken(std::string& text);
    // A decimal token as a signed 16-bit number; false, text unchanged, for
    // anything else.
    static bool ReadRuleNumber(std::string& text, int16_t& out);
    // ReadRuleNumber, 1 without a number, stored as Frequency.
    static int16_t ReadRuleInterval(binding::XPropertyAccessor& recurrence, std::string& text);
    // The end of a rule from its last token: a date, a count (#n, n > 0: the
    // date of the n-th occurrence) or no end.
    static void ReadRuleEndDate(binding::XPropertyAccessor& recurrence, std::string& text, tools::Date start);

    // The date of a date-time text (YYYYMMDD, "T", time); false when it
    // names no valid day.
    static bool ParseDateText(std::string_view text, tools::Date& out);

private:
    uint8_t mode_;
};
