// prpctl set DAEMON PROPERTY VALUE | get DAEMON PROPERTY | script FOLDER
#include "daemons/prpctl/PropertyTool.h"
#include "platform/tools/program_arguments.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    tools::ProgramDescription description(
        "prpctl", "the property tool: sets or reads the daemons' properties in the daemon profile");
    description.usage = {"set DAEMON PROPERTY VALUE", "get DAEMON PROPERTY", "script FOLDER"};
    // The tool itself answers a wrong count with its own usage line.
    description.maxOperands = SIZE_MAX;
    // A value may start with "-".
    description.optionsFirst = true;
    description.notes =
        "script loads prpctl.scr beside the program, with FOLDER for each \"%s\" in its values.\n"
        "It needs the right to administrate the daemon manager (root or the manager's user).\n";
    int code = 0;
    const std::optional<tools::ProgramArguments> arguments =
        tools::ProgramArguments::Parse(description, argc, argv, code);
    if (!arguments) return code;
    std::string out;
    code = PropertyTool(PropertyTool::GetDefaultScriptFile()).Run(arguments->Operands(), out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? code : PropertyTool::kExitFailed;
}
