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
