// A small counted object that points back at its owner (a frame, a
// component, a dispatcher). The owner clears it as it dies, so whoever kept
// a reference to the link (posted work, a timer) sees that the owner is
// gone instead of reaching a dead object. GUI thread.
#pragma once

#include "platform/tools/ref.h"

template <class T>
class TwSelfLink final : public tools::RefCounted {
public:
    explicit TwSelfLink(T* owner) : owner_(owner) {}

    // Null once the owner died.
    T* Get() const { return owner_; }
    void Clear() { owner_ = nullptr; }

private:
    T* owner_;
};
