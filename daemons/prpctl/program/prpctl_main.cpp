// prpctl set DAEMON PROPERTY VALUE | get DAEMON PROPERTY | script FOLDER
#include "daemons/prpctl/PropertyTool.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string out;
    const int code = PropertyTool(PropertyTool::GetDefaultScriptFile()).Run(arguments, out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? code : PropertyTool::kExitFailed;
}
