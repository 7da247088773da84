// twrc: compiles readable resource sources into one resource file.
//   twrc -o OUTPUT.res SOURCE...
// Exit 0 when written, 1 when a source has faults (each reported as
// "file:line: error: ..."), 2 for a usage or output error. The output is written to a
// temporary file and renamed, so a failed run never leaves half a file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rc/resource_source.h"
#include "platform/tools/diagnostics.h"

namespace {

constexpr const char* kUsage = "usage: twrc -o OUTPUT.res SOURCE...";
constexpr const char* kProgram = "twrc";

void Report(tools::DiagnosticLevel level, const std::string& text) { tools::Diagnose(level, kProgram, text); }

// Writes bytes to path through a temporary file beside it; false with why.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        why = temp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int writeErrno = errno;
    if (std::fclose(f) != 0 || !written) {
        why = temp + ": write failed: " + std::strerror(written ? errno : writeErrno);
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        why = path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            std::printf("%s\n", kUsage);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            Report(tools::DiagnosticLevel::kError, "unknown option " + arg);
            Report(tools::DiagnosticLevel::kInfo, kUsage);
            return 2;
        } else {
            sources.push_back(arg);
        }
    }
    if (output.empty() || sources.empty()) {
        Report(tools::DiagnosticLevel::kError, output.empty() ? "no output named" : "no source named");
        Report(tools::DiagnosticLevel::kInfo, kUsage);
        return 2;
    }

    rc::ResourceSource source;
    for (const auto& path : sources) source.AddFile(path);
    // Faults read as a compiler's: "file:line: error: message".
    for (const auto& fault : source.GetErrors()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, fault.where, fault.message);
    }
    if (source.HasErrors()) {
        Report(tools::DiagnosticLevel::kInfo, output + " not written");
        return 1;
    }
    std::string why;
    const std::vector<uint8_t> bytes = source.Build(why);
    if (bytes.empty()) {
        Report(tools::DiagnosticLevel::kError, why + "; " + output + " not written");
        return 1;
    }
    if (!WriteFile(output, bytes, why)) {
        Report(tools::DiagnosticLevel::kError, why);
        return 2;
    }
    return 0;
}
