/*
 * Resolves command names to regular files in one folder and starts them as child processes.
 * StartServer splits the command, passes its first word through Locate, and keeps the started
 * process in g_servers. The lock guards the folder and that list, and is not held while files are
 * looked up or a program starts.
 */
#include "rox/RoxProgram.h"

#include "platform/os2/profile_name.h"

#include <filesystem>
#include <mutex>

namespace {

std::mutex g_lock;
std::string g_folder;                   // guarded by g_lock
std::vector<os2::Process> g_servers;    // guarded by g_lock

}  // namespace

void RoxProgram::SetFolder(std::string folder) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_folder = std::move(folder);
}

std::string RoxProgram::GetFolder() {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_folder.empty()) return g_folder;
    }
    const std::string program = os2::GetProgramPath();
    return program.empty() ? std::string() : std::filesystem::path(program).parent_path().string();
}

std::optional<std::string> RoxProgram::Locate(std::string_view name) {
    namespace fs = std::filesystem;
    const std::string folder = GetFolder();
    // A relative folder would make the result depend on the working directory, and a zero byte
    // would end the name early wherever it is used as a C string.
    if (folder.empty() || folder.front() != '/' || name.empty() || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path base = fs::weakly_canonical(folder, error);
    if (error) return std::nullopt;
    fs::path candidate;
    if (name.front() == '/') {
        // Resolves ".." and symbolic links before the parent is compared: with base /opt/bin, the
        // name /opt/bin/../x becomes /opt/x and is refused.
        candidate = fs::weakly_canonical(fs::path(name), error);
        if (error || candidate.parent_path() != base) return std::nullopt;
    } else {
        if (name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
        candidate = base / name;
    }
    if (!fs::is_regular_file(candidate, error)) return std::nullopt;
    return candidate.string();
}

std::vector<std::string> RoxProgram::SplitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        // The last word has no blank after it; npos is then cut to the text's end. Quotes have no
        // meaning here, so an argument cannot contain a blank.
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

std::error_code RoxProgram::StartServer(std::string_view command) {
    std::vector<std::string> words = SplitWords(command);
    if (words.empty()) return std::make_error_code(std::errc::invalid_argument);
    const std::optional<std::string> program = Locate(words.front());
    if (!program) return std::make_error_code(std::errc::no_such_file_or_directory);
    os2::ProgramStart start;
    start.program = *program;
    start.arguments.assign(words.begin() + 1, words.end());
    os2::Process process;
    if (const std::error_code error = os2::StartProgram(start, process)) return error;
    std::lock_guard<std::mutex> hold(g_lock);
    // TryWait has a value for a child that has ended, so each successful start clears those out
    // before adding its own.
    std::erase_if(g_servers, [](os2::Process& server) { return server.TryWait().has_value(); });
    g_servers.push_back(std::move(process));
    return {};
}
