// An installer archive with any bytes: setup's checks and extraction never
// crash, and nothing lands outside the folder it extracts into.
#include "setup/SetupArchive.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& Scratch() {
    static const std::string folder = [] {
        std::string path = "/tmp/tw-archive-fuzz-XXXXXX";
        if (::mkdtemp(path.data()) == nullptr) std::abort();
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const fs::path root(Scratch());
    const fs::path zip = root / "setup.zip";
    const fs::path out = root / "out";
    std::error_code ignored;
    fs::remove_all(out, ignored);
    fs::create_directory(out);
    {
        std::ofstream file(zip, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        SetupArchive archive;
        if (archive.Open(zip.string()) == 0) (void)archive.ExtractAll(out.string());
    }
    // Only the archive and the extraction folder may exist beside each other.
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        if (entry.path() != zip && entry.path() != out) std::abort();
    }
    return 0;
}
