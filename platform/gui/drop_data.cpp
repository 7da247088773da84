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
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

struct Registered {
    std::string name;
    std::string mimeType;
};

std::vector<Registered>& Formats() {
    static std::vector<Registered> formats;
    return formats;
}

// Little-endian UTF-16 up to its first zero unit, in UTF-8; a lone
// surrogate reads as U+FFFD.
std::string FromUtf16(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                (static_cast<uint16_t>(static_cast<uint8_t>(bytes[i + 1])) << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return tools::Utf16ToUtf8(units);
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

std::string EncodeBookmark(const Bookmark& bookmark) { return bookmark.address + "\n" + bookmark.description; }

std::optional<Bookmark> DecodeBookmark(std::string_view bytes) {
    if (bytes.size() > kMaxDropText) return std::nullopt;
    std::string text;
    const bool utf16 =
        bytes.size() % 2 == 0 && (bytes.starts_with(kUtf16Mark) || bytes.find('\0') != std::string_view::npos);
    if (utf16) {
        text = FromUtf16(bytes.starts_with(kUtf16Mark) ? bytes.substr(kUtf16Mark.size()) : bytes);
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
    if (address.empty()) return std::nullopt;
    for (const char c : address) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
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
