/*
 * Turns a profile's file name and optional folder prefix into one full path. ResolveProfileName
 * completes the file name first, then picks the folder, and both steps fall back on what the
 * environment, the user database or /proc/self/exe tell about the running process. Nothing is
 * cached, so a changed variable counts from the next call on. An empty string from the helpers
 * means "not known", and ResolveProfileName turns it into no result.
 */
#include "platform/os2/profile_name.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace os2 {

namespace {

constexpr std::string_view kIniExtension = ".ini";
constexpr std::string_view kBinFolder = "bin";

struct PrefixFolder {
    std::string_view prefix;
    bool install;  // the install's folder rather than the profile location
};
constexpr std::array<PrefixFolder, 4> kPrefixes{{
    {"?$", false},
    {"?~", false},
    {"?^", false},
    {"?#", true},
}};

// An unset variable and an empty one both come back as "", so callers need a single empty() test.
std::string NonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = NonEmptyEnvironment("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, so found has to be tested as well.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// "/opt/x" gives "/opt", "/opt" gives "/" rather than an empty string, and a name without a slash
// gives nothing.
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The program's folder, or its parent when that is "bin": the one install
// keeps its programs there, so no version registry, user-folder argument or
// other folder name is asked, and the resource folder is found alike.
std::string InstallFolder() {
    const std::string folder = Parent(GetProgramPath());
    if (folder.empty()) return {};
    const size_t slash = folder.rfind('/');
    if (folder.substr(slash + 1) == kBinFolder) return Parent(folder);
    return folder;
}

bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

}  // namespace

std::string GetProfileFolder() {
    std::string folder = NonEmptyEnvironment("QUORHOME");
    if (!folder.empty()) return folder;
    folder = NonEmptyEnvironment("XDG_CONFIG_HOME");
    if (!folder.empty()) return folder + "/quorvel";
    const std::string home = HomeFolder();
    // With no home folder known the result is "./.config/quorvel", relative to the current folder,
    // so this function never returns an empty string.
    return (home.empty() ? std::string(".") : home) + "/.config/quorvel";
}

std::string GetProgramPath() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long target silently and writes no closing NUL, so a full buffer is taken as
    // a cut name and refused.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string GetProgramBaseName() {
    const std::string path = GetProgramPath();
    std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.find('.'));
}

std::optional<std::string> ResolveProfileName(std::optional<std::string_view> prefix, std::string_view fileName) {
    if (fileName.find('\0') != std::string_view::npos) return std::nullopt;
    if (prefix && prefix->find('\0') != std::string_view::npos) return std::nullopt;

    std::string name(fileName);
    if (name.empty()) {
        name = GetProgramBaseName();
        if (name.empty()) return std::nullopt;
        name += kIniExtension;
    } else if (name.substr(name.find_last_of('/') + 1).find('.') == std::string::npos) {
        name += kIniExtension;
    }

    std::string folder;
    if (!prefix) {
        folder = GetProfileFolder();
    } else {
        // The prefix text itself is the folder unless a table entry matches below; each "continue"
        // leaves it so.
        folder = std::string(*prefix);
        for (const PrefixFolder& known : kPrefixes) {
            std::string_view rest = *prefix;
            if (rest.substr(0, known.prefix.size()) != known.prefix) continue;
            rest.remove_prefix(known.prefix.size());
            if (known.install && !rest.empty() && rest.front() == '"') {
                // A product name in quotes: there is one product, so it is skipped.
                const size_t close = rest.find('"', 1);
                if (close == std::string_view::npos) continue;
                rest.remove_prefix(close + 1);
            }
            // "?$abc" is not the prefix "?$" and stays a literal folder name, while "?$/abc" means
            // "abc" below the profile location.
            if (!rest.empty() && rest.front() != '/' && rest.front() != '\\') continue;
            folder = known.install ? InstallFolder() : GetProfileFolder();
            if (folder.empty()) return std::nullopt;
            if (!rest.empty()) {
                rest.remove_prefix(1);
                if (!rest.empty()) folder.append("/").append(rest);
            }
            break;
        }
    }
    // Reached with an empty folder when the caller passes an empty prefix, which differs from
    // passing none.
    if (folder.empty()) return std::nullopt;
    if (!EndsWithSeparator(folder)) folder += "/";
    return folder + name;
}

}  // namespace os2
