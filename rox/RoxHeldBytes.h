// The bytes of peers' messages the process holds: messages still arriving
// in framers and requests queued for dispatch, of every connection. They
// share one budget (RoxLimits::GetHeldBytes); past it readers pause rather
// than the process growing, and the pause is logged once for each spell.
// A waiter whose connection closes gives up at once (WakeWaiters), so
// closing a connection never waits for room that others hold.
//
// Threads: any; one process-wide count under one lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

class RoxHeldBytes {
public:
    // Takes n more bytes, waiting while they do not fit; false (nothing
    // taken) when wait passed or abandoned() turned true first. A request
    // larger than the whole budget fits only when nothing else is held.
    static bool Acquire(uint64_t n, std::chrono::milliseconds wait, const std::function<bool()>& abandoned = {});
    // Takes n bytes that are held already, without waiting.
    static void Add(uint64_t n);
    static void Release(uint64_t n);
    // Waits until the held bytes are below the budget; false when wait
    // passed or abandoned() turned true first.
    static bool WaitForRoom(std::chrono::milliseconds wait, const std::function<bool()>& abandoned = {});
    // Every waiter asks its abandoned() again (called when a connection
    // closes or its reader stops).
    static void WakeWaiters();
    static uint64_t GetHeld();
};
