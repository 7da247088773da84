// The runtime's limits on what a peer may make it hold or wait for. Each is
// a process-wide setting with a safe default, read when it is needed, so a
// program (or a test) may change it before or between connections.
#pragma once

#include <cstdint>

class RoxLimits {
public:
    static constexpr uint32_t kDefaultMessageBytes = 16u << 20;
    static constexpr uint32_t kDefaultQueuedRequests = 1024;
    static constexpr uint64_t kDefaultQueuedBytes = 64u << 20;
    static constexpr uint64_t kDefaultHeldBytes = uint64_t{256} << 20;
    static constexpr int kDefaultSilenceMs = 10000;
    static constexpr uint32_t kDefaultAliases = 4096;
    static constexpr uint64_t kDefaultSendQueueBytes = uint64_t{4} << 20;
    static constexpr int kDefaultSendStallMs = 30000;

    // Longest message (or block of messages) accepted from a peer; a longer
    // one is refused before anything is allocated for it.
    static uint32_t GetMessageBytes();
    static void SetMessageBytes(uint32_t bytes);
    // Most requests a connection keeps queued for dispatch; its reader
    // pauses while the queue is full.
    static uint32_t GetQueuedRequests();
    static void SetQueuedRequests(uint32_t count);
    // Most bytes of requests a connection keeps queued for dispatch; its
    // reader pauses while they reach it (so the queue holds at most this
    // and one message more).
    static uint64_t GetQueuedBytes();
    static void SetQueuedBytes(uint64_t bytes);
    // Most bytes of peers' messages (arriving or queued) the process holds
    // for all its connections together; readers pause beyond (RoxHeldBytes).
    static uint64_t GetHeldBytes();
    static void SetHeldBytes(uint64_t bytes);
    // How long a peer may stay silent during the handshake or inside a
    // message before the connection is dropped.
    static int GetSilenceMs();
    static void SetSilenceMs(int ms);
    // Most local aliases one served connection makes for the peer's
    // identifiers; a peer that names more is dropped.
    static uint32_t GetAliases();
    static void SetAliases(uint32_t count);
    // Bytes at which a served connection's send queue is full, and how long
    // it may stay full before the connection is closed (RoxSendQueue).
    static uint64_t GetSendQueueBytes();
    static void SetSendQueueBytes(uint64_t bytes);
    static int GetSendStallMs();
    static void SetSendStallMs(int ms);
};
