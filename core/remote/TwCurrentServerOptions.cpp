#include "core/remote/TwCurrentServerOptions.h"

#include <atomic>

namespace {
// Written at server start, read from any thread afterwards.
std::atomic<TwServerOptions*> g_currentServerOptions{nullptr};
}  // namespace

void SetCurrentServerOptions(TwServerOptions* options) {
    g_currentServerOptions.store(options, std::memory_order_release);
}

TwServerOptions* GetCurrentServerOptions() { return g_currentServerOptions.load(std::memory_order_acquire); }
