// One node of a row model's tree: the root (level 0), a group node (1 ... G
// for G grouping keys) or an item node (G + 1). The row model makes, owns
// and recycles every node: they live in its node store, so a rebuild reuses
// the old tree's nodes instead of freeing and allocating each one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/values/TwValueHolder.h"

class TwObject;

struct TwBrowserRowNode {
    uint16_t level = 0;
    // Where the row model last saw the node's row; a search starts there.
    mutable uint16_t rowHint = 0;
    bool open = false;                   // the root is always open; item nodes never
    TwBrowserRowNode* parent = nullptr;  // null for the root
    // An item node's item; for a group node an item of the group (the one
    // whose insertion made it while that stays); null for the root.
    TwObject* item = nullptr;
    // Groups of the next level, or for a level-G node its item nodes; sorted.
    // Not owned: the row model's node store holds them.
    std::vector<TwBrowserRowNode*> children;
    // One value per merged key: the combination the node was made for.
    std::vector<TwValueHolder> keyValues;
};
