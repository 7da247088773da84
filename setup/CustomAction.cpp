/*
 * Lets the installer run the service setup as a custom action. _CustomInit checks the host's
 * version and hands back the address of an action function; that function unwraps its context and
 * passes it on, with the running program's folder, to RunCustomAction. There the target folder and
 * the selection are settled, and a ServiceInstaller installs or removes.
 */
#include "setup/CustomAction.h"

#include "setup/ServiceInstaller.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The folder of the running program: the installer's.
std::string RunningProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

bool CustomAction(CustomActionContext** context) {
    if (context == nullptr || *context == nullptr) return false;
    return RunCustomAction(**context, RunningProgramFolder());
}

const char* OrEmpty(const char* text) {
    return text == nullptr ? "" : text;
}

}  // namespace

extern "C" bool _CustomInit(const unsigned char* hostRecord, unsigned char* actionRecord) {
    if (hostRecord == nullptr || actionRecord == nullptr || Le16(hostRecord) > kHighestHostVersion) return false;
    const CustomActionFunction action = &CustomAction;
    // The slot at offset 2 need not be aligned for a pointer, so the address is copied in
    // bytewise.
    std::memcpy(actionRecord + kActionAddressOffset, &action, sizeof action);
    return true;
}

bool RunCustomAction(const CustomActionContext& context, const std::string& setupFolder) {
    namespace fs = std::filesystem;
    std::string target = OrEmpty(context.targetFolder);
    bool selected = context.servicesSelected == 1;
    if (target.empty()) {
        const fs::path folder = fs::path(setupFolder).lexically_normal();
        // A path ending in a slash has no filename, so its parent is used: /opt/x/bin/ gives the
        // name bin and the target /opt/x, while /opt/x/setup stays the target itself.
        const fs::path name = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
        const fs::path cut = folder.has_filename() ? folder : folder.parent_path();
        target = name == "service" || name == "bin" ? cut.parent_path().string() : cut.string();
        selected = true;
    }
    if (target.empty()) return false;
    ServiceInstaller installer(context.unattended == 1, OrEmpty(context.responseFile));
    return context.removal == 1 ? installer.Remove(setupFolder, target, selected)
                                : installer.Install(setupFolder, target, selected);
}
