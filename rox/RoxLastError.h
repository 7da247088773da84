// The calling thread's last runtime error code (0 for none); the flat
// functions report through it. Per thread, like all call state.
#pragma once

class RoxLastError {
public:
    // The peer speaks another protocol version.
    static constexpr int kIncompatibleProtocol = 2;
    // A runtime exception was caught.
    static constexpr int kException = 255;

    static int Get();
    static void Set(int code);
};
