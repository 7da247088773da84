/*
 * Steps through a node's properties by index, so the vector may reallocate between calls.
 */
#include "core/vcal/TwVNodeIterator.h"

#include "core/vcal/TwVNode.h"

void TwVNodeIterator::Init(const TwVNode& node) noexcept {
    node_ = &node;
    next_ = 0;
    end_ = node.CountProperties();
}

bool TwVNodeIterator::HasMore() const noexcept {
    // The last test covers properties removed during the walk.
    return node_ != nullptr && next_ < end_ && next_ < node_->CountProperties();
}

TwVNode* TwVNodeIterator::Next() noexcept {
    if (!HasMore()) return nullptr;
    return node_->GetProperties()[next_++].get();
}
