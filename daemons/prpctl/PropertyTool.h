// The property tool prpctl: sets or reads one property of a daemon, or
// loads the properties of several daemons from its script file, a profile
// with one section per daemon. Properties are the daemons' own settings in
// the daemon profile (DaemonPropertySection), and "Path", the program of a
// daemon's record.
//
// Exit codes, so that a failure never reads as success to whoever runs it
// (the setup above all): 0 when every step worked, 1 when one failed (no
// right to administrate, no manager, no such daemon or property, a write,
// the script file), 2 for a command line it does not know (with the usage).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class DaemonRegistry;

class PropertyTool {
public:
    static constexpr int kExitDone = 0;
    static constexpr int kExitFailed = 1;
    static constexpr int kExitUsage = 2;

    // scriptFile: the script "script" loads; shortName: the manager's pipe.
    explicit PropertyTool(std::string scriptFile, std::string shortName = "qdaemon");

    // The script beside the running program: its path and ".scr".
    static std::string GetDefaultScriptFile();

    // Runs the arguments after the program name; everything it prints is
    // appended to out. The exit code.
    int Run(const std::vector<std::string>& arguments, std::string& out) const;

    // A script value with the folder for the first "%s" and the program
    // suffix (none here) for the second; every other "%" stays as it is.
    static std::string FormatScriptValue(std::string_view value, std::string_view folder);

private:
    int Set(const DaemonRegistry& registry, const std::string& daemon, const std::string& property,
            const std::string& value, std::string& out) const;
    // A daemon's program: an executable file in the running manager's folder.
    int SetPath(const std::string& daemon, const std::string& value, std::string& out) const;
    int Get(const DaemonRegistry& registry, const std::string& daemon, const std::string& property,
            std::string& out) const;
    int Script(const std::string& folder, std::string& out) const;

    const std::string scriptFile_;
    const std::string shortName_;
};
