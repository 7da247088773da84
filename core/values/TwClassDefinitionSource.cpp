#include "core/values/TwClassDefinitionSource.h"

#include <atomic>

namespace {

std::atomic<TwClassDefinitionSource*> g_source{nullptr};

}  // namespace

void SetTwClassDefinitionSource(TwClassDefinitionSource* source) { g_source.store(source, std::memory_order_release); }

void ReleaseTwClassDefinitionSource(TwClassDefinitionSource* source) {
    g_source.compare_exchange_strong(source, nullptr, std::memory_order_acq_rel);
}

TwClassDefinitionSource* GetTwClassDefinitionSource() { return g_source.load(std::memory_order_acquire); }
