// Compiled resource files from arbitrary bytes: refused or read, never a read
// outside the file. Lookups use fixed ids and the ids the file's own index
// names, so the records a file holds are read too.
#include <cstdint>
#include <vector>

#include "platform/tools/resource_manager.h"

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kIndexEntrySize = 12;
constexpr size_t kMaxLookups = 64;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Look(const tools::ResourceManager& manager, uint16_t type, uint16_t id) {
    if (type == tools::kResourceTypeString) (void)manager.LoadString(id).Len();
    if (const auto body = manager.Find(type, id)) {
        unsigned sum = 0;
        for (uint8_t b : *body) sum += b;
        (void)sum;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    auto manager = tools::ResourceManager::FromBytes(std::move(bytes), "fuzz.res", 0);
    if (manager == nullptr) return 0;
    for (uint16_t id : {0, 1, 7, 1200, 0xFFFF}) {
        (void)manager->LoadString(id).Len();
        Look(*manager, 284, id);
    }
    for (size_t i = 0; i < manager->GetCount() && i < kMaxLookups; ++i) {
        const size_t at = kHeaderSize + i * kIndexEntrySize;
        if (at + 4 > size) break;
        Look(*manager, Le16(data + at), Le16(data + at + 2));
    }
    return 0;
}
