/*
 * Holds each limit in an atomic of its own, so threads may read and change them without a lock,
 * though two limits changed together can be seen one at a time. The setters correct values that
 * would not work: queue and held-byte limits turn 0 into 1, and times turn negatives into 0. The
 * message size and the alias count are stored as given.
 */
#include "rox/RoxLimits.h"

#include <atomic>

namespace {

std::atomic<uint32_t> messageBytes{RoxLimits::kDefaultMessageBytes};
std::atomic<uint32_t> queuedRequests{RoxLimits::kDefaultQueuedRequests};
std::atomic<uint64_t> queuedBytes{RoxLimits::kDefaultQueuedBytes};
std::atomic<uint64_t> heldBytes{RoxLimits::kDefaultHeldBytes};
std::atomic<int> silenceMs{RoxLimits::kDefaultSilenceMs};
std::atomic<uint32_t> aliases{RoxLimits::kDefaultAliases};
std::atomic<uint64_t> sendQueueBytes{RoxLimits::kDefaultSendQueueBytes};
std::atomic<int> sendStallMs{RoxLimits::kDefaultSendStallMs};

}  // namespace

uint32_t RoxLimits::GetMessageBytes() { return messageBytes.load(); }
void RoxLimits::SetMessageBytes(uint32_t bytes) { messageBytes.store(bytes); }
uint32_t RoxLimits::GetQueuedRequests() { return queuedRequests.load(); }
// At least 1: with a limit of 0 an empty queue would already count as full, and a reader that
// pauses on a full queue would never go on.
void RoxLimits::SetQueuedRequests(uint32_t count) { queuedRequests.store(count == 0 ? 1 : count); }
uint64_t RoxLimits::GetQueuedBytes() { return queuedBytes.load(); }
void RoxLimits::SetQueuedBytes(uint64_t bytes) { queuedBytes.store(bytes == 0 ? 1 : bytes); }
uint64_t RoxLimits::GetHeldBytes() { return heldBytes.load(); }
void RoxLimits::SetHeldBytes(uint64_t bytes) { heldBytes.store(bytes == 0 ? 1 : bytes); }
int RoxLimits::GetSilenceMs() { return silenceMs.load(); }
void RoxLimits::SetSilenceMs(int ms) { silenceMs.store(ms < 0 ? 0 : ms); }
uint32_t RoxLimits::GetAliases() { return aliases.load(); }
void RoxLimits::SetAliases(uint32_t count) { aliases.store(count); }
uint64_t RoxLimits::GetSendQueueBytes() { return sendQueueBytes.load(); }
void RoxLimits::SetSendQueueBytes(uint64_t bytes) { sendQueueBytes.store(bytes == 0 ? 1 : bytes); }
int RoxLimits::GetSendStallMs() { return sendStallMs.load(); }
void RoxLimits::SetSendStallMs(int ms) { sendStallMs.store(ms < 0 ? 0 : ms); }
