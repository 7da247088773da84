#include "client/session/SystemTimeZone.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "client/session/TwClientFolders.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/diagnostics.h"

namespace {

constexpr char kComponent[] = "TwClientSession";
constexpr char kZonesFileName[] = "defcal.txt";
constexpr std::string_view kZoneInfo = "zoneinfo/";
constexpr std::string_view kUidLine = "Uid:";
constexpr std::string_view kEtc = "Etc/";
// The shipped file is some 400 KiB; a larger one is no zone list of ours.
constexpr std::streamsize kMaxZonesFileSize = 8 << 20;

std::string BelowZoneInfo(std::string name) {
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
        text.append(buffer.data(), static_cast<size_t>(in.gcount()));
        if (static_cast<std::streamsize>(text.size()) > kMaxZonesFileSize) return false;
    }
    return true;
}

}  // namespace

std::string GetSystemTimeZoneName() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string name(tz);
        if (name.front() == ':') name.erase(0, 1);
        return BelowZoneInfo(std::move(name));
    }
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink("/etc/localtime", target.data(), target.size() - 1);
    if (length <= 0) return {};
    const std::string link(target.data(), static_cast<size_t>(length));
    if (link.rfind(kZoneInfo) == std::string::npos) return {};
    return BelowZoneInfo(link);
}

std::optional<binding::UString> FindTimeZoneUid(std::string_view records, std::string_view zoneName) {
    if (zoneName.empty()) return std::nullopt;
    const std::string_view bare = zoneName.starts_with(kEtc) ? zoneName.substr(kEtc.size()) : zoneName;
    size_t at = 0;
    while (at < records.size()) {
        size_t end = records.find('\n', at);
        if (end == std::string_view::npos) end = records.size();
        std::string_view line = records.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.starts_with(kUidLine)) continue;
        const std::string_view uid = line.substr(kUidLine.size());
        const size_t open = uid.find('(');
        const bool named = open != std::string_view::npos && uid.back() == ')' &&
                           uid.substr(open + 1, uid.size() - open - 2) == zoneName;
        if (named || uid == zoneName || uid == bare) return binding::Wide(uid);
    }
    return std::nullopt;
}

std::optional<binding::UString> GetSystemTimeZoneUid() {
    const std::string name = GetSystemTimeZoneName();
    if (name.empty()) return std::nullopt;
    const std::string config = binding::Narrow(GetConfigDirectory());
    const std::string share = gui::PathSettingsTable::Get().GetText(gui::kPathShare);
    std::string records;
    bool listed = false;
    if (!config.empty()) listed = ReadZonesFile(config + "/" + kZonesFileName, records);
    if (!listed && !share.empty()) listed = ReadZonesFile(share + "/tidewell/" + kZonesFileName, records);
    // Without a list the server takes no zones of its own: the default stays.
    if (!listed) return std::nullopt;
    std::optional<binding::UString> uid = FindTimeZoneUid(records, name);
    if (!uid) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the system's time zone \"" + name +
                            "\" is not among the default server's zones; the configuration keeps its default zone");
    }
    return uid;
}
