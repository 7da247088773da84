#include "core/values/TwClassDefinitionSource.h"

#include <atomic>

namespace {

std::atomic<TwClassDefinitionSource*> g_source{nullptr};
// Raised after every change of g_source: a reader that sees the new count
// also sees the new source.
std::atomic<uint64_t> g_generation{0};

}  // namespace

void SetTwClassDefinitionSource(TwClassDefinitionSource* source) {
    g_source.store(source, std::memory_order_release);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

void ReleaseTwClassDefinitionSource(TwClassDefinitionSource* source) {
    if (g_source.compare_exchange_strong(source, nullptr, std::memory_order_acq_rel)) {
        g_generation.fetch_add(1, std::memory_order_acq_rel);
    }
}

TwClassDefinitionSource* GetTwClassDefinitionSource() { return g_source.load(std::memory_order_acquire); }

uint64_t GetTwClassDefinitionSourceGeneration() { return g_generation.load(std::memory_order_acquire); }
