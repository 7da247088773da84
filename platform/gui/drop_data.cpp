#include "platform/gui/drop_data.h"

#include <algorithm>
#include <array>

#include "platform/tools/code_point.h"

namespace gui {

namespace {

// The MIME type each named format travels as; a name not listed travels
// under a private type made from it.
struct MimeRow {
    std::string_view name;
    std::string_view mimeType;
};
constexpr std::array kMimeTable{
    MimeRow{kScheduleItemFormat, "application/x-tidewell-scheduleitem"},
    MimeRow{kVCalendarFormat, "text/x-vcalendar"},
    MimeRow{kDatabaseRowsFormat, "application/x-tidewell-dbrows"},
    MimeRow{kBookmarkFormat, "text/x-moz-url"},
};
constexpr std::string_view kTextMime = "text/plain";
constexpr std::string_view kFileNameMime = "text/uri-list";
constexpr uint32_t kFirstRegistered = 0x100;
// Byte-order marks some programs put before a dropped text.
constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

struct Registered {
    std::string name;
    std::string mimeType;
};

std::vector<Registered>& Formats() {
    static std::vector<Registered> formats;
    return formats;
}

// UTF-16 up to its first zero unit, in UTF-8; a lone surrogate reads as
// U+FFFD, a last odd byte is left out.
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : first | (second << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return tools::Utf16ToUtf8(units);
}

// Without a mark: big-endian when more zero bytes sit at even offsets (the
// high bytes of big-endian units) than at odd ones.
bool GuessBigEndian(std::string_view bytes) {
    size_t even = 0;
    size_t odd = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') ++(i % 2 == 0 ? even : odd);
    }
    return even > odd;
}

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// "scheme:rest" with a letter first in the scheme (a "." before it for the
// client's own component URLs) and something after the colon.
bool IsUrl(std::string_view address) {
    if (address.starts_with('.')) address.remove_prefix(1);
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == address.size()) return false;
    const char first = address.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    return std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(colon), IsSchemeChar);
}

}  // namespace

uint32_t RegisterFormat(std::string_view name) {
    std::vector<Registered>& formats = Formats();
    for (size_t i = 0; i < formats.size(); ++i) {
        if (formats[i].name == name) return kFirstRegistered + static_cast<uint32_t>(i);
    }
    std::string mimeType = "application/x-tidewell-format;name=\"" + std::string(name) + "\"";
    for (const MimeRow& row : kMimeTable) {
        if (row.name == name) mimeType = std::string(row.mimeType);
    }
    formats.push_back({std::string(name), std::move(mimeType)});
    return kFirstRegistered + static_cast<uint32_t>(formats.size() - 1);
}

std::string GetFormatMimeType(uint32_t format) {
    if (format == kFormatText) return std::string(kTextMime);
    if (format == kFormatFileName) return std::string(kFileNameMime);
    const std::vector<Registered>& formats = Formats();
    if (format < kFirstRegistered || format - kFirstRegistered >= formats.size()) return {};
    return formats[format - kFirstRegistered].mimeType;
}

uint32_t FindFormatOfMimeType(std::string_view mimeType) {
    if (mimeType == kTextMime) return kFormatText;
    if (mimeType == kFileNameMime) return kFormatFileName;
    for (const MimeRow& row : kMimeTable) {
        if (row.mimeType == mimeType) return RegisterFormat(row.name);
    }
    return 0;
}

std::vector<uint32_t> GetBookmarkFormats() { return {RegisterFormat(kBookmarkFormat)}; }

std::string WhyTooLong(uint32_t format, size_t size) {
    if (size <= kMaxDropText) return {};
    const std::string what = format == RegisterFormat(kVCalendarFormat) ? "vCalendar data"
                             : format == kFormatText                    ? "text"
                                                                        : "data";
    return "the " + what + " (" + std::to_string(size) + " bytes) is larger than the " +
           std::to_string(kMaxDropText >> 20) + " MiB a paste or drop may hold, so none of it was taken";
}

std::string EncodeBookmark(const Bookmark& bookmark) { return bookmark.address + "\n" + bookmark.description; }

std::optional<Bookmark> DecodeBookmark(std::string_view bytes, std::string& why) {
    if (bytes.size() > kMaxDropText) {
        why = "the dropped link is longer than " + std::to_string(kMaxDropText) + " bytes";
        return std::nullopt;
    }
    std::string text;
    if (bytes.starts_with(kUtf16Mark) || bytes.starts_with(kUtf16BigMark)) {
        text = FromUtf16(bytes.substr(2), bytes.starts_with(kUtf16BigMark));
    } else if (bytes.find('\0') != std::string_view::npos) {
        text = FromUtf16(bytes, GuessBigEndian(bytes));
    } else {
        // Bytes that are no UTF-8 read as U+FFFD, so what is read is UTF-8
        // as the rest of the tree expects, and written again reads the same.
        const std::string_view utf8 = bytes.starts_with(kUtf8Mark) ? bytes.substr(kUtf8Mark.size()) : bytes;
        text.reserve(utf8.size());
        for (size_t at = 0; at < utf8.size();) tools::AppendUtf8(text, tools::NextCodePoint(utf8, at));
    }
    // However many marks lead, none is part of the address.
    size_t marks = 0;
    while (std::string_view(text).substr(marks).starts_with(kUtf8Mark)) marks += kUtf8Mark.size();
    text.erase(0, marks);
    const size_t feed = text.find('\n');
    std::string address = text.substr(0, feed);
    if (!address.empty() && address.back() == '\r') address.pop_back();
    if (address.empty()) {
        why = "the dropped link has no address";
        return std::nullopt;
    }
    for (const char c : address) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            why = "the dropped link's address holds a control character";
            return std::nullopt;
        }
    }
    if (!IsUrl(address)) {
        // The start of the text, cut at a whole character.
        size_t shown = std::min<size_t>(address.size(), 80);
        while (shown < address.size() && (static_cast<uint8_t>(address[shown]) & 0xC0) == 0x80) --shown;
        why = "the dropped link is no URL: " + address.substr(0, shown);
        return std::nullopt;
    }
    std::string description = feed == std::string::npos ? address : text.substr(feed + 1);
    description = description.substr(0, description.find_first_of(std::string_view("\r\n\0", 3)));
    return Bookmark{std::move(address), std::move(description)};
}

std::string GetMailAddressName(std::string_view address) {
    const size_t open = address.find('<');
    if (open != std::string_view::npos && open > 0) {
        std::string_view name = address.substr(0, open);
        while (!name.empty() && (name.back() == ' ' || name.back() == '"')) name.remove_suffix(1);
        while (!name.empty() && (name.front() == ' ' || name.front() == '"')) name.remove_prefix(1);
        if (!name.empty()) return std::string(name);
    }
    const size_t at = address.find('@');
    if (at != std::string_view::npos && at > 0) return std::string(address.substr(0, at));
    return std::string(address);
}

}  // namespace gui
