/*
 * Hands out tree nodes from chunks of 256, spares first and then the slot at used_, adding a chunk
 * once all slots are taken.
 */
#include "client/session/TwBrowserNodeStore.h"

TwBrowserRowNode* TwBrowserNodeStore::New() {
    TwBrowserRowNode* node;
    if (!spare_.empty()) {
        node = spare_.back();
        spare_.pop_back();
    } else {
        if (used_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<TwBrowserRowNode[]>(kChunk));
        node = &At(used_++);
    }
    node->level = 0;
    node->rowHint = 0;
    node->open = false;
    node->parent = nullptr;
    node->item = nullptr;
    node->children.clear();
    node->keyValues.clear();
    return node;
}

void TwBrowserNodeStore::Free(TwBrowserRowNode* node) {
    for (TwBrowserRowNode* child : node->children) Free(child);
    node->children.clear();
    node->keyValues.clear();
    node->parent = nullptr;
    node->item = nullptr;
    spare_.push_back(node);
}

void TwBrowserNodeStore::Recycle() {
    // The spares lie below the old used_; kept here, they would be handed out twice once used_
    // counts up from 0 again.
    spare_.clear();
    used_ = 0;
}

void TwBrowserNodeStore::Trim() {
    // Rounds up to whole chunks: 300 used nodes keep 2, none keeps 0.
    const size_t kept = (used_ + kChunk - 1) / kChunk;
    if (chunks_.size() > kept) chunks_.resize(kept);
    for (size_t i = used_; i < kept * kChunk; ++i) {
        TwBrowserRowNode& node = At(i);
        node.parent = nullptr;
        node.item = nullptr;
        node.children = {};
        node.keyValues = {};
    }
}

void TwBrowserNodeStore::Clear() {
    spare_.clear();
    chunks_.clear();
    used_ = 0;
}
