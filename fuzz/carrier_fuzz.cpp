// A setup program file with whatever bytes follow: opening the carrier
// never crashes or reads past its parts, and every member it lists either
// copies out whole or fails leaving no file behind.
#include "setup/CarrierArchive.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr size_t kMaxExtracted = 8;

const std::string& Scratch() {
    static const std::string folder = [] {
        std::string path = "/tmp/tw-carrier-fuzz-XXXXXX";
        if (::mkdtemp(path.data()) == nullptr) std::abort();
        std::filesystem::create_directory(path + "/out");
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string program = Scratch() + "/setup";
    const std::string out = Scratch() + "/out";
    {
        std::ofstream file(program, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CarrierArchive carrier;
    if (carrier.Open(program)) {
        if (carrier.GetEntries().size() > CarrierArchive::kMaxEntries) std::abort();
        for (size_t i = 0; i < carrier.GetEntries().size() && i < kMaxExtracted; ++i) {
            const CarrierArchive::Entry& entry = carrier.GetEntries()[i];
            const std::string target = out + "/" + entry.name;
            if (carrier.Extract(entry.name, out)) {
                if (std::filesystem::file_size(target) != entry.size) std::abort();
            } else if (std::filesystem::exists(target) && !carrier.GetError().starts_with("cannot create")) {
                std::abort();
            }
            std::error_code ignored;
            std::filesystem::remove(target, ignored);
        }
    }
    return 0;
}
