// Recurrence rules from vCalendar text: any rule text (a first line as
// "RRULE", a second as "EXDATE") fills recurrences without a crash or an
// unbounded walk, and what was read writes again.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/items/TwEvent.h"
#include "core/remote/TwPropertySet.h"
#include "core/vcal/TwVCalendar.h"
#include "core/vcal/TwVNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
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
        TwVCalendar::ReadRecurrences(*item, *row);
        TwVCalendar calendar;
        auto written = TwVNode::Create("VEVENT");
        calendar.WriteRecurrences(*row, *written);
    }
    return 0;
}
