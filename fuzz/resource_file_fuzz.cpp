// Compiled resource files from arbitrary bytes: refused or read, never a read
// outside the file.
#include <cstdint>
#include <vector>

#include "platform/tools/resource_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    auto manager = tools::ResourceManager::FromBytes(std::move(bytes), "fuzz.res", 0);
    if (manager == nullptr) return 0;
    for (uint16_t id : {0, 1, 7, 1200, 0xFFFF}) {
        (void)manager->LoadString(id).Len();
        if (const auto body = manager->Find(284, id)) {
            unsigned sum = 0;
            for (uint8_t b : *body) sum += b;
            (void)sum;
        }
    }
    return 0;
}
