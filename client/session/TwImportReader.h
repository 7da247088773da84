// The base of the item import's readers: one delimited text file, read
// record by record into field texts that the writer asks for by property
// name (through the expected columns) and converted to the writer's types.
// Import files are untrusted: fields, records and the header are capped;
// a record that cannot be read is skipped and its line kept for the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"
#include "platform/tools/stream.h"

class TwImportReader {
public:
    // Caps on what one file may make us hold.
    static constexpr size_t kMaxFieldBytes = 64 * 1024;
    static constexpr size_t kMaxFields = 256;
    static constexpr size_t kMaxRecordBytes = 1024 * 1024;
    static constexpr uint32_t kMaxRecords = 1000000;
    static constexpr size_t kMaxSkippedLines = 10000;
    // A number that does not fit its 16-bit type: every range check refuses it.
    static constexpr int16_t kOutOfRange = INT16_MIN;
    // Time of a text whose hour or minute lies outside the day.
    static constexpr tools::Time kInvalidTime = tools::Time(-1);

    explicit TwImportReader(tools::Stream& stream);
    TwImportReader(const TwImportReader&) = delete;
    TwImportReader& operator=(const TwImportReader&) = delete;
    virtual ~TwImportReader();

    virtual int16_t MapListValue(const std::vector<binding::UString>& list, const binding::UString& text) const;
    virtual int16_t MapValue(std::string_view property, const binding::UString& text) const;
    virtual void SetExpectedColumns() = 0;
    virtual bool ReadHeader() = 0;
    // False at the end of the file; records that cannot be read are skipped
    // (SkippedLines) and reading goes on with the next one, so one bad line
    // neither ends the import unseen nor loses the records after it.
    virtual bool ReadRecord() = 0;
    // One step of ReadRecord: a record read, one skipped (its line noted),
    // or the end; so that a caller working in slices bounds each slice by
    // what was read, readable or not.
    enum class Outcome { kRecord, kSkipped, kEnd };
    virtual Outcome ReadNext() { return ReadRecord() ? Outcome::kRecord : Outcome::kEnd; }
    virtual bool GetBool(std::string_view property);
    virtual int16_t GetInt16(std::string_view property);
    virtual binding::UString GetString(std::string_view property);
    virtual tools::DateTime GetDateTime(std::string_view property);
    // Asks with message 640 when the header's count is not the expected one.
    virtual bool ConfirmColumnCount();

    int16_t GetKind() const { return kind_; }
    uint32_t GetFileSize() const { return fileSize_; }
    // Where reading stands in the file, for progress.
    virtual uint32_t GetPosition() const { return stream_.Tell(); }
    int16_t GetExpectedCount() const { return expectedCount_; }
    bool AcceptsSurplusColumns() const { return acceptSurplus_; }
    const std::vector<binding::UString>& GetHeader() const { return header_; }
    const std::vector<binding::UString>& GetColumns() const { return columns_; }
    const std::vector<binding::UString>& GetRecord() const { return record_; }
    const std::string& GetDateFormat() const { return dateFormat_; }
    // The first line of every record skipped so far, in file order.
    const std::vector<uint32_t>& SkippedLines() const { return skippedLines_; }
    // The first line of the record read last.
    uint32_t GetRecordLine() const { return recordLine_; }
    // What the record writes for a date property (its field, or its ".Date"
    // and ".Time" fields, trimmed and joined by a blank); empty for nothing.
    std::string WrittenDateTime(std::string_view property) const;

    binding::UString GetColumnName(size_t i) const;
    binding::UString GetRecordField(size_t i) const;
    // The field of the first column named property; empty when none.
    binding::UString FieldOf(std::string_view property) const;

    // A date as year * 10000 + month * 100 + day, 0 when the text gives none;
    // the first date that shows a layout fixes it for the file.
    tools::Date ParseDate(std::string_view text);
    // hour:minute; kInvalidTime for an hour above 23 or a minute above 59.
    static tools::Time ParseTime(std::string_view text);
    // The leading decimal number of a text (blanks and a sign before it),
    // held within +-2^31 so no text overflows.
    static int64_t DecimalValue(std::string_view text);
    // Valid UTF-8 decodes as such, anything else as Windows-1252.
    static binding::UString DecodeField(std::string_view bytes);
    // Kinds of the comma-separated export and of the text layout.
    bool IsCsvKind() const { return (kind_ & 0x0F) != 0; }
    bool IsTextKind() const { return (kind_ & 0xF0) != 0; }

protected:
    static int16_t ToInt16(int64_t n);

    char separator_ = ',';
    char quote_ = '"';
    bool inQuotes_ = false;
    bool acceptSurplus_ = false;
    std::vector<binding::UString> header_;
    std::vector<binding::UString> columns_;
    std::vector<binding::UString> record_;
    uint32_t fileSize_ = 0;
    int16_t kind_ = -1;
    int16_t expectedCount_ = 0;
    std::string dateFormat_;
    tools::Stream& stream_;  // not owned
    std::vector<uint32_t> skippedLines_;
    uint32_t recordLine_ = 0;
};
