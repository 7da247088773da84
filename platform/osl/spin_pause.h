// One pause of a spinning thread: tells the processor the thread waits, so
// a spin costs its sibling little.
#pragma once

namespace osl {

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace osl
