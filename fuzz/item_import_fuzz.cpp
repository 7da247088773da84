// Import files and "twimport.ini" are untrusted: any bytes read as a mapping
// file and through every reader kind without a crash, a hang or a field,
// record or list past its cap, no record holding a byte no text holds;
// every getter answers on every record.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "client/session/TwImportCsvEvents.h"
#include "client/session/TwImportCsvTasks.h"
#include "client/session/TwImportIniMapping.h"
#include "client/session/TwImportTextEvents.h"
#include "client/session/TwImportTextTasks.h"
#include "client/session/TwImportTextYearlyEvents.h"
#include "platform/tools/memory_stream.h"

namespace {

constexpr std::string_view kProperties[] = {"Title", "StartDate", "EndDate", "DueDate", "Reminders", "DayEvent",
                                            "AccessLevel", "Priority", "TaskState", "CompletionPercentage",
                                            "BusyType", "REPEATEDYEARLY", "Categories", "CompletionDate"};

std::unique_ptr<TwImportReader> MakeReader(uint8_t pick, tools::Stream& stream, const TwImportIniMapping& mapping) {
    switch (pick % 5) {
        case 0: return std::make_unique<TwImportCsvTasks>(stream, mapping);
        case 1: return std::make_unique<TwImportCsvEvents>(stream, mapping);
        case 2: return std::make_unique<TwImportTextEvents>(stream);
        case 3: return std::make_unique<TwImportTextTasks>(stream);
        default: return std::make_unique<TwImportTextYearlyEvents>(stream);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    tools::MemoryStream iniStream(data + 1, static_cast<uint32_t>(size - 1));
    TwImportIniMapping mapping;
    (void)mapping.ReadStream(iniStream);
    if (mapping.boolList.size() > TwImportIniMapping::kMaxEntries ||
        mapping.eventsList.size() > TwImportIniMapping::kMaxEntries)
        std::abort();
    for (const auto& line : mapping.eventsList)
        if (line.size() > TwImportIniMapping::kMaxLineValues) std::abort();

    tools::MemoryStream stream(data + 1, static_cast<uint32_t>(size - 1));
    const std::unique_ptr<TwImportReader> reader = MakeReader(data[0], stream, mapping);
    (void)reader->ReadHeader();
    reader->SetExpectedColumns();
    if (reader->GetHeader().size() > TwImportReader::kMaxFields) std::abort();
    uint32_t records = 0;
    while (reader->ReadRecord()) {
        if (++records > TwImportReader::kMaxRecords || reader->GetRecord().size() > TwImportReader::kMaxFields)
            std::abort();
        for (const binding::UString& field : reader->GetRecord()) {
            if (static_cast<size_t>(field.Length()) > TwImportReader::kMaxFieldBytes) std::abort();
            // A record with a byte no text holds is never given out.
            for (const char16_t c : field.View()) {
                if ((c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F) std::abort();
            }
        }
        for (std::string_view property : kProperties) {
            (void)reader->GetBool(property);
            (void)reader->GetInt16(property);
            (void)reader->GetString(property);
            (void)reader->GetDateTime(property);
        }
    }
    return 0;
}
