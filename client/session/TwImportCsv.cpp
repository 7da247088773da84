/*
 * Turns the text fields of one delimited record into typed property values. MatchHeader names the
 * columns from the header already read, and the getters find a field by looking up its property
 * among those names, so matching has to come before any value is asked for. List texts go through
 * the ini mapping, while a date and its time are joined from two columns.
 */
#include "client/session/TwImportCsv.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr std::string_view kDateSuffix = ".Date";
constexpr std::string_view kTimeSuffix = ".Time";

// Counts matching pairs, so a name that stands twice on both sides adds 4, not 2.
size_t CountHeaderMatches(const std::vector<binding::UString>& header, const std::vector<binding::UString>& candidate) {
    size_t score = 0;
    for (const binding::UString& name : header)
        for (const binding::UString& other : candidate)
            if (name == other) ++score;
    return score;
}

// The leading floating-point number of a text, 0 when there is none.
double LeadingFloatValue(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // std::from_chars takes no leading plus sign, so it is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double x = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), x);
    return result.ec == std::errc() ? x : 0.0;
}

}  // namespace

TwImportCsv::TwImportCsv(tools::Stream& stream) : TwImportDelimitedReader(stream) { (void)mapping_.Read(); }

TwImportCsv::TwImportCsv(tools::Stream& stream, TwImportIniMapping mapping)
    : TwImportDelimitedReader(stream), mapping_(std::move(mapping)) {}

int16_t TwImportCsv::MapValue(std::string_view property, const binding::UString& text) const {
    if (property == "Priority") return MapListValue(mapping_.priorityList, text);
    if (property == "Reminders.Bool" || property == "DayEvent") return MapListValue(mapping_.boolList, text);
    // Shares the yes/no list: a nonzero entry gives 1, zero gives 2.
    if (property == "AccessLevel") return MapListValue(mapping_.boolList, text) != 0 ? 1 : 2;
    if (property == "TaskState") return MapListValue(mapping_.stateList, text);
    return 0;
}

bool TwImportCsv::GetBool(std::string_view property) {
    const binding::UString name = binding::Wide(property);
    // A record may hold fewer fields than there are columns, so both lengths bound the search and
    // a missing field reads as false.
    for (size_t i = 0; i < columns_.size() && i < record_.size(); ++i)
        if (columns_[i] == name) return MapListValue(mapping_.boolList, record_[i]) != 0;
    return false;
}

int16_t TwImportCsv::GetInt16(std::string_view property) {
    const binding::UString field = FieldOf(property);
    if (property == "CompletionPercentage") {
        const double x = LeadingFloatValue(binding::Narrow(field));
        // Rounds a fraction to whole tens of percent: 0.47 becomes 5.2, then 5, then 50.
        const double percent = std::trunc((x + 0.05) * 10) * 10;
        // The negated form also catches NaN, which fails both comparisons, before the cast.
        if (!(percent > INT16_MIN && percent <= INT16_MAX)) return kOutOfRange;
        return static_cast<int16_t>(percent);
    }
    if (property == "Priority" || property == "AccessLevel" || property == "TaskState")
        return MapValue(property, field);
    if (property == "BusyType") {
        const int64_t n = DecimalValue(binding::Narrow(field));
        switch (n) {
            case 1: return 2;
            case 2: return 3;
            case 3: return 1;
            default: return ToInt16(n);
        }
    }
    return 0;
}

tools::DateTime TwImportCsv::GetDateTime(std::string_view property) {
    const binding::UString dateName = binding::Wide(std::string(property) + std::string(kDateSuffix));
    const binding::UString timeName = binding::Wide(std::string(property) + std::string(kTimeSuffix));
    tools::Date date;
    tools::Time time;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i] == dateName) date = ParseDate(binding::Narrow(GetRecordField(i)));
        if (columns_[i] == timeName) time = ParseTime(binding::Narrow(GetRecordField(i)));
    }
    // An invalid time discards the date too; without a time column the default time stays.
    if (time == kInvalidTime) return {};
    return {date, time};
}

void TwImportCsv::MatchHeader(const std::vector<std::vector<binding::UString>>& candidates,
                              const std::vector<std::string_view>& exportColumns,
                              const std::vector<std::string_view>& defaults) {
    columns_.clear();
    const std::vector<binding::UString>* winner = nullptr;
    size_t best = 0;
    for (const auto& candidate : candidates) {
        const size_t score = CountHeaderMatches(header_, candidate);
        // Strictly greater, so the earlier candidate wins a tie and a score of 0 leaves the
        // defaults in place.
        if (score > best) {
            best = score;
            winner = &candidate;
        }
    }
    if (winner == nullptr) {
        for (std::string_view name : defaults) columns_.push_back(binding::Wide(name));
    } else {
        // Columns follow the file's order: with a candidate of A, B, a file headed B, A gets the
        // second export name, then the first. An unknown name keeps an empty entry so that later
        // indexes still line up with record_.
        for (const binding::UString& name : header_) {
            binding::UString column;
            for (size_t j = 0; j < winner->size(); ++j) {
                if ((*winner)[j] == name) {
                    if (j < exportColumns.size()) column = binding::Wide(exportColumns[j]);
                    break;
                }
            }
            columns_.push_back(column);
        }
    }
    // ReadNext skips records with more fields than this unless acceptSurplus_ is set.
    expectedCount_ = static_cast<int16_t>(columns_.size());
}
