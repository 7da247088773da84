// The fixed-size description of one daemon, 1740 bytes, as the manager
// builds it from the daemon profile and carries it in pipe messages. Text
// fields are NUL-ended and cut to their width minus one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct DaemonRecord {
    static constexpr uint32_t kSize = 1740;

    uint32_t size = kSize;
    char identifier[64] = {};
    char displayName[64] = {};
    char manufactor[64] = {};
    char path[512] = {};
    char reserved[1024] = {};  // carried in messages, never in the profile
    int32_t version = 0;
    uint32_t onDemand = 0;     // 0: started when the manager starts; 1: only on request
};

static_assert(sizeof(DaemonRecord) == DaemonRecord::kSize);
static_assert(offsetof(DaemonRecord, identifier) == 4);
static_assert(offsetof(DaemonRecord, path) == 196);
static_assert(offsetof(DaemonRecord, reserved) == 708);
static_assert(offsetof(DaemonRecord, version) == 1732);
static_assert(offsetof(DaemonRecord, onDemand) == 1736);
