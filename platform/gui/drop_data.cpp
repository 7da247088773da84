#include "platform/gui/drop_data.h"

#include <algorithm>
#include <array>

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

struct Registered {
    std::string name;
    std::string mimeType;
};

std::vector<Registered>& Formats() {
    static std::vector<Registered> formats;
    return formats;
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
    if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes.find('\0') != std::string_view::npos) {
        // UTF-16, little-endian: to UTF-8, a lone surrogate as U+FFFD.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            uint32_t unit = static_cast<uint8_t>(bytes[i]) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
                const uint32_t low = static_cast<uint8_t>(bytes[i + 2]) |
                                     (static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 3])) << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
            if (unit == 0) break;
            if (unit < 0x80) {
                text += static_cast<char>(unit);
            } else if (unit < 0x800) {
                text += static_cast<char>(0xC0 | (unit >> 6));
                text += static_cast<char>(0x80 | (unit & 0x3F));
            } else if (unit < 0x10000) {
                text += static_cast<char>(0xE0 | (unit >> 12));
                text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                text += static_cast<char>(0xF0 | (unit >> 18));
                text += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
                text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
    } else {
        text.assign(bytes);
    }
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
