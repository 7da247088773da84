// Turns time-zone rule source (the "Rule" and "Zone" lines of the public
// zoneinfo source format) into the time-zone text a server imports. Only the
// current state of each zone is taken over: the last line of each zone entry
// and the rules still in force (TO "max").
//
// The input is read twice (rules first, then zones), so it must be able to
// seek back to its start. Lines, tokens and collected rules are capped, so
// no input makes the importer allocate without bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/items/TwRecurrency.h"
#include "core/values/TwDuration.h"
#include "platform/tools/date_time.h"
#include "platform/tools/stream.h"

// One Rule line in force.
struct TwTimeZoneRule {
    std::string name;
    // Type, Frequency, ByWeekDay, DayOfMonth, Month, WeekDay, WeekNumber.
    TwRecurrency recurrence;
    TwDuration saved;
    // The amount saved before the rule's change: that of the rule of the same
    // set whose change comes last before it in the year.
    TwDuration savedBefore;
    tools::Time at;
    uint8_t atKind = 0;  // 0 wall clock, 1 standard time, 2 universal time
};

class TwTimeZoneRuleImporter {
public:
    // Tokens kept of one line; a longer line is neither a rule nor a zone
    // line of the form taken over.
    static constexpr size_t kMaxTokens = 64;
    // Rules in force kept at most; later ones are dropped.
    static constexpr size_t kMaxRules = 4096;
    // Periods written for one zone at most (real zones have two).
    static constexpr uint16_t kMaxPeriods = 64;
    // The text written stops, and Run fails, beyond this size.
    static constexpr uint32_t kMaxOutputBytes = 16u << 20;

    explicit TwTimeZoneRuleImporter(tools::Stream& output) : output_(output) {}

    // Both passes over input. False when input could not be read (a line
    // over tools::Stream::kMaxLineLength, a failed seek), output failed or
    // would pass kMaxOutputBytes; what was written before stays.
    [[nodiscard]] bool Run(tools::Stream& input);

    // The token rules of the format: blanks, tabs, CR and LF separate, "#"
    // starts a comment, double quotes make the characters between them
    // ordinary; empty tokens are dropped.
    static std::vector<std::string> Tokenize(std::string_view line, size_t maxTokens = kMaxTokens + 1);

    static uint16_t MonthFromName(std::string_view name);
    static uint16_t WeekdayFromName(std::string_view name);
    static tools::Time ParseRuleTime(std::string_view text);

    const std::vector<TwTimeZoneRule>& GetRules() const { return rules_; }

private:
    void CollectRule(const std::vector<std::string>& tokens);
    // Sets each collected rule's savedBefore.
    void FindSavedBefore();
    // Writes the zone from the line's tokens, GMTOFF at index first.
    bool WriteZone(const std::vector<std::string>& tokens, size_t first);

    std::vector<TwTimeZoneRule> rules_;
    TwTimeZoneRule current_;  // one record for the whole first pass
    bool continued_ = false;
    std::string zoneName_;
    tools::Stream& output_;
};

// The exported operation: rule source in, time-zone text out.
[[nodiscard]] bool ImportTimeZoneRules(tools::Stream& input, tools::Stream& output);
