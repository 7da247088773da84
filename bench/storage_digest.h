// A digest of a storage's contents for the storage benchmarks: each element's
// name and bytes, in one order. Two sides hold the same elements exactly
// when their digests, taken in one order, are equal (FNV-1a over each
// element's sizes, name and bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace storage_bench {

class ContentDigest {
public:
    void Add(std::string_view name, std::span<const uint8_t> bytes) {
        const uint64_t sizes[2] = {name.size(), bytes.size()};
        Mix(sizes, sizeof sizes);
        Mix(name.data(), name.size());
        Mix(bytes.data(), bytes.size());
        ++count_;
    }
    uint64_t Value() const { return hash_; }
    size_t Count() const { return count_; }

private:
    void Mix(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
    }

    uint64_t hash_ = 0xcbf29ce484222325ull;
    size_t count_ = 0;
};

}  // namespace storage_bench
