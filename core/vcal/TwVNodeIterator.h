// Walks the properties of a node, first added first. Properties added during
// the walk are reached too.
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
};
