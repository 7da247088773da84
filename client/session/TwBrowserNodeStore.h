// The nodes of a row model's tree, held in chunks so a rebuild takes the old
// tree's nodes again, with the room of their children and values, instead of
// freeing and allocating one node per row. Nodes never move: the tree and
// the rows point at them.
//
// Nodes [0, used) are in the tree or spare; a node freed alone waits among
// the spares and is taken first. Recycle leaves the old values for the
// rebuild to overwrite and Trim clears those left over: after Free or Trim no
// free node holds an item's values.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "client/session/TwBrowserRowNode.h"

class TwBrowserNodeStore {
public:
    // A fresh node (level 0, closed, no parent, item, children or values).
    TwBrowserRowNode* New();
    // Gives the node and everything below it back.
    void Free(TwBrowserRowNode* node);
    // Every node becomes free at once (the tree was dropped); each keeps its
    // room, and its old values until it is taken again or Trim runs.
    void Recycle();
    // The free nodes let go of their old values; chunks past the last node
    // in use go.
    void Trim();
    // Every node and chunk goes.
    void Clear();

private:
    static constexpr size_t kChunk = 256;

    TwBrowserRowNode& At(size_t index) { return chunks_[index / kChunk][index % kChunk]; }

    std::vector<std::unique_ptr<TwBrowserRowNode[]>> chunks_;
    size_t used_ = 0;
    std::vector<TwBrowserRowNode*> spare_;
};
