// setup_pack LOADER TREE OUTPUT: packs the installation tree TREE into
// setup.zip (as the folder "install") and writes OUTPUT, a copy of the setup
// program LOADER with setup.zip and setup's texts appended as its carrier
// and the patch field filled.
#include "platform/tools/diagnostics.h"
#include "platform/tools/program_arguments.h"
#include "setup/CarrierWriter.h"
#include "setup/SetupPackage.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr std::string_view kProgram = "setup_pack";

// Returns the failure code, so a caller reports and leaves in one statement.
int Fail(const std::string& text) {
    tools::Diagnose(tools::DiagnosticLevel::kError, kProgram, text);
    return tools::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    tools::ProgramDescription description(kProgram, "packs an installation tree into a setup program that carries it");
    description.usage = {"LOADER TREE OUTPUT"};
    // The three indexed reads of the operands below rely on exactly this number.
    description.minOperands = 3;
    description.maxOperands = 3;
    description.notes =
        "LOADER is the setup program (build/bin/setup). TREE is an installation tree, as\n"
        "cmake --install BUILD --prefix TREE makes it: bin/, lib/ (with libisv517tx.so),\n"
        "share/tidewell/ (with setup.res and isv517.res) and the install script installs.scr.\n"
        "OUTPUT is the new setup program.\n";
    int code = 0;
    const std::optional<tools::ProgramArguments> given = tools::ProgramArguments::Parse(description, argc, argv, code);
    // Without a result the run ends here, with the code Parse has set.
    if (!given) return code;
    const std::string& loader = given->Operands()[0];
    const std::string& tree = given->Operands()[1];
    const std::string& output = given->Operands()[2];

    std::string error;
    if (!SetupPackage::CheckTree(tree, error)) return Fail(error);
    // mkdtemp overwrites the six X in place, so the name must end in them and be writable. The new
    // folder is empty, which gives WriteZip the unused file name it insists on.
    std::string folder = output + ".zip-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return Fail("cannot make a work folder beside " + output);
    const std::string zip = folder + "/setup.zip";
    const std::string texts =
        (std::filesystem::path(tree) / SetupPackage::kResourceFolder / SetupPackage::kTextsFile).string();
    uint64_t offset = 0;
    // The zip must be complete before the carrier takes it in; if packing fails, && skips the
    // carrier and error keeps the packing's reason. Success and failure both pass through the
    // clean-up below, where the zip goes first because rmdir removes only an empty folder.
    const bool ok = SetupPackage::WriteZip(tree, zip, error) &&
                    CarrierWriter::Write(loader, {{"setup.zip", zip}, {std::string(SetupPackage::kTextsFile), texts}},
                                         output, 0, offset, error);
    ::unlink(zip.c_str());
    ::rmdir(folder.c_str());
    return ok ? tools::kExitSuccess : Fail(error);
}
