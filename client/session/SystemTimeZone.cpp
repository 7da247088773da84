/*
 * Finds the name of the machine's time zone and looks up the matching Uid in a text list. The name
 * comes from TZ, else from the target of the local time link, else from Qt. GetSystemTimeZoneUid
 * then loads the list from the configuration directory or the resource folder and passes it to
 * FindTimeZoneUid. The only shared state is the link path, which SetLocalTimeLink changes under
 * g_linkLock.
 */
#include "client/session/SystemTimeZone.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include "client/session/TwClientFolders.h"
#include "platform/gui/settings.h"
#include "platform/tools/resource_manager.h"

namespace {

constexpr char kZonesFileName[] = "defcal.txt";
constexpr std::string_view kZoneInfo = "zoneinfo/";
constexpr std::string_view kUidLine = "Uid:";
constexpr std::string_view kEtc = "Etc/";
// The shipped file is some 400 KiB; a larger one is no zone list of ours.
constexpr std::streamsize kMaxZonesFileSize = 8 << 20;

constexpr char kLocalTime[] = "/etc/localtime";

std::mutex g_linkLock;
std::string g_link;  // guarded by g_linkLock; empty: kLocalTime

std::string LocalTimeLink() {
    std::lock_guard hold(g_linkLock);
    return g_link.empty() ? std::string(kLocalTime) : g_link;
}

std::string BelowZoneInfo(std::string name) {
    // "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin"; a name without the marker is
    // returned unchanged.
    const size_t at = name.rfind(kZoneInfo);
    if (at != std::string::npos) name.erase(0, at + kZoneInfo.size());
    return name;
}

bool ReadZonesFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::array<char, 64 * 1024> buffer{};
    text.clear();
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last, short read sets the fail state but gcount still reports its bytes, so they are
        // added before the loop ends. An empty file succeeds with empty text.
        text.append(buffer.data(), static_cast<size_t>(in.gcount()));
        if (static_cast<std::streamsize>(text.size()) > kMaxZonesFileSize) return false;
    }
    return true;
}

}  // namespace

std::string GetSystemTimeZoneName() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string name(tz);
        // TZ may be written as ":Europe/Berlin"; the colon is not part of the name.
        if (name.front() == ':') name.erase(0, 1);
        return BelowZoneInfo(std::move(name));
    }
    std::array<char, 4096> target{};
    const std::string link = LocalTimeLink();
    // readlink adds no terminator, so the string is built from the length. It returns -1 when the
    // path is not a link, which leads to the fallback below.
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
    if (length > 0) {
        const std::string linked(target.data(), static_cast<size_t>(length));
        if (linked.rfind(kZoneInfo) != std::string::npos) return BelowZoneInfo(linked);
    }
    // A copied file instead of a link: Qt also reads /etc/timezone and
    // compares the file with the zone files.
    return gui::Settings::GetSystemTimeZoneId();
}

void SetLocalTimeLink(std::string path) {
    std::lock_guard hold(g_linkLock);
    // An empty path brings back kLocalTime.
    g_link = std::move(path);
}

std::optional<binding::UString> FindTimeZoneUid(std::string_view records, std::string_view zoneName) {
    if (zoneName.empty()) return std::nullopt;
    // Lets "Etc/UTC" also match a record whose Uid is plain "UTC".
    const std::string_view bare = zoneName.starts_with(kEtc) ? zoneName.substr(kEtc.size()) : zoneName;
    size_t at = 0;
    while (at < records.size()) {
        size_t end = records.find('\n', at);
        if (end == std::string_view::npos) end = records.size();
        std::string_view line = records.substr(at, end - at);
        // For a last line without a newline this passes the end of records and stops the loop.
        at = end + 1;
        // With CRLF line ends, the leftover '\r' would make every comparison below fail.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.starts_with(kUidLine)) continue;
        const std::string_view uid = line.substr(kUidLine.size());
        const size_t open = uid.find('(');
        // For "Berlin(Europe/Berlin)" open is 6 and the size 21, so the 13 characters from 7 on
        // are compared: "Europe/Berlin". The first matching line wins, and its whole Uid is
        // returned, parentheses included.
        const bool named = open != std::string_view::npos && uid.back() == ')' &&
                           uid.substr(open + 1, uid.size() - open - 2) == zoneName;
        if (named || uid == zoneName || uid == bare) return binding::Wide(uid);
    }
    return std::nullopt;
}

std::optional<binding::UString> GetSystemTimeZoneUid(std::string& why) {
    const std::string name = GetSystemTimeZoneName();
    if (name.empty()) {
        why = "the system names no time zone";
        return std::nullopt;
    }
    const std::string config = binding::Narrow(GetConfigDirectory());
    const std::string installed = tools::GetResourceFolder();
    std::string records;
    bool listed = false;
    if (!config.empty()) listed = ReadZonesFile(config + "/" + kZonesFileName, records);
    // Tried only when the configured list could not be read; a configured list that merely lacks
    // the zone is not supplemented from here.
    if (!listed && !installed.empty()) listed = ReadZonesFile(installed + "/" + kZonesFileName, records);
    if (!listed) {
        why = "no list of time zones (" + std::string(kZonesFileName) + ") was found for the system's zone \"" +
              name + "\"";
        return std::nullopt;
    }
    std::optional<binding::UString> uid = FindTimeZoneUid(records, name);
    if (!uid) why = "the system's time zone \"" + name + "\" is not among the default server's zones";
    return uid;
}
