/*
 * Serves both identifiers from static storage, so after the first call the process identifier
 * costs two atomic loads and no system call.
 */
#include "rox/RoxIdentifiers.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

constexpr uint8_t kMachine[RoxIdentifiers::kMachineBytes] = {};

// Concurrent first calls may each ask; they store the same value.
std::atomic<bool> processKnown{false};
std::atomic<uint32_t> processId{0};

}  // namespace

const uint8_t* RoxIdentifiers::Machine() { return kMachine; }

uint32_t RoxIdentifiers::Process() {
    if (!processKnown.load(std::memory_order_acquire)) {
        const pid_t id = ::getpid();
        if (id > 0) processId.store(static_cast<uint32_t>(id), std::memory_order_relaxed);
        // Set even when no identifier was stored, which keeps the 0. The release pairs with the
        // acquire above: a thread that sees true also sees the identifier.
        processKnown.store(true, std::memory_order_release);
    }
    return processId.load(std::memory_order_relaxed);
}

ROX_EXPORT uint8_t* ROX_getMachineIdentifier(uint8_t* buffer) {
    if (buffer) std::memcpy(buffer, RoxIdentifiers::Machine(), RoxIdentifiers::kMachineBytes);
    return buffer;
}

ROX_EXPORT uint32_t ROX_getProcessIdentifier() { return RoxIdentifiers::Process(); }
