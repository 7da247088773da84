// The bits of a request's flags and their names for traces. What each one
// holds back is decided in TwRequestScheduler::CanStart and Dispatch.
#pragma once

#include <cstdint>

struct TwRequestFlags {
    // While it runs nothing else starts; while pending nothing behind it starts.
    static constexpr uint32_t Exclusive = 0x01;
    // The caller waits for admission and then runs the request itself.
    static constexpr uint32_t Synchronous = 0x02;
    // The scheduler destroys the request when done (posted as a unique_ptr).
    static constexpr uint32_t Owned = 0x04;
    // While it runs no request of the same view starts.
    static constexpr uint32_t SerialPerView = 0x08;
    // Never beside a request with equal container keys; pending, holds them back.
    static constexpr uint32_t SerialPerContainer = 0x10;
    // While it runs nothing else starts.
    static constexpr uint32_t Blocking = 0x20;
    // Never beside a request of the same view; pending, holds them back.
    static constexpr uint32_t StrictPerView = 0x40;
};

// Flag names for traces, in bit order.
struct TwRequestFlagName {
    uint32_t flag;
    const char* name;
};
inline constexpr TwRequestFlagName kTwRequestFlagNames[] = {
    {TwRequestFlags::Exclusive, "Exclusive"},
    {TwRequestFlags::Synchronous, "Synchronous"},
    {TwRequestFlags::Owned, "Owned"},
    {TwRequestFlags::SerialPerView, "SerialPerView"},
    {TwRequestFlags::SerialPerContainer, "SerialPerContainer"},
    {TwRequestFlags::Blocking, "Blocking"},
    {TwRequestFlags::StrictPerView, "StrictPerView"},
};
