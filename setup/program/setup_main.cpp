// setup [-nodelete] [--prefix FOLDER | --response FILE] [/NET] [/REMOVE]
//
// Everything that can stop it is checked before a window opens: the
// command line, the display (Qt would end the process without one), and
// the texts it speaks with. Without a screen a person sees, nobody could
// answer its dialogs, so it runs only unattended there (--response).
#include "platform/gui/application.h"
#include "platform/gui/display_probe.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/program_arguments.h"
#include "setup/CarrierArchive.h"
#include "setup/SetupLoader.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The patch field: the packaging program writes the carrier directory's
// offset over the fifteen characters behind the marker. Read through
// volatile, so the number comes from the file as patched.
extern "C" __attribute__((used)) const volatile char tw_setup_patch_field[] = "BIGFILE:patchpatchpatch";

namespace {

constexpr std::string_view kProgram = "setup";

int64_t ReadPatchField() {
    std::string number;
    for (size_t i = 8; i + 1 < sizeof tw_setup_patch_field; ++i) number.push_back(tw_setup_patch_field[i]);
    const int64_t value = CarrierArchive::ParseNumber(number);
    return value < 0 ? 0 : value;
}

bool IsSwitch(const std::string& word) {
    std::string upper;
    for (const char c : word) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return upper == "/NET" || upper == "/REMOVE";
}

int Fail(const std::string& text) {
    tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, text);
    return tools::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    tools::ProgramDescription description(
        kProgram, "installs the server programs from the installer archive it carries (or that lies beside it)");
    description.usage = {"[-nodelete] [--prefix FOLDER | --response FILE] [/NET] [/REMOVE]"};
    description.options = {{"-nodelete", 0, {}, "keep the private temporary folder after the installer ran"},
                           {"--prefix", 0, "FOLDER", "the installation folder"},
                           {"--response", 0, "FILE",
                            "settings of an installation without dialogs: section Setup key Prefix, "
                            "section Server the ports"}};
    description.maxOperands = 2;
    description.notes =
        "It needs a display; where none shows anything (QT_QPA_PLATFORM=offscreen) it needs --response.\n";
    int code = 0;
    const std::optional<tools::ProgramArguments> given = tools::ProgramArguments::Parse(description, argc, argv, code);
    if (!given) return code;
    for (const std::string& operand : given->Operands()) {
        if (!IsSwitch(operand)) return tools::ReportUsageError(kProgram, "unexpected argument \"" + operand + "\"");
    }
    // The loader's own order: -nodelete first, then the switches.
    std::vector<std::string> arguments;
    if (given->Has("nodelete")) arguments.emplace_back("-nodelete");
    for (const std::string& operand : given->Operands()) arguments.push_back(operand);
    for (const char* option : {"prefix", "response"}) {
        if (const std::optional<std::string> value = given->Get(option)) {
            arguments.push_back(std::string("--") + option);
            arguments.push_back(*value);
        }
    }

    const gui::DisplayState display = gui::ProbeDisplay();
    if (display == gui::DisplayState::kNone || display == gui::DisplayState::kUnusable) {
        return Fail(gui::DescribeDisplayState(display) + "; setup needs one to show its dialogs");
    }
    if (display == gui::DisplayState::kScreenless && !given->Has("response")) {
        return Fail(gui::DescribeDisplayState(display) +
                    ", so nobody could answer setup's dialogs; give "
                    "--response FILE to install or remove without them");
    }

    // The carrier is this very file, wherever PATH found it.
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    SetupLoader loader(program, ReadPatchField(), arguments);
    std::string why;
    if (!loader.OpenTexts(why)) return Fail(why);

    gui::Application::Start();
    code = loader.RunWithSplash();
    gui::Application::Quit();
    return code;
}
