#include "client/session/TwImportReader.h"

#include <algorithm>
#include <limits>

#include "core/values/TwResId.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"

namespace {

constexpr uint16_t kColumnCountQuestion = 640;
constexpr std::string_view kFilePlaceholder = "$(NOC_FILE)";
constexpr std::string_view kExpectPlaceholder = "$(NOC_EXPECT)";

bool IsDateDigit(char c) { return c >= '0' && c <= '9'; }

void ReplaceFirstPlaceholder(std::string& text, std::string_view key, std::string_view value) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
}

bool IsValidUtf8Field(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

TwImportReader::TwImportReader(tools::Stream& stream) : stream_(stream) {
    const uint32_t start = stream_.Tell();
    fileSize_ = stream_.Seek(tools::Stream::kSeekToEnd);
    stream_.Seek(start);
    // A byte-order mark says UTF-8; the fields say it again on their own.
    uint8_t bom[3] = {};
    if (stream_.Remaining() >= 3 && stream_.ReadBytes(bom, 3) == 3 && bom[0] == 0xEF && bom[1] == 0xBB &&
        bom[2] == 0xBF)
        return;
    stream_.ResetError();
    stream_.Seek(start);
}

TwImportReader::~TwImportReader() = default;

int16_t TwImportReader::MapListValue(const std::vector<binding::UString>& list,
                                     const binding::UString& text) const {
    const std::string key = binding::Narrow(text);
    for (const binding::UString& entry : list) {
        const std::string e = binding::Narrow(entry);
        const size_t at = e.find(key);
        if (at == std::string::npos) continue;
        const size_t start = at + key.size();
        const size_t close = e.find(')', start);
        if (close == std::string::npos || close < start + 1) return 0;
        return ToInt16(DecimalValue(std::string_view(e).substr(start + 1, close - start - 1)));
    }
    return 0;
}

int16_t TwImportReader::MapValue(std::string_view, const binding::UString&) const { return 0; }

bool TwImportReader::GetBool(std::string_view) { return false; }

int16_t TwImportReader::GetInt16(std::string_view) { return 0; }

binding::UString TwImportReader::GetString(std::string_view property) { return FieldOf(property); }

tools::DateTime TwImportReader::GetDateTime(std::string_view) { return {}; }

bool TwImportReader::ConfirmColumnCount() {
    if (header_.size() == static_cast<size_t>(std::max<int16_t>(expectedCount_, 0))) return true;
    std::string text = binding::Narrow(TwResId(kColumnCountQuestion).LoadUString());
    ReplaceFirstPlaceholder(text, kFilePlaceholder, std::to_string(header_.size()));
    ReplaceFirstPlaceholder(text, kExpectPlaceholder, std::to_string(expectedCount_));
    gui::MessageBox box(gui::Window(), gui::kMessageYesNo | gui::kMessageQuestion, text, kColumnCountQuestion);
    if (box.Execute() != gui::kAnswerYes) return false;
    acceptSurplus_ = true;
    return true;
}

binding::UString TwImportReader::GetColumnName(size_t i) const {
    return i < columns_.size() ? columns_[i] : binding::UString();
}

binding::UString TwImportReader::GetRecordField(size_t i) const {
    return i < record_.size() ? record_[i] : binding::UString();
}

binding::UString TwImportReader::FieldOf(std::string_view property) const {
    const binding::UString name = binding::Wide(property);
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == name) return GetRecordField(i);
    return {};
}

std::string TwImportReader::WrittenDateTime(std::string_view property) const {
    std::string text;
    for (const std::string_view suffix : {"", ".Date", ".Time"}) {
        const std::string field = binding::Narrow(FieldOf(std::string(property) + std::string(suffix)));
        const size_t first = field.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        if (!text.empty()) text += ' ';
        text += field.substr(first, field.find_last_not_of(" \t") - first + 1);
    }
    return text;
}

tools::Date TwImportReader::ParseDate(std::string_view text) {
    if (text.empty()) return {};
    if (dateFormat_.empty()) {
        const auto other = std::find_if(text.begin(), text.end(), [](char c) { return !IsDateDigit(c); });
        if (other == text.end()) return {};
        switch (*other) {
            case '-': dateFormat_ = "YYYY-MM-DD"; break;
            case '.': dateFormat_ = "DD.MM.YY"; break;
            case '/': dateFormat_ = "MM/DD/YY"; break;
            default: return {};
        }
    }
    int64_t year = 0, month = 0, day = 0;
    size_t pos = 0;
    const std::string_view format = dateFormat_;
    size_t f = 0;
    while (f < format.size()) {
        const char letter = format[f];
        size_t run = f;
        while (run < format.size() && format[run] == letter) ++run;
        const size_t runLength = run - f;
        std::string_view part;
        if (run < format.size() && format[run] != 'D' && format[run] != 'M' && format[run] != 'Y') {
            if (pos > text.size()) return {};
            const size_t sep = text.find(format[run], pos);
            const size_t end = sep == std::string_view::npos ? text.size() : sep;
            part = text.substr(pos, end - pos);
            pos = end + 1;
            ++run;  // past the separator of the layout
        } else if (run < format.size()) {
            if (pos > text.size()) return {};
            part = text.substr(pos, runLength);
            pos += runLength;
        } else {
            if (pos > text.size()) return {};
            part = text.substr(pos);
            pos = text.size() + 1;
        }
        if (!std::all_of(part.begin(), part.end(), [](char c) { return IsDateDigit(c) || c == ' '; })) return {};
        int64_t n = DecimalValue(part);
        if (letter == 'D') {
            day = n;
        } else if (letter == 'M') {
            month = n;
        } else {
            if (IsCsvKind() && n >= 0 && n < 50)
                n += 2000;
            else if (IsCsvKind() && n >= 50 && n <= 99)
                n += 1900;
            year = n;
        }
        f = run;
    }
    if (IsTextKind() && year < 1584) return {};
    // Parts too large for the date's fields are out of range.
    if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99) return {};
    return tools::Date(static_cast<uint32_t>(year * 10000 + month * 100 + day));
}

tools::Time TwImportReader::ParseTime(std::string_view text) {
    const size_t colon = text.find(':');
    const int64_t hourValue = DecimalValue(text.substr(0, colon));
    int64_t minute = 0;
    if (colon != std::string_view::npos) {
        const std::string_view rest = text.substr(colon + 1);
        minute = DecimalValue(rest.substr(0, rest.find(':')));
    }
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    int64_t hour = hourValue;
    // 12 PM is noon and 12 AM midnight.
    if (upper.find("PM") != std::string::npos && hour >= 1 && hour < 12)
        hour += 12;
    else if (upper.find("AM") != std::string::npos && hour == 12)
        hour = 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return kInvalidTime;
    return tools::Time(static_cast<uint32_t>(hour), static_cast<uint32_t>(minute));
}

int64_t TwImportReader::DecimalValue(std::string_view text) {
    constexpr int64_t kLimit = int64_t{1} << 31;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && IsDateDigit(text[i]); ++i) n = std::min(kLimit, n * 10 + (text[i] - '0'));
    return negative ? -n : n;
}

binding::UString TwImportReader::DecodeField(std::string_view bytes) {
    return binding::UString::FromBytes(
        bytes, IsValidUtf8Field(bytes) ? binding::UString::kCharsetUtf8 : binding::UString::kCharsetWindows1252);
}

int16_t TwImportReader::ToInt16(int64_t n) {
    if (n < std::numeric_limits<int16_t>::min() + 1 || n > std::numeric_limits<int16_t>::max()) return kOutOfRange;
    return static_cast<int16_t>(n);
}
