// The last runtime error code (0 for none) through which the flat functions
// report. It is kept per thread, like all call state: one thread's failure
// never shows up in, or is cleared by, another thread's read.
#pragma once

#include "rox/ORoxException.h"
#include "rox/RoxTypeInfo.h"

#include <cstdint>

class RoxLastError {
public:
    static constexpr int kNone = 0;
    // Has a text; nothing stores it.
    static constexpr int kConnectionLost = 1;
    // The peer speaks another protocol version.
    static constexpr int kIncompatibleProtocol = 2;
    // A runtime exception was caught.
    static constexpr int kException = 255;

    static int Get();
    static void Set(int code);
    // Returns the code and clears it.
    static int Take();
    // The text of a code, or null for a code without one.
    static const char* Text(int code);

    // The shape of every flat function: runtime failures become the empty
    // result and code 255; other exceptions pass through.
    template <class Result, class Work>
    static Result Guarded(Work&& work) {
        try {
            return work();
        } catch (const ORoxException&) {
            Set(kException);
            return Result{};
        }
    }
};

// Returns the calling thread's last error and clears it.
ROX_EXPORT uint8_t ROX_getLastError();
// Copies at most length bytes of the code's text, zero-filling the rest of
// the buffer; no terminating zero when the text fills it. 0 for an unknown
// code, the buffer then untouched.
ROX_EXPORT int ROX_getErrorText(uint8_t code, char* buffer, uint32_t length);
