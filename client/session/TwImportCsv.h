// The comma-separated export of a foreign organiser: columns found by its
// header through the header lines of "twimport.ini", and yes/no, priority
// and state texts mapped to our numbers through that file.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "client/session/TwImportDelimitedReader.h"
#include "client/session/TwImportIniMapping.h"

class TwImportCsv : public TwImportDelimitedReader {
public:
    // The properties the export's task and event positions feed; an empty
    // name is a column that is skipped. ".Date", ".Time" and ".Bool" name
    // parts of the property before them.
    static constexpr std::array<std::string_view, 20> TaskExportColumns = {
        "Title", "StartDate.Date", "DueDate.Date", "Reminders.Bool", "Reminders.Date",
        "Reminders.Time", "CompletionDate.Date", "CompletionPercentage", "", "",
        "", "Categories", "", "Description", "Priority",
        "AccessLevel", "", "", "", "TaskState"};
    static constexpr std::array<std::string_view, 22> EventExportColumns = {
        "Title", "StartDate.Date", "StartDate.Time", "EndDate.Date", "EndDate.Time", "DayEvent",
        "Reminders.Bool", "Reminders.Date", "Reminders.Time", "", "", "",
        "", "", "Categories", "Description", "Location", "",
        "Priority", "AccessLevel", "", "BusyType"};
    // Without a matching header: the tasks' positions, and for events this
    // older layout of 21 columns.
    static constexpr std::array<std::string_view, 21> DefaultEventColumns = {
        "Title", "StartDate.Date", "StartDate.Time", "EndDate.Date", "EndDate.Time", "DayEvent",
        "Reminders.Bool", "Reminders.Date", "Reminders.Time", "", "", "", "", "",
        "Description", "Categories", "Location", "Priority", "AccessLevel", "", "BusyType"};

    // Reads "twimport.ini" (Read); a missing file leaves the mapping empty.
    explicit TwImportCsv(tools::Stream& stream);
    TwImportCsv(tools::Stream& stream, TwImportIniMapping mapping);

    int16_t MapValue(std::string_view property, const binding::UString& text) const override;
    bool GetBool(std::string_view property) override;
    int16_t GetInt16(std::string_view property) override;
    tools::DateTime GetDateTime(std::string_view property) override;

    const TwImportIniMapping& GetMapping() const { return mapping_; }

protected:
    // Columns from the best matching candidate header, else the defaults.
    template <size_t N, size_t M>
    void MatchHeader(const std::vector<std::vector<binding::UString>>& candidates,
                     const std::array<std::string_view, N>& exportColumns,
                     const std::array<std::string_view, M>& defaults) {
        MatchHeader(candidates, std::vector<std::string_view>(exportColumns.begin(), exportColumns.end()),
                    std::vector<std::string_view>(defaults.begin(), defaults.end()));
    }
    void MatchHeader(const std::vector<std::vector<binding::UString>>& candidates,
                     const std::vector<std::string_view>& exportColumns,
                     const std::vector<std::string_view>& defaults);

private:
    TwImportIniMapping mapping_;
};
