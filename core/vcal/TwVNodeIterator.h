// Walks the properties of a node, first added first. The walk ends at the
// property that was last when it started: one added during the walk is not
// reached, so a walk that adds cannot run on for ever.
#pragma once

#include <cstddef>

class TwVNode;

class TwVNodeIterator {
public:
    TwVNodeIterator() = default;
    explicit TwVNodeIterator(const TwVNode& node) { Init(node); }

    void Init(const TwVNode& node) noexcept;
    bool HasMore() const noexcept;
    // The next property, or null at the end.
    TwVNode* Next() noexcept;

private:
    const TwVNode* node_ = nullptr;
    size_t next_ = 0;
    size_t end_ = 0;  // the count when the walk started
};
