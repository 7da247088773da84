// The work of the custom action for the server services: in an
// installation it takes the administration and HTTP ports (from the
// settings dialog, or from the response file in an unattended run), runs
// the install section of the install script, runs prpctl to load the
// daemons' settings and set the ports, and starts the services when asked;
// a removal run stops and uninstalls them. The install script
// ("installd.scr", else "installs.scr", in the target folder) is a profile
// whose sections "unix-install", "unix-start", "unix-stop" and
// "unix-uninstall" hold "cmd..."/"arg..." key pairs; the install section
// also names prpctl ("prpctl") and the installation's daemon manager
// ("manager"), which serves prpctl where no manager runs and is stopped
// again unless the services start.
//
// Safe forms: a program must be a file in the target's bin folder and runs
// through posix_spawn with an argv; a value holding "%" other than one "%s"
// is refused, never formatted; a program that cannot start or ends
// non-zero fails the run, with the last lines it wrote. One object per action call, on the GUI thread;
// each program runs on a thread of its own while the GUI keeps working.
#pragma once

#include "platform/tools/resource_manager.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os2 {
class ProfileFile;
}
class ServiceSettingsDialog;

class ServiceInstaller {
public:
    enum class Platform { kUnix, kWin32, kOs2 };

    // Texts of the resource file "isv517".
    static constexpr uint16_t kServerTitleText = 1000;
    static constexpr uint16_t kOwnTitleText = 1001;
    static constexpr uint16_t kNotANumberText = 1002;
    static constexpr uint16_t kHttpPortInUseText = 1003;
    static constexpr uint16_t kNoScriptText = 1004;
    static constexpr uint16_t kProgramFailedText = 1005;
    static constexpr uint16_t kNoRightsText = 1006;
    static constexpr uint16_t kSettingsHelpText = 1007;
    static constexpr uint16_t kResourceLanguage = 1023;

    ServiceInstaller(bool unattended, std::string responseFile);
    virtual ~ServiceInstaller();
    ServiceInstaller(const ServiceInstaller&) = delete;
    ServiceInstaller& operator=(const ServiceInstaller&) = delete;

    virtual bool Remove(const std::string& setupFolder, const std::string& target, bool selected);
    virtual bool Install(const std::string& setupFolder, const std::string& target, bool selected);
    virtual bool IsUnattended() const { return unattended_; }
    // The texts of the installer's resource file (the setup program's res folder).
    virtual bool OpenResources(const std::string& setupFolder);
    virtual bool HasResources() const { return resources_ != nullptr; }
    virtual bool FindScript(const std::string& target);
    virtual bool HasScript() const { return scriptFound_; }
    virtual bool OpenScript();
    virtual bool HasAdminRights() const;
    virtual bool CanLogOn() const { return platform_ == Platform::kWin32 && !unattended_; }
    virtual bool LogOn() { return false; }
    virtual bool CreateSettingsDialog();
    virtual int16_t RunSettingsDialog();
    virtual void CloseSettingsDialog();
    virtual bool IsServerScript() const { return serverScript_; }
    // True only when another socket holds port on 127.0.0.1.
    virtual bool IsPortInUse(std::string_view port) const;
    virtual bool InstallServices(const std::string& target, const std::string& adminPort, const std::string& httpPort,
                                 bool start);
    virtual bool UninstallServices(const std::string& target);
    virtual std::string PlatformSection(std::string_view name) const;
    virtual bool RunSection(const std::string& section, const std::string& target);
    virtual bool RunCommandLine(const std::string& program, std::string_view line);
    virtual bool RunProgram(const std::string& program, const std::vector<std::string>& arguments);

    // value with its one "%s" replaced by target; nothing when it holds any
    // other "%".
    static std::optional<std::string> Substitute(std::string_view value, std::string_view target);
    // A port as typed: decimal digits only, 1 to 65535.
    static bool IsPortNumber(std::string_view text);
    // Whether program is a plain file right in target's bin folder.
    static bool IsInBinFolder(const std::string& program, const std::string& target);

private:
    std::string Text(uint16_t id) const;
    void ShowError(const std::string& text, uint16_t id) const;
    void Report(const std::string& text) const;

    const bool unattended_;
    const std::string responseFile_;
    const Platform platform_ = Platform::kUnix;
    std::unique_ptr<tools::ResourceManager> resources_;
    bool serverScript_ = false;
    bool scriptFound_ = false;
    std::string scriptFile_;
    std::unique_ptr<os2::ProfileFile> script_;
    std::unique_ptr<ServiceSettingsDialog> dialog_;
    std::string target_;  // where programs may come from (its bin folder)
    mutable std::vector<std::string> reported_;  // failures since the last InstallServices began
};
