/*
 * Decides which program files may be started: a name or absolute path is resolved and accepted
 * only as an executable regular file directly in the bin folder. That folder is shared
 * process-wide under g_lock.
 */
#include "daemons/qdaemon/DaemonProgram.h"

#include "platform/os2/profile_name.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace {

std::mutex g_lock;
std::string g_folder;  // guarded by g_lock

}  // namespace

void DaemonProgram::SetFolder(std::string folder) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_folder = std::move(folder);
}

std::string DaemonProgram::GetFolder() {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_folder.empty()) return g_folder;
    }
    const std::string program = os2::GetProgramPath();
    return program.empty() ? std::string() : std::filesystem::path(program).parent_path().string();
}

std::optional<std::string> DaemonProgram::Locate(std::string_view path) {
    namespace fs = std::filesystem;
    const std::string folder = GetFolder();
    if (folder.empty() || folder.front() != '/' || path.empty() || path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::error_code error;
    // The folder is resolved as well, because it is compared with a resolved file; reached through
    // a link, it would otherwise match nothing.
    const fs::path base = fs::canonical(folder, error);
    if (error) return std::nullopt;
    fs::path candidate;
    if (path.front() == '/') {
        candidate = fs::path(path);
    } else {
        if (path.find('/') != std::string_view::npos || path == "." || path == "..") return std::nullopt;
        candidate = base / path;
    }
    // Links are followed first: one in the folder may not lead out of it.
    const fs::path resolved = fs::canonical(candidate, error);
    // With base /opt/app/bin, a link there to /usr/bin/x resolves to the parent /usr/bin and is
    // refused, as is /opt/app/bin/sub/x.
    if (error || resolved.parent_path() != base || !fs::is_regular_file(resolved, error)) return std::nullopt;
    if (::access(resolved.c_str(), X_OK) != 0) return std::nullopt;
    return resolved.string();
}
