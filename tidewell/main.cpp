// tidewell: the desktop stand-in hosting the client library.
#include "platform/gui/application.h"
#include "tidewell/TidewellProgram.h"

int main(int argc, char** argv) {
    int exitCode = tools::kExitSuccess;
    const auto arguments = tools::ProgramArguments::Parse(DescribeTidewell(), argc, argv, exitCode);
    if (!arguments) return exitCode;
    gui::Application::Start();
    return RunTidewell(*arguments);
}
