// The rows a list browser shows, made from the unordered rows of a data
// source: items sorted by any number of sort keys and, with grouping keys,
// placed in a tree of group rows that open and close. The model follows the
// source's notices, passes its own changes on to its listeners as (row,
// count, kind) and remembers the open groups in the owner's open-group list.
// No GUI code: it stands on the typed values and the source alone.
//
// Invariants: the tree holds one item node per (item, key combination) of
// every source row, under the group nodes of its grouping values, and no
// node outlives its item (a removal whose key walk misses finds the item's
// nodes by item, and removal walks make no groups); the rows hold exactly
// the nodes whose ancestors are all open, in tree order; no row index
// reaches 0xFFFF (a group whose rows would pass it stays closed). Group
// lookups and the place of an item node are binary searches over sorted
// children, and one change touches only the rows of one node or group. A
// node goes in front of the siblings it ties with, so a tree made from every
// row at once (sorted as a whole, then cut into groups) is the tree that
// inserting the rows one by one would make. The nodes live in the model's
// node store and a rebuild takes the old tree's nodes again; a free node
// holds no values once a call returns.
//
// GUI thread only; the source notifies on it too.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "client/session/TwBrowserDataSource.h"
#include "client/session/TwBrowserNodeStore.h"
#include "client/session/TwBrowserRowNode.h"
#include "client/session/TwBrowserTextRanks.h"
#include "client/options/TwOpenGroupInfo.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"

class TwNamedObject;
class TwObject;
class TwObjectClass;
class TwPropertyDescriptor;
class TwValueList;

// What the row model tells its owner: (row, count, kind), kinds as
// TwBrowserChange.
class TwBrowserRowModelListener {
public:
    virtual void RowsChanged(uint16_t index, uint16_t count, uint16_t kind) = 0;

protected:
    ~TwBrowserRowModelListener() = default;
};

class TwBrowserRowModel final : public TwBrowserSourceListener {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    // Rows 0 ... 0xFFFE: 0xFFFF is "none".
    static constexpr size_t kMaxRows = 0xFFFF;
    // Combinations one item may make; the rest are left out with a diagnostic.
    static constexpr size_t kMaxCombinations = 0x100;

    // Registers itself as the source's listener; source is not owned.
    explicit TwBrowserRowModel(TwBrowserDataSource* source);
    // Leaves the source without a listener.
    ~TwBrowserRowModel();
    TwBrowserRowModel(const TwBrowserRowModel&) = delete;
    TwBrowserRowModel& operator=(const TwBrowserRowModel&) = delete;

    // Told in the order added; not owned.
    void AddListener(TwBrowserRowModelListener* listener);
    // Nothing for a listener never added; not from inside a notice.
    void RemoveListener(TwBrowserRowModelListener* listener);

    // Names the source's class lacks are dropped; nothing is re-sorted until
    // ApplySortAndGrouping.
    void SetSorting(const TwSortInfxList& keys);
    // As SetSorting; a grouping unlike a non-empty current one clears the
    // open-group list.
    void SetGrouping(const TwSortInfxList& keys);
    // Rebuilds the tree and the rows from every source row; the listeners get
    // 64, the rows as one insertion, then 128.
    void ApplySortAndGrouping();
    // The list that holds the open groups; not owned, null for none.
    void SetOpenGroups(TwOpenGroupInfoList* openGroups) { openGroups_ = openGroups; }
    // Whether new groups start open when there is no open-group list.
    void SetOpenByDefault(bool open) { openByDefault_ = open; }

    uint16_t GetRowCount() const { return static_cast<uint16_t>(rows_.size()); }
    // Null for a row past the end.
    TwBrowserRowNode* GetNode(uint16_t row) const { return row < rows_.size() ? rows_[row] : nullptr; }
    bool IsGroupRow(uint16_t row) const;
    uint16_t GetGroupingCount() const { return static_cast<uint16_t>(grouping_.Count()); }
    const TwBrowserRowNode& GetRoot() const { return root_; }

    // Opens or closes the group of a group row.
    void ToggleGroup(uint16_t row, bool open);

    // The source index of the row's item (for a group row, the item that made
    // the group); kNone for a row past the end.
    uint16_t GetSourceIndex(uint16_t row) const;

    // Each maps the row to its source index and answers false (or does
    // nothing) for kNone.
    bool CanChangeRow(uint16_t row) const;
    void RowChangeDone(uint16_t row);
    bool CanRemoveRow(uint16_t row) const;
    bool IsCellEditable(uint16_t handle, uint16_t row) const;
    void RemoveRow(uint16_t row);
    // The object's Uid becomes the reveal uid first, so a changed or new item
    // that lands in a closed group is shown.
    void UpdateRow(uint16_t row, const TwObject& data);
    void InsertRow(const TwObject& data, const TwValueList& names);

    // The first item row whose Uid is text; kNone without one or without Uid.
    uint16_t FindRowByKey(const binding::UString& text) const;
    // The first source row (source order) whose Uid is text; null when none.
    TwObject* FindItemByUid(const binding::UString& text) const;
    // The reveal uid becomes the row's item's Uid.
    void RememberRowUid(uint16_t row);
    // The item of that Uid is shown when its row arrives.
    void SetRevealUid(const binding::UString& uid) { revealUid_ = uid; }
    // Opens every group above the item's first node.
    void RevealItem(TwObject* item);
    // True while an item is taken out to be placed elsewhere.
    bool IsMovingItem() const { return moving_; }

