// tidewell: the desktop stand-in hosting the client library.
#include <exception>
#include <string>

#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "tidewell/TidewellProgram.h"

int main(int argc, char** argv) {
    int exitCode = tools::kExitSuccess;
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), argc, argv, exitCode);
    if (!arguments) return exitCode;
    gui::Application::Start();
    try {
        return RunTidewell(*arguments);
    } catch (const std::exception& failure) {
        // A start that failed outside any event loop: said, not a crash.
        const std::string text = std::string("Tidewell cannot go on: ") + failure.what();
        tools::Diagnose(tools::DiagnosticLevel::kError, "tidewell", text);
        gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageError, text);
        (void)box.Execute();
        return tools::kExitFailure;
    }
}
