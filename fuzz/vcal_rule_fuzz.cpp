// Recurrence rules from vCalendar text: any rule text (a first line as
// "RRULE", the rest as "EXDATE") fills recurrences without a crash or an
// unbounded walk, within an import's expansion budget, and what was read
// writes again; a counted end found by arithmetic is the one a walk finds.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/remote/TwPropertySet.h"
#include "core/vcal/TwVCalendar.h"
#include "core/vcal/TwVNode.h"

namespace {

// The count of a rule text that ends in "#n" (0 < n < 65536), else 0.
uint32_t CountOf(std::string_view rule) {
    while (!rule.empty() && (rule.back() == ' ' || rule.back() == '\t')) rule.remove_suffix(1);
    const size_t blank = rule.find_last_of(" \t");
    const std::string_view token = blank == std::string_view::npos ? rule : rule.substr(blank + 1);
    if (token.size() < 2 || token.size() > 6 || token[0] != '#') return 0;
    uint32_t n = 0;
    for (const char c : token.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n < 65536 ? n : 0;
}

// The arithmetic and the walk agree on where a counted rule ends.
void CheckCountedEnd(const TwRecurrency& read, tools::Date start, uint32_t count) {
    TwRecurrency rule = read;
    rule.EndDate.Reset();
    rule.Exceptions.Clear();
    uint64_t walked = 0;
    const std::optional<tools::Date> computed = TwVCalendar::CountedEndDate(rule, start, count, walked);
    std::vector<tools::DateTime> all;
    const tools::DateTime first(start, tools::Time(0));
    ExpandOccurrences(rule, first, first, kOccurrenceSearchEnd, all, count);
    const std::optional<tools::Date> expected =
        all.empty() ? std::nullopt : std::optional<tools::Date>(all[std::min<size_t>(count, all.size()) - 1].GetDate());
    if (computed != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    // Node texts end at a NUL, as parsed values do.
    std::string rule(text.substr(0, newline));
    std::string exdate(newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1));
    rule = rule.substr(0, rule.find('\0'));
    exdate = exdate.substr(0, exdate.find('\0'));

    TwEvent::Class();
    TwEvent event;
    event.StartDate = tools::DateTime(tools::Date(2024, 2, 29), tools::Time(0));
    auto item = TwVNode::Create("VEVENT");
    item->AddProperty("RRULE").SetText(rule);
    if (!exdate.empty()) item->AddProperty("EXDATE").SetText(exdate);
    {
        binding::Reference<binding::XPropertyAccessor> row;
        TwPropertySet::GetWrapper(row, nullptr, &event);
        TwVCalendar::ExpansionBudget budget;
        TwVCalendar::ReadRecurrences(*item, *row, &budget);
        TwVCalendar calendar;
        auto written = TwVNode::Create("VEVENT");
        calendar.WriteRecurrences(*row, *written);
    }
    const uint32_t count = CountOf(rule);
    if (count > 0 && event.Recurrencies.Count() > 0) {
        CheckCountedEnd(*event.Recurrencies.At(0), event.StartDate.GetDate(), count);
    }
    return 0;
}