    // ---- the source's listener ----
    void SourceChanged(uint16_t index, uint16_t count, uint16_t kind) override;

private:
    // One value list per merged key, as the property types give them.
    using KeyLists = std::vector<std::vector<TwValueHolder>>;
    using Combination = std::vector<TwValueHolder>;
    struct ResolvedKey {
        const TwPropertyDescriptor* property;
        bool ascending;
    };
    struct SavedKeys {
        TwObject* item;
        KeyLists keys;
    };
    void Notify(uint16_t index, uint16_t count, uint16_t kind);
    TwSortInfxList KnownKeys(const TwSortInfxList& keys) const;
    void ResolveKeys();
    KeyLists KeysOf(const TwObject& item) const;
    // As KeysOf, into keys, reusing its room and that of scratch (a list of
    // any values).
    void ReadKeys(const TwObject& item, KeyLists& keys, TwValueList& scratch) const;
    std::vector<Combination> CombinationsOf(const KeyLists& keys) const;
    // 0 equal, 1 c goes before k, 2 after, over keys [first, last).
    int Compare(const Combination& c, const std::vector<TwValueHolder>& k, size_t first, size_t last) const;
    // Where c falls among node's children over keys [first, last): the
    // position, and whether an equal child is there.
    size_t Search(const TwBrowserRowNode& node, const Combination& c, size_t first, size_t last, bool& found) const;
    // The level-G node for c. Missing groups are made for maker on the way;
    // without a maker (removal walks) a missing group gives null.
    TwBrowserRowNode* GroupPath(const Combination& c, TwObject* maker);
    void InsertItem(TwObject* item, const KeyLists& keys);
    // Makes the tree of an empty model from every source row at once.
    void BuildTree();
    // Each node's rank by its value of key `key` alone: ranks order as the
    // values do, equal for values that compare equal.
    std::vector<uint32_t> RankKey(const std::vector<TwBrowserRowNode*>& nodes, size_t key);
    void InsertCombination(TwObject* item, const Combination& c);
    TwBrowserRowNode* MakeNode(TwBrowserRowNode* parent, size_t position, TwObject* item, const Combination& c);
    // Whether a new group of that level and value starts open; with an
    // open-group list, by its entries from `first` on.
    bool StartsOpen(uint16_t level, const TwValueHolder& value, uint16_t first = 0) const;
    void RemoveItem(TwObject* item, const KeyLists& keys);
    void RemoveCombination(TwObject* item, const Combination& c);
    // Removes the node, and each parent group the removal leaves empty.
    void RemoveNodeUp(TwBrowserRowNode* node);
    TwBrowserRowNode* FindLeaf(TwObject* item, const Combination& c, const std::vector<TwBrowserRowNode*>& taken);
    void ItemChanged(TwObject* item, const KeyLists& oldKeys);
    // Tells the listeners, drops the rows and the tree; keepNodes keeps the
    // node store's room for the rebuild that follows.
    void Reset(bool keepNodes);

    // The row of a node; kNone when it has none.
    uint16_t RowOf(const TwBrowserRowNode* node) const;
    // The rows below node as if it were open, depth first.
    void CollectRows(const TwBrowserRowNode& node, std::vector<TwBrowserRowNode*>& out) const;
    size_t CountRows(const TwBrowserRowNode& node) const;
    // Appends the rows below node; groups whose rows pass the cap close.
    void BuildRows(TwBrowserRowNode& node);
    // The node's flag, and with remember the open-group list.
    void SetOpen(TwBrowserRowNode& node, bool open, bool remember);
    // ToggleGroup; remember false leaves the open-group list alone (a group
    // closed for room, not by the user).
    void ShowGroup(uint16_t row, bool open, bool remember);
    void Reveal(TwBrowserRowNode* node);
    void AfterItemNodeMade(TwBrowserRowNode* node);
    TwBrowserRowNode* FindNode(TwBrowserRowNode& node, const TwObject* item) const;
    void CollectItemNodes(TwBrowserRowNode& node, const TwObject* item, std::vector<TwBrowserRowNode*>& out) const;
    bool ReadUid(const TwObject& item, binding::UString& out) const;
    void TooManyRows() const;

    TwBrowserDataSource* source_;                        // not owned
    std::vector<TwBrowserRowModelListener*> listeners_;  // not owned
    TwBrowserRowNode root_;
    std::vector<TwBrowserRowNode*> rows_;
    TwSortInfxList sorting_;
    TwSortInfxList grouping_;
    std::vector<ResolvedKey> keys_;  // grouping keys, then sort keys
    TwOpenGroupInfoList* openGroups_ = nullptr;  // not owned
    binding::UString revealUid_;
    std::vector<SavedKeys> saved_;
    std::unordered_map<const TwObject*, uint32_t> nodeCounts_;  // item nodes per item
    TwBrowserNodeStore nodes_;  // every node but the root
    TwBrowserTextRanks textRanks_;  // the texts of the last rebuild's text keys
    uint16_t uidHandle_ = kNone;
    bool openByDefault_ = false;
    bool moving_ = false;
    bool building_ = false;  // ApplySortAndGrouping makes the rows at the end
    mutable bool fullTold_ = false;  // the user heard that rows were left out
};
