// setup_pack LOADER TREE OUTPUT: packs TREE into setup.zip (as the folder
// "install") and writes OUTPUT, a copy of the setup program LOADER with
// setup.zip appended as its carrier and the patch field filled.
#include "platform/tools/diagnostics.h"
#include "setup/CarrierWriter.h"
#include "setup/SetupPackage.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "setup_pack", "usage: setup_pack LOADER TREE OUTPUT");
        return 2;
    }
    std::string folder = std::string(argv[3]) + ".zip-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "setup_pack", "cannot make a work folder");
        return 1;
    }
    const std::string zip = folder + "/setup.zip";
    std::string error;
    uint64_t offset = 0;
    const bool ok = SetupPackage::WriteZip(argv[2], zip, error) &&
                    CarrierWriter::Write(argv[1], {{"setup.zip", zip}}, argv[3], 0, offset, error);
    ::unlink(zip.c_str());
    ::rmdir(folder.c_str());
    if (!ok) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "setup_pack", error);
        return 1;
    }
    return 0;
}
