/*
 * Turns the fields of a delimited text record into the numbers, strings and date-times an import
 * asks for by property name. SetColumns must have named the columns before values are read, since
 * the getters look fields up by name.
 */
#include "client/session/TwImportText.h"

#include <string>

namespace {

// The time that follows a date: "hh:mm:ss".
constexpr size_t kTextTimeLength = 8;

}  // namespace

TwImportText::TwImportText(tools::Stream& stream) : TwImportDelimitedReader(stream) {
    priorityList_.push_back(binding::Wide(kPriorityList));
}

int16_t TwImportText::GetInt16(std::string_view property) {
    const std::string field = binding::Narrow(FieldOf(property));
    if (property == "AccessLevel") return DecimalValue(field) != 0 ? 3 : 2;
    if (property == "Priority") return MapListValue(priorityList_, binding::Wide(field));
    if (property == "REPEATEDYEARLY") return ToInt16(DecimalValue(field));
    return 0;
}

// Fields were decoded by the one rule for both families already.
binding::UString TwImportText::GetString(std::string_view property) { return FieldOf(property); }

tools::DateTime TwImportText::GetDateTime(std::string_view property) {
    const std::string field = binding::Narrow(FieldOf(property));
    const size_t blank = field.find(' ');
    // A date with no blank and time after it gives an empty date-time.
    if (blank == std::string::npos) return {};
    const tools::Date date = ParseDate(std::string_view(field).substr(0, blank));
    const tools::Time time = ParseTime(std::string_view(field).substr(blank + 1, kTextTimeLength));
    // An invalid time drops the date too, so no midnight is made up.
    if (time == kInvalidTime) return {};
    return {date, time};
}

void TwImportText::SetColumns(std::initializer_list<std::string_view> names) {
    columns_.clear();
    for (std::string_view name : names) columns_.push_back(binding::Wide(name));
    // Taken here, so names a subclass adds to columns_ later do not raise the count.
    expectedCount_ = static_cast<int16_t>(columns_.size());
}
