/*
 * Turns the flat rows of a data source into a sorted tree of group and item nodes, and keeps
 * rows_, the flat list of the nodes now visible. ApplySortAndGrouping resolves the keys given to
 * SetGrouping and SetSorting and builds tree and rows in one pass; later notices from the source
 * come in through SourceChanged, which inserts, moves or removes single items in the same order.
 * An item has one node per combination of its key values, counted in nodeCounts_. Tree, rows and
 * counts have to change together. revealUid_ carries a uid to the node made for it later, whose
 * groups are then opened.
 */
#include "client/session/TwBrowserRowModel.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "client/session/PostMessageBox.h"
#include "client/session/TwDataViewListener.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwResId.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwValueList.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/string.h"

namespace {

constexpr std::u16string_view kUidProperty = item_names::kUid;
constexpr uint8_t kGroupingKey = 1;  // AppendToList splits lists and texts

bool Less(const TwValueHolder& a, const TwValueHolder& b) {
    // Less-than is asked as "not greater or equal". Callers test SameValue first, so equal values
    // are settled before they get here.
    return a.GetType()->Match(a.GetValue(), TwMatchOp::kGreaterOrEqual | TwMatchOp::kNot, b);
}
bool Greater(const TwValueHolder& a, const TwValueHolder& b) {
    return a.GetType()->Match(a.GetValue(), TwMatchOp::kGreater, b);
}
// The same type and an equal value.
bool SameValue(const TwValueHolder& a, const TwValueHolder& b) {
    if (a.GetType() != b.GetType()) return false;
    // Two holders without data are equal and one without data differs from one with data; Equals
    // is therefore not called with null.
    if (a.GetValue() == nullptr || b.GetValue() == nullptr) return a.GetValue() == b.GetValue();
    return a.GetType()->Equals(a.GetValue(), b.GetValue());
}
bool SameCombination(const std::vector<TwValueHolder>& a, const std::vector<TwValueHolder>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameValue(a[i], b[i])) return false;
    }
    return true;
}
// Position counts: the same properties in another order make another grouping. Ascending is
// compared as a truth value, so two different non-zero values are the same direction.
bool SameKeys(const TwSortInfxList& a, const TwSortInfxList& b) {
    if (a.Count() != b.Count()) return false;
    for (uint16_t i = 0; i < a.Count(); ++i) {
        if (a.At(i)->PropertyName != b.At(i)->PropertyName || (a.At(i)->Ascending != 0) != (b.At(i)->Ascending != 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

TwBrowserRowModel::TwBrowserRowModel(TwBrowserDataSource* source) : source_(source) {
    // The root has no row of its own and stands above level 1; its children are the top rows, so
    // it has to count as open.
    root_.open = true;
    if (TwObjectClass* cls = source_->GetRowClass()) uidHandle_ = cls->FindProperty(binding::UString(kUidProperty));
    source_->SetListener(this);
}

TwBrowserRowModel::~TwBrowserRowModel() {
    // The source may outlive the model (a value list kept by its creator).
    source_->SetListener(nullptr);
    rows_.clear();
    root_.children.clear();
}

void TwBrowserRowModel::AddListener(TwBrowserRowModelListener* listener) { listeners_.push_back(listener); }

void TwBrowserRowModel::RemoveListener(TwBrowserRowModelListener* listener) {
    std::erase(listeners_, listener);
}

void TwBrowserRowModel::Notify(uint16_t index, uint16_t count, uint16_t kind) {
    // While ApplySortAndGrouping builds, single notices are held back; it reports all rows at once
    // when it is done.
    if (building_) return;
    // Listeners must not be added or removed from inside RowsChanged, since that would invalidate
    // this loop over the vector.
    for (TwBrowserRowModelListener* listener : listeners_) listener->RowsChanged(index, count, kind);
}

bool TwBrowserRowModel::IsGroupRow(uint16_t row) const {
    const TwBrowserRowNode* node = GetNode(row);
    // Levels 1 to grouping_.Count() are groups and the level below them holds the items. Without
    // grouping items stand at level 1, and 1 <= 0 makes this false for them.
    return node != nullptr && node->level <= grouping_.Count();
}

// ---- keys ----

TwSortInfxList TwBrowserRowModel::KnownKeys(const TwSortInfxList& keys) const {
    TwSortInfxList known;
    const TwObjectClass* cls = source_->GetRowClass();
    for (uint16_t i = 0; i < keys.Count(); ++i) {
        // Keys the row class does not have are dropped here, so ResolveKeys can look each
        // remaining one up without a test. Without a class nothing is kept.
        if (cls != nullptr && cls->FindProperty(keys.At(i)->PropertyName) != kTwNoProperty) known.Append(*keys.At(i));
    }
    return known;
}

void TwBrowserRowModel::SetSorting(const TwSortInfxList& keys) { sorting_ = KnownKeys(keys); }

void TwBrowserRowModel::SetGrouping(const TwSortInfxList& keys) {
    TwSortInfxList known = KnownKeys(keys);
    // The remembered open groups are dropped only when one grouping gives way to a different one.
    // While grouping_ is still empty the list is kept, so a list that was there before the first
    // grouping still applies to it.
    if (openGroups_ != nullptr && grouping_.Count() != 0 && !SameKeys(known, grouping_)) openGroups_->Clear();
    grouping_ = known;
}

void TwBrowserRowModel::ResolveKeys() {
    keys_.clear();
    const TwObjectClass* cls = source_->GetRowClass();
    // Grouping keys go in first: with one grouping and two sorting keys, keys_[0] is the key of
    // level 1 and keys_[1] and keys_[2] order the items. Searches, ranks and group values all
    // index by this split.
    for (const TwSortInfxList* list : {&grouping_, &sorting_}) {
        for (uint16_t i = 0; i < list->Count(); ++i) {
            const TwPropertyDescriptor* property = cls->GetPropertyDescriptor(cls->FindProperty(list->At(i)->PropertyName));
            keys_.push_back({property, list->At(i)->Ascending != 0});
        }
    }
}

TwBrowserRowModel::KeyLists TwBrowserRowModel::KeysOf(const TwObject& item) const {
    KeyLists keys;
    TwValueList scratch(GetAnyType());
    ReadKeys(item, keys, scratch);
    return keys;
}

// Collects the values of each key of item; keys and scratch are the caller's, so a loop over many
// rows can reuse their room. A grouping key is read with kGroupingKey and may yield several
// values, which puts the item under several groups. A key without values stays an empty list.
void TwBrowserRowModel::ReadKeys(const TwObject& item, KeyLists& keys, TwValueList& scratch) const {
    keys.resize(keys_.size());
    const size_t groups = grouping_.Count();
    for (size_t i = 0; i < keys_.size(); ++i) {
        keys[i].clear();
        const TwPropertyDescriptor* property = keys_[i].property;
        if (property == nullptr) continue;
        scratch.Clear();
        property->GetType()->AppendToList(scratch, property->MemberOf(item), i < groups ? kGroupingKey : 0);
        // Copied out of scratch, which the next key clears.
        for (uint16_t v = 0; v < scratch.Count(); ++v) keys[i].push_back(*static_cast<TwValueHolder*>(scratch[v]));
    }
}

std::vector<TwBrowserRowModel::Combination> TwBrowserRowModel::CombinationsOf(const KeyLists& keys) const {
    // Starting at 1, and counting an empty list as 1, gives an item at least one combination, even
    // without keys, and so at least one node.
    size_t total = 1;
    for (const auto& values : keys) {
        total *= std::max<size_t>(values.size(), 1);
        // Leaving at the first product above the limit keeps the multiplication from growing on
        // until it wraps.
        if (total > kMaxCombinations) break;
    }
    if (total > kMaxCombinations) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwBrowserRowModel",
                        "an item has more key combinations than a browser shows; the rest are left out");
        total = kMaxCombinations;
    }
    std::vector<Combination> combinations(total, Combination(keys.size()));
    // n is read as a number whose digits pick the values. For keys with 2, 0 and 3 values there
    // are 6 combinations; n = 3 takes value 3 % 2 = 1 of the first key, leaves the second void,
    // and with rest 3 / 2 = 1 takes value 1 of the third.
    for (size_t n = 0; n < total; ++n) {
        size_t rest = n;  // the first key varies fastest
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].empty()) continue;  // a void value
            combinations[n][i] = keys[i][rest % keys[i].size()];
            rest /= keys[i].size();
        }
    }
    return combinations;
}

// Answers 1 when c belongs in front of k, 2 when it belongs behind, and 0 for a tie over keys
// [first, last). Ascending, 3 against 5 gives 1; descending it gives 2. Values that are neither
// less nor greater leave the decision to the next key.
int TwBrowserRowModel::Compare(const Combination& c, const std::vector<TwValueHolder>& k, size_t first,
                               size_t last) const {
    for (size_t i = first; i < last && i < c.size() && i < k.size(); ++i) {
        if (SameValue(c[i], k[i])) continue;  // the cheap answer for the many equal group values
        if (Less(c[i], k[i])) return keys_[i].ascending ? 1 : 2;
        if (Greater(c[i], k[i])) return keys_[i].ascending ? 2 : 1;
    }
    return 0;
}

// Needs the children sorted by keys [first, last). Traced for children 1, 3, 3, 5 and an ascending
// c of 3: the ties at 2 and 1 cut the range down to child 0, which c goes after, so lo ends at 1,
// the first of the two threes, with found set.
size_t TwBrowserRowModel::Search(const TwBrowserRowNode& node, const Combination& c, size_t first, size_t last,
                                 bool& found) const {
    // The first child that c does not go after: in front of every child it
    // ties with, not of the tie a halving search meets first, so a tie's
    // place does not hang on how many siblings there are, and the one-pass
    // build of a reload places ties as inserting them one by one does.
    const auto& children = node.children;
    size_t lo = 0;
    size_t n = children.size();
    while (n > 0) {
        const size_t half = n / 2;
        if (Compare(c, children[lo + half]->keyValues, first, last) == 2) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    found = lo < children.size() && Compare(c, children[lo]->keyValues, first, last) == 0;
    return lo;
}

// ---- the tree ----

TwBrowserRowNode* TwBrowserRowModel::GroupPath(const Combination& c, TwObject* maker) {
    // Each level is searched by its own key alone, because the children of one group already share
    // the keys above. With a maker the missing groups are made on the way down; without one, as in
    // removals and lookups, a missing group ends the walk. Without grouping the result is the
    // root.
    TwBrowserRowNode* node = &root_;
    for (size_t level = 0; level < grouping_.Count(); ++level) {
        bool found = false;
        const size_t position = Search(*node, c, level, level + 1, found);
        if (found) {
            node = node->children[position];
        } else if (maker != nullptr) {
            node = MakeNode(node, position, maker, c);
        } else {
            return nullptr;
        }
    }
    return node;
}

void TwBrowserRowModel::InsertItem(TwObject* item, const KeyLists& keys) {
    const std::vector<Combination> combinations = CombinationsOf(keys);
    // Last combination first, the order in which BuildTree numbers its nodes; since a tie goes in
    // front of its equals, another order here would place ties differently from a reload.
    for (size_t n = combinations.size(); n > 0; --n) InsertCombination(item, combinations[n - 1]);
}

void TwBrowserRowModel::InsertCombination(TwObject* item, const Combination& c) {
    TwBrowserRowNode* parent = GroupPath(c, item);
    size_t position;
    if (!keys_.empty()) {
        bool found = false;  // an equal sibling: the new node goes in front of it
        position = Search(*parent, c, grouping_.Count(), keys_.size(), found);
    } else {
        // Without keys the source's own order holds, so the row index is the place. min caps an
        // index past the children, including the 65,535 that means not found, to the end.
        position = std::min<size_t>(source_->IndexOf(item), parent->children.size());
    }
    AfterItemNodeMade(MakeNode(parent, position, item, c));
}

// Links a new node into the tree and, unless a rebuild is running, gives it a row if its parent is
// shown and open. position counts among the siblings, not among the rows, so the row has to be
// worked out below. Counts and tree are complete before the first notice goes out.
TwBrowserRowNode* TwBrowserRowModel::MakeNode(TwBrowserRowNode* parent, size_t position, TwObject* item,
                                              const Combination& c) {
    TwBrowserRowNode* node = nodes_.New();
    node->level = static_cast<uint16_t>(parent->level + 1);
    node->parent = parent;
    node->item = item;
    node->keyValues = c;
    if (parent->level < grouping_.Count()) {
        // parent->level is also the index of the new group's key: a group under the root has level
        // 1 and shows c[0].
        node->open = StartsOpen(node->level, c[parent->level]);
    } else {
        ++nodeCounts_[item];
    }
    parent->children.insert(parent->children.begin() + static_cast<ptrdiff_t>(position), node);
    if (building_) return node;

    uint16_t first = 0;
    if (parent != &root_) {
        const uint16_t parentRow = RowOf(parent);
        // The parent lies in a closed group, so neither it nor the new node has a row; opening
        // that group later collects both from the tree.
        if (parentRow == kNone) return node;
        Notify(parentRow, 1, TwBrowserChange::kChanged);  // its text shows the child count
        if (!parent->open) return node;
        first = static_cast<uint16_t>(parentRow + 1);
    }
    // No row is left for the node. Closing its group is done with remember false: it happens for
    // lack of room, so the entry in openGroups_ stays.
    if (rows_.size() >= kMaxRows) {
        TooManyRows();
        // The tree stays whole; the group's rows go until there is room.
        if (parent != &root_) ShowGroup(RowOf(parent), false, false);
        return node;
    }
    size_t row = first;
    if (node->level > grouping_.Count()) {
        row += position;  // items have no rows below them
    } else {
        // Groups can have rows below them, so earlier siblings are stepped over with all their
        // deeper rows. For an open group with two items followed by a closed one, position 2 goes
        // from row 0 to 3 and then to 4.
        for (size_t skipped = 0; skipped < position && row < rows_.size(); ++skipped) {
            ++row;
            while (row < rows_.size() && rows_[row]->level > node->level) ++row;
        }
    }
    row = std::min(row, rows_.size());
    rows_.insert(rows_.begin() + static_cast<ptrdiff_t>(row), node);
    Notify(static_cast<uint16_t>(row), 1, TwBrowserChange::kInserted);
    return node;
}

// Without an open-group list the default decides. An entry holds level and value but no parent
// group, so it opens the groups of that value at that level wherever they stand. With first set,
// just the entries from that index on count: first 3 of 5 looks at 4 and 3.
bool TwBrowserRowModel::StartsOpen(uint16_t level, const TwValueHolder& value, uint16_t first) const {
    if (openGroups_ == nullptr) return openByDefault_;
    for (uint16_t i = openGroups_->Count(); i > first; --i) {
        const TwOpenGroupInfo* entry = openGroups_->At(static_cast<uint16_t>(i - 1));
        if (entry->Level == level && SameValue(entry->GroupValue, value)) return true;
    }
    return false;
}

void TwBrowserRowModel::AfterItemNodeMade(TwBrowserRowNode* node) {
    if (revealUid_.IsEmpty() || node->item == nullptr) return;
    binding::UString uid;
    if (!ReadUid(*node->item, uid) || uid != revealUid_) return;
    // Cleared before Reveal so the request is met once, by the first node made for the uid; the
    // item's further combinations do not open their groups.
    revealUid_ = binding::UString();
    Reveal(node);
}

// Gives each node a number for one key, equal values sharing it and smaller values getting smaller
// ones: 7, 3, 7 becomes 1, 0, 1. BuildTree can then sort and group by comparing integers instead
// of asking the value types again and again.
std::vector<uint32_t> TwBrowserRowModel::RankKey(const std::vector<TwBrowserRowNode*>& nodes, size_t key) {
    const size_t total = nodes.size();
    // A single value that is void or of another type sends the whole key down the general path,
    // since the text path reads each value as a tools::String.
    const bool texts = std::all_of(nodes.begin(), nodes.end(), [&](const TwBrowserRowNode* node) {
        return node->keyValues[key].GetType() == GetStringType() && node->keyValues[key].GetValue() != nullptr;
    });
    if (texts) {
        // Texts by their collation, with the sort keys kept from the last
        // rebuild.
        std::vector<std::string_view> views(total);
        for (size_t n = 0; n < total; ++n) {
            views[n] = static_cast<const tools::String*>(nodes[n]->keyValues[key].GetValue())->view();
        }
        return textRanks_.Rank(views);
    }
    // Any other value by its type's own order, as Compare sees it.
    auto order = [&](uint32_t a, uint32_t b) {
        const TwValueHolder& x = nodes[a]->keyValues[key];
        const TwValueHolder& y = nodes[b]->keyValues[key];
        if (SameValue(x, y)) return 0;
        if (Less(x, y)) return -1;
        return Greater(x, y) ? 1 : 0;
    };
    std::vector<uint32_t> sorted(total);
    std::iota(sorted.begin(), sorted.end(), 0u);
    std::vector<uint32_t> ranks(total);
    std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) { return order(a, b) < 0; });
    uint32_t rank = 0;
    for (size_t i = 0; i < total; ++i) {
        // The rank grows only where sorted neighbours differ, so equal values share one. That
        // equality is what BuildTree cuts groups by.
        if (i > 0 && order(sorted[i - 1], sorted[i]) != 0) ++rank;
        ranks[sorted[i]] = rank;
    }
    return ranks;
}

// Makes the item nodes, ranks and sorts them, cuts the sorted run into groups, and last sets open
// states and meets a pending reveal. It needs keys_ resolved, the root empty and textRanks_ begun,
// and leaves rows_ alone: BuildRows fills that from the finished tree. The result must match
// inserting the items one by one, because later notices go on from it that way.
void TwBrowserRowModel::BuildTree() {
    // Every item node to be, numbered in the order inserting the rows one by
    // one makes them: source order, each item's combinations last first.
    const size_t keyCount = keys_.size();
    std::vector<TwBrowserRowNode*> nodes;
    const uint16_t count = source_->GetRowCount();
    nodes.reserve(count);
    nodeCounts_.reserve(count);
    KeyLists keys;
    TwValueList scratch(GetAnyType());
    for (uint16_t i = 0; i < count; ++i) {
        TwObject* item = source_->GetRow(i);
        if (item == nullptr) continue;
        ReadKeys(*item, keys, scratch);
        if (std::all_of(keys.begin(), keys.end(), [](const auto& values) { return values.size() <= 1; })) {
            // One combination, the common case: straight into the node.
            TwBrowserRowNode* node = nodes_.New();
            node->item = item;
            // New hands the node out with keyValues cleared, so resize makes fresh holders and a
            // key without values stays void instead of showing what a recycled node held.
            node->keyValues.resize(keyCount);
            for (size_t k = 0; k < keyCount; ++k) {
                if (!keys[k].empty()) node->keyValues[k] = keys[k].front();
            }
            nodes.push_back(node);
            continue;
        }
        const std::vector<Combination> made = CombinationsOf(keys);
        for (size_t n = made.size(); n > 0; --n) {
            TwBrowserRowNode* node = nodes_.New();
            node->item = item;
            node->keyValues.assign(made[n - 1].begin(), made[n - 1].end());
            nodes.push_back(node);
        }
    }
    const size_t total = nodes.size();
    if (total == 0) return;

    // Sorted by the keys' ranks; of nodes that tie, the later made goes in
    // front. Without keys the nodes keep source order.
    std::vector<uint32_t> ranks(total * keyCount);
    for (size_t k = 0; k < keyCount; ++k) {
        const std::vector<uint32_t> byKey = RankKey(nodes, k);
        // Node n has its rank for key k at n * keyCount + k. ~ turns the order of unsigned numbers
        // round, 0, 1, 2 becoming 4294967295, 4294967294, 4294967293, so one smaller-first sort
        // serves both directions, and equal ranks stay equal.
        for (size_t n = 0; n < total; ++n) ranks[n * keyCount + k] = keys_[k].ascending ? byKey[n] : ~byKey[n];
    }
    std::vector<uint32_t> order(total);
    std::iota(order.begin(), order.end(), 0u);
    if (keyCount > 0) {
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const uint32_t* x = ranks.data() + size_t{a} * keyCount;
            const uint32_t* y = ranks.data() + size_t{b} * keyCount;
            for (size_t k = 0; k < keyCount; ++k) {
                if (x[k] != y[k]) return x[k] < y[k];
            }
            // Numbers are unique, so no two nodes compare equal and std::sort, which is not
            // stable, still has exactly one possible result.
            return a > b;
        });
    }

    // Cut into groups: a node starts the groups below the first grouping key
    // it does not share with the node before it. A group takes the values
    // and the item of its first-made node.
    struct Group {
        TwBrowserRowNode* node;
        // The lowest node number in the group, which is the node that would have made the group
        // had the items been inserted one by one.
        uint32_t maker;
    };
    const size_t groups = grouping_.Count();
    std::vector<Group> made;
    std::vector<size_t> path;  // indexes into made, one per level
    auto append = [](TwBrowserRowNode* parent, TwBrowserRowNode* node) {
        parent->children.push_back(node);
        node->level = static_cast<uint16_t>(parent->level + 1);
        node->parent = parent;
        return node;
    };
    for (size_t j = 0; j < total; ++j) {
        const uint32_t n = order[j];
        size_t shared = 0;
        if (j > 0) {
            const uint32_t* now = ranks.data() + size_t{n} * keyCount;
            const uint32_t* before = ranks.data() + size_t{order[j - 1]} * keyCount;
            while (shared < groups && now[shared] == before[shared]) ++shared;
        }
        // path keeps the current group of each level. With two grouping keys, ranks (0, 1)
        // followed by (0, 2) share one key: the level 1 group stays and one new level 2 group is
        // added.
        path.resize(shared);
        for (size_t level = shared; level < groups; ++level) {
            // The index of the group pushed on the next line. Indexes stay valid while made grows,
            // which pointers to its elements would not.
            path.push_back(made.size());
            made.push_back({append(level == 0 ? &root_ : made[path[level - 1]].node, nodes_.New()), n});
        }
        // Done for the groups that go on as well as the new ones: nodes come in sorted order, so a
        // later one can have a lower number.
        for (size_t g : path) made[g].maker = std::min(made[g].maker, n);
        append(groups == 0 ? &root_ : made[path.back()].node, nodes[n]);
        ++nodeCounts_[nodes[n]->item];
    }
    // The makers are final only after the loop above, so item, values and open state are taken
    // here. level - 1 is the index of the group's own key.
    for (const Group& g : made) {
        g.node->item = nodes[g.maker]->item;
        g.node->keyValues = nodes[g.maker]->keyValues;
        g.node->open = StartsOpen(g.node->level, g.node->keyValues[g.node->level - 1]);
    }

    // The reveal comes with the first node of its item; groups made after it
    // see what it added to the open-group list.
    if (revealUid_.IsEmpty()) return;
    for (size_t n = 0; n < total; ++n) {
        binding::UString uid;
        if (!ReadUid(*nodes[n]->item, uid) || uid != revealUid_) continue;
        revealUid_ = binding::UString();
        const uint16_t listed = openGroups_ != nullptr ? openGroups_->Count() : 0;
        // rows_ is still empty, so Reveal finds no row to toggle; it marks the groups above the
        // node open and remembers them, and BuildRows shows them afterwards.
        Reveal(nodes[n]);
        if (openGroups_ == nullptr) return;
        for (const Group& g : made) {
            // Groups with a lower maker would have existed before the reveal and keep their state.
            // With n = 4, a closed group made by node 6 is looked up again among the entries added
            // since listed, one made by node 2 is not.
            if (g.maker > n && !g.node->open) {
                g.node->open = StartsOpen(g.node->level, g.node->keyValues[g.node->level - 1], listed);
            }
        }
        return;
    }
}

// keys should be the values the nodes were filed under; they lead straight to each group, where
// the fallback below searches the whole tree.
void TwBrowserRowModel::RemoveItem(TwObject* item, const KeyLists& keys) {
    const std::vector<Combination> combinations = CombinationsOf(keys);
    for (size_t n = combinations.size(); n > 0; --n) RemoveCombination(item, combinations[n - 1]);
    // Nodes the key walk missed (values changed without a notice) go too:
    // none may outlive its item.
    while (nodeCounts_.count(item) != 0) {
        TwBrowserRowNode* node = FindNode(root_, item);
        if (node == nullptr) {
            // A count without a node would keep this loop going for ever, so it is dropped.
            nodeCounts_.erase(item);
            break;
        }
        RemoveNodeUp(node);
    }
}

void TwBrowserRowModel::RemoveCombination(TwObject* item, const Combination& c) {
    TwBrowserRowNode* group = GroupPath(c, nullptr);
    if (group == nullptr) return;
    // The group is found by its keys but the item by identity, so changed sorting values do not
    // hide it. The loop must end after the removal, which has altered children and may have freed
    // the group.
    for (TwBrowserRowNode* child : group->children) {
        if (child->item == item) {
            RemoveNodeUp(child);
            return;
        }
    }
}

// Takes the node out and goes on upward as long as that leaves a group empty, so no group without
// items remains.
void TwBrowserRowModel::RemoveNodeUp(TwBrowserRowNode* node) {
    while (node != &root_) {
        const uint16_t row = RowOf(node);
        if (row != kNone) {
            // Sent while the row is still in rows_, so a listener can read it once more.
            Notify(row, 1, TwBrowserChange::kRemoving);
            rows_.erase(rows_.begin() + row);
        }
        TwBrowserRowNode* parent = node->parent;
        if (parent != &root_) {
            const uint16_t parentRow = RowOf(parent);
            if (parentRow != kNone) Notify(parentRow, 1, TwBrowserChange::kChanged);
        }
        // Free clears node->item, and both the count and the check of the groups above need it
        // after that.
        TwObject* item = node->item;
        // Item nodes alone are counted; a group merely carries the item of one of those under it.
        if (node->level > grouping_.Count()) {
            auto count = nodeCounts_.find(item);
            if (count != nodeCounts_.end() && --count->second == 0) nodeCounts_.erase(count);
        }
        auto& siblings = parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), node));
        nodes_.Free(node);
        // A group never names an item that is gone: it takes one of those
        // still under it.
        if (nodeCounts_.count(item) == 0) {
            for (TwBrowserRowNode* up = parent; up != &root_ && up->item == item; up = up->parent) {
                const TwBrowserRowNode* leaf = up;
                while (!leaf->children.empty()) leaf = leaf->children.front();
                // A group just emptied gets null, and a group above may pick that null up through
                // it. The next round removes the empty group with null as its item, and so finds
                // and corrects those above.
                up->item = leaf != up ? leaf->item : nullptr;
            }
        }
        if (!parent->children.empty()) return;
        node = parent;
    }
}

// Looks for a node of item that can stay where it is for combination c: in the right group and
// still in order with its neighbours. Null means it has to move. taken holds the nodes already
// matched to another combination, so one node does not serve two.
TwBrowserRowNode* TwBrowserRowModel::FindLeaf(TwObject* item, const Combination& c,
                                              const std::vector<TwBrowserRowNode*>& taken) {
    TwBrowserRowNode* group = GroupPath(c, nullptr);
    if (group == nullptr) return nullptr;
    const size_t groups = grouping_.Count();
    auto& children = group->children;
    for (size_t i = 0; i < children.size(); ++i) {
        TwBrowserRowNode* node = children[i];
        if (node->item != item || std::find(taken.begin(), taken.end(), node) != taken.end()) continue;
        // The siblings are sorted, so the two neighbours are enough. Ascending between 2 and 9, a
        // 5 that becomes 7 stays; one that becomes 10 goes after 9 and gives null. A tie with a
        // neighbour stays.
        if (i > 0 && Compare(c, children[i - 1]->keyValues, groups, keys_.size()) == 1) return nullptr;
        if (i + 1 < children.size() && Compare(c, children[i + 1]->keyValues, groups, keys_.size()) == 2) return nullptr;
        return node;
    }
    return nullptr;
}

// Nodes that still fit get their new values in place, with a notice before and after; what is left
// in before is removed and what is left in after is inserted. An item whose place did not change
// thus keeps its rows.
void TwBrowserRowModel::ItemChanged(TwObject* item, const KeyLists& oldKeys) {
    std::vector<Combination> before = CombinationsOf(oldKeys);
    std::vector<Combination> after = CombinationsOf(KeysOf(*item));
    std::vector<TwBrowserRowNode*> kept;
    for (size_t n = after.size(); n > 0; --n) {
        TwBrowserRowNode* node = FindLeaf(item, after[n - 1], kept);
        if (node == nullptr) continue;
        kept.push_back(node);
        const uint16_t row = RowOf(node);
        if (row != kNone) Notify(row, 1, TwBrowserChange::kChanging);
        // The old combination of a kept node is struck off, or the removal below would take that
        // node out.
        for (size_t o = before.size(); o > 0; --o) {
            if (SameCombination(before[o - 1], node->keyValues)) {
                before.erase(before.begin() + static_cast<ptrdiff_t>(o - 1));
                break;
            }
        }
        node->keyValues = after[n - 1];
        if (row != kNone) Notify(row, 1, TwBrowserChange::kChanged);
        after.erase(after.begin() + static_cast<ptrdiff_t>(n - 1));
    }
    if (after.empty()) return;
    // These removals are half of a move: the item itself stays, and its remaining combinations are
    // inserted right after.
    moving_ = true;
    for (size_t o = before.size(); o > 0; --o) RemoveCombination(item, before[o - 1]);
    // Keys changed without the notice before the change: the nodes the old
    // keys did not reach go too, so the item shows once per combination.
    if (auto count = nodeCounts_.find(item); count != nodeCounts_.end() && count->second > kept.size()) {
        // Collected first and removed afterwards, because RemoveNodeUp changes the children a tree
        // walk is going through. It frees the one item node and groups left empty, so the other
        // collected nodes stay valid.
        std::vector<TwBrowserRowNode*> stale;
        CollectItemNodes(root_, item, stale);
        for (TwBrowserRowNode* node : stale) {
            if (std::find(kept.begin(), kept.end(), node) == kept.end()) RemoveNodeUp(node);
        }
    }
    moving_ = false;
    for (size_t n = after.size(); n > 0; --n) InsertCombination(item, after[n - 1]);
}

void TwBrowserRowModel::Reset(bool keepNodes) {
    // Goes out before anything is dropped. With keepNodes the nodes stay allocated for a rebuild
    // and still hold old values until they are taken again or trimmed.
    Notify(0, 0, TwBrowserChange::kResetting);
    rows_.clear();
    root_.children.clear();
    nodeCounts_.clear();
    if (keepNodes) {
        nodes_.Recycle();
    } else {
        nodes_.Clear();
    }
}

// ---- notices ----

void TwBrowserRowModel::SourceChanged(uint16_t index, uint16_t count, uint16_t kind) {
    // Added as size_t so the sum cannot wrap at 16 bits: 65,000 + 1,000 is 66,000 and is then cut
    // to the rows there are.
    const size_t end = std::min<size_t>(size_t{index} + count, source_->GetRowCount());
    switch (kind) {
        case TwBrowserChange::kInserted:
            for (size_t i = index; i < end; ++i) {
                TwObject* item = source_->GetRow(static_cast<uint16_t>(i));
                if (item != nullptr) InsertItem(item, KeysOf(*item));
            }
            break;
        case TwBrowserChange::kChanging:
            // The keys have to be read before the values change, as they say where the nodes now
            // stand. A new notice of this kind replaces what an earlier one saved.
            saved_.clear();
            for (size_t i = index; i < end; ++i) {
                TwObject* item = source_->GetRow(static_cast<uint16_t>(i));
                if (item != nullptr) saved_.push_back({item, KeysOf(*item)});
            }
            break;
        case TwBrowserChange::kChanged:
            for (size_t i = index; i < end; ++i) {
                TwObject* item = source_->GetRow(static_cast<uint16_t>(i));
                if (item == nullptr) continue;
                auto savedKeys = std::find_if(saved_.begin(), saved_.end(), [&](const SavedKeys& s) { return s.item == item; });
                // Without a notice before, the keys now stand for the old ones.
                ItemChanged(item, savedKeys != saved_.end() ? savedKeys->keys : KeysOf(*item));
            }
            saved_.clear();
            break;
        case TwBrowserChange::kRemoving:
            // The rows still exist when this notice comes, so their keys can be read to find the
            // nodes.
            for (size_t i = index; i < end; ++i) {
                TwObject* item = source_->GetRow(static_cast<uint16_t>(i));
                if (item != nullptr) RemoveItem(item, KeysOf(*item));
            }
            break;
        case TwBrowserChange::kResetting:
            // Nothing is rebuilt here, so the nodes are freed; the rows return through insertions
            // or ApplySortAndGrouping.
            Reset(false);
            break;
        case TwBrowserChange::kReloaded:
            Notify(0, 0, TwBrowserChange::kReloaded);
            break;
        default:
            break;
    }
}

void TwBrowserRowModel::ApplySortAndGrouping() {
    // Has to come first: BuildTree reads values, directions and group levels through keys_.
    ResolveKeys();
    Reset(true);
    // The tree first, then its rows in one walk and one notice: a reload
    // costs one pass over the rows instead of one shift per item.
    building_ = true;
    textRanks_.Begin();
    BuildTree();
    textRanks_.End();
    // After the build, when it is known which recycled nodes were not taken again and must let go
    // of their old values.
    nodes_.Trim();
    BuildRows(root_);
    // Cleared before the notices, which Notify would otherwise drop. An empty list skips the
    // insertion notice but still reports the reload.
    building_ = false;
    if (!rows_.empty()) Notify(0, static_cast<uint16_t>(rows_.size()), TwBrowserChange::kInserted);
    Notify(0, 0, TwBrowserChange::kReloaded);
}

// ---- rows, opening and closing ----

uint16_t TwBrowserRowModel::RowOf(const TwBrowserRowNode* node) const {
    if (node == nullptr || node == &root_) return kNone;
    // One closed group anywhere above means there is no row. Whether the node itself is open plays
    // no part.
    for (const TwBrowserRowNode* up = node->parent; up != &root_; up = up->parent) {
        if (!up->open) return kNone;
    }
    // Rows move by the few inserted or removed before them: search outward
    // from where the node was last seen.
    const size_t count = rows_.size();
    // With hint 10 the rows are tried in the order 10, 11, 9, 12, 8 and so on, and a hit becomes
    // the new hint. min covers a list that has shrunk since.
    const size_t hint = std::min<size_t>(node->rowHint, count);
    for (size_t step = 0; step <= count; ++step) {
        const size_t down = hint + step;
        if (down < count && rows_[down] == node) return node->rowHint = static_cast<uint16_t>(down);
        if (step > 0 && step <= hint && rows_[hint - step] == node) return node->rowHint = static_cast<uint16_t>(hint - step);
        if (down >= count && step > hint) break;
    }
    return kNone;
}

// Counts what opening the node would show, without building a list: children of closed groups are
// left out.
size_t TwBrowserRowModel::CountRows(const TwBrowserRowNode& node) const {
    size_t count = 0;
    for (const auto& child : node.children) {
        ++count;
        if (child->open) count += CountRows(*child);
    }
    return count;
}

// A parent comes before its children, the order BuildRows gives, so the result can be put into
// rows_ as one block.
void TwBrowserRowModel::CollectRows(const TwBrowserRowNode& node, std::vector<TwBrowserRowNode*>& out) const {
    for (TwBrowserRowNode* child : node.children) {
        out.push_back(child);
        if (child->open) CollectRows(*child, out);
    }
}

void TwBrowserRowModel::BuildRows(TwBrowserRowNode& node) {
    for (TwBrowserRowNode* child : node.children) {
        rows_.push_back(child);
        if (!child->open) continue;
        // The open rows below are counted before one of them is added, so a group is shown whole
        // or closed, not cut off in the middle.
        if (rows_.size() + CountRows(*child) > kMaxRows) {
            TooManyRows();
            child->open = false;  // the open-group list keeps the user's wish
            continue;
        }
        BuildRows(*child);
    }
}

void TwBrowserRowModel::TooManyRows() const {
    // Each call reaches the log; fullTold_ holds back just the message box.
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwBrowserRowModel",
                    "a group has more rows than a browser shows (65,535); it stays closed");
    // Once per list: it runs for every row that does not fit, and inside
    // the deliveries that bring them.
    if (fullTold_) return;
    fullTold_ = true;
    const uint16_t id = TwDataViewListener::kViewFullText;
    PostMessageBox(gui::kMessageOk | gui::kMessageInfo, binding::Narrow(TwResId(id).LoadUString()), id);
}

// Sets the flag and, with remember, brings openGroups_ into line; the rows are the caller's task.
// Level and value together identify an entry, and the range tests keep items and nodes without
// that key value out of the list.
void TwBrowserRowModel::SetOpen(TwBrowserRowNode& node, bool open, bool remember) {
    const uint16_t level = node.level;
    if (remember && openGroups_ != nullptr && level >= 1 && level <= grouping_.Count() && node.keyValues.size() >= level) {
        const TwValueHolder& value = node.keyValues[level - 1];
        uint16_t found = kNone;
        for (uint16_t i = openGroups_->Count(); i > 0; --i) {
            const TwOpenGroupInfo* entry = openGroups_->At(static_cast<uint16_t>(i - 1));
            if (entry->Level == level && SameValue(entry->GroupValue, value)) {
                found = static_cast<uint16_t>(i - 1);
                break;
            }
        }
        // Added only when missing, so opening a group twice leaves one entry, which a single
        // closing removes.
        if (open && found == kNone) {
            if (TwOpenGroupInfo* entry = openGroups_->Append()) {
                entry->GroupValue = value;
                entry->Level = level;
            }
        } else if (!open && found != kNone) {
            openGroups_->Remove(found);
        }
    }
    node.open = open;
}

void TwBrowserRowModel::ToggleGroup(uint16_t row, bool open) { ShowGroup(row, open, true); }

void TwBrowserRowModel::ShowGroup(uint16_t row, bool open, bool remember) {
    TwBrowserRowNode* node = GetNode(row);
    if (node == nullptr || node->level > grouping_.Count() || node->open == open) return;
    const size_t first = size_t{row} + 1;
    if (open) {
        std::vector<TwBrowserRowNode*> shown;
        CollectRows(*node, shown);
        // Tested before the flag or the list changes, so a group that does not fit stays closed
        // and unremembered.
        if (rows_.size() + shown.size() > kMaxRows) {
            TooManyRows();
            return;
        }
        SetOpen(*node, true, remember);
        rows_.insert(rows_.begin() + static_cast<ptrdiff_t>(first), shown.begin(), shown.end());
        if (!shown.empty()) Notify(static_cast<uint16_t>(first), static_cast<uint16_t>(shown.size()), TwBrowserChange::kInserted);
    } else {
        SetOpen(*node, false, remember);
        // The group's rows are the run of deeper levels right behind it; the next row of its own
        // level or higher ends the run.
        size_t last = first;
        while (last < rows_.size() && rows_[last]->level > node->level) ++last;
        rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(first), rows_.begin() + static_cast<ptrdiff_t>(last));
        if (last > first) Notify(static_cast<uint16_t>(first), static_cast<uint16_t>(last - first), TwBrowserChange::kRemoving);
    }
    Notify(row, 1, TwBrowserChange::kChanged);
}

void TwBrowserRowModel::Reveal(TwBrowserRowNode* node) {
    if (node == nullptr) return;
    // Goes from the inside out. A group without a row is just marked open; the first closed one
    // with a row is toggled, which brings in all the marked groups and their items as one block.
    // Since that group is visible, those above it are open and the walk can stop.
    for (TwBrowserRowNode* up = node->parent; up != nullptr && up != &root_; up = up->parent) {
        const uint16_t row = RowOf(up);
        if (row != kNone && !up->open) {
            ToggleGroup(row, true);
            return;
        }
        SetOpen(*up, true, true);
    }
}

TwBrowserRowNode* TwBrowserRowModel::FindNode(TwBrowserRowNode& node, const TwObject* item) const {
    for (const auto& child : node.children) {
        // A group carries the item of one of its nodes, so its own item is not compared: that
        // would return the group in place of the item's node. With several nodes the first in tree
        // order is found.
        if (child->level > grouping_.Count()) {
            if (child->item == item) return child;
        } else if (TwBrowserRowNode* found = FindNode(*child, item)) {
            return found;
        }
    }
    return nullptr;
}

void TwBrowserRowModel::CollectItemNodes(TwBrowserRowNode& node, const TwObject* item,
                                         std::vector<TwBrowserRowNode*>& out) const {
    for (const auto& child : node.children) {
        if (child->level > grouping_.Count()) {
            if (child->item == item) out.push_back(child);
        } else {
            CollectItemNodes(*child, item, out);
        }
    }
}

void TwBrowserRowModel::RevealItem(TwObject* item) { Reveal(FindNode(root_, item)); }

// ---- rows to the source ----

uint16_t TwBrowserRowModel::GetSourceIndex(uint16_t row) const {
    const TwBrowserRowNode* node = GetNode(row);
    // A group row gives the index of the item the group carries, so the row methods below act on
    // that item.
    if (node == nullptr || node->item == nullptr) return kNone;
    return source_->IndexOf(node->item);
}

bool TwBrowserRowModel::CanChangeRow(uint16_t row) const {
    const uint16_t index = GetSourceIndex(row);
    return index != kNone && source_->CanChangeRow(index);
}

void TwBrowserRowModel::RowChangeDone(uint16_t row) {
    const uint16_t index = GetSourceIndex(row);
    if (index != kNone) source_->RowChangeDone(index);
}

bool TwBrowserRowModel::CanRemoveRow(uint16_t row) const {
    const uint16_t index = GetSourceIndex(row);
    return index != kNone && source_->CanRemoveRow(index);
}

bool TwBrowserRowModel::IsCellEditable(uint16_t handle, uint16_t row) const {
    const uint16_t index = GetSourceIndex(row);
    return index != kNone && source_->IsCellEditable(handle, index);
}

void TwBrowserRowModel::RemoveRow(uint16_t row) {
    const uint16_t index = GetSourceIndex(row);
    if (index != kNone) source_->RemoveRow(index);
}

void TwBrowserRowModel::UpdateRow(uint16_t row, const TwObject& data) {
    const uint16_t index = GetSourceIndex(row);
    if (index == kNone) return;
    binding::UString uid;
    // Set before the source is called, so that a node made in answer to its notices already finds
    // the uid in AfterItemNodeMade.
    if (ReadUid(data, uid)) revealUid_ = uid;
    source_->UpdateRow(index, data);
}

void TwBrowserRowModel::InsertRow(const TwObject& data, const TwValueList& names) {
    binding::UString uid;
    // data is not the object that becomes the row; the uid is what links the new node to this
    // call.
    if (ReadUid(data, uid)) revealUid_ = uid;
    source_->InsertRow(data, names);
}

bool TwBrowserRowModel::ReadUid(const TwObject& item, binding::UString& out) const {
    if (uidHandle_ == kNone) return false;
    const TwObjectClass* cls = item.GetClass();
    // The data object of an update may be of another class: by name then.
    const uint16_t handle = cls == source_->GetRowClass() ? uidHandle_ : cls->FindProperty(binding::UString(kUidProperty));
    TwValueHolder value;
    if (!item.GetPropertyValue(handle, value)) return false;
    // Whole and split texts are read directly; a value of another kind is converted to text first,
    // so that uids can be compared as texts.
    if (ExtractUString(value, out) || ExtractSplitUString(value, out)) return true;
    TwValueHolder text;
    GetUStringType()->Convert(text, value);
    return ExtractUString(text, out);
}

// Looks through the visible rows for the uid, so an item in a closed group gives kNone. Group rows
// are passed over, as the item they carry would match too early.
uint16_t TwBrowserRowModel::FindRowByKey(const binding::UString& text) const {
    if (uidHandle_ == kNone) return kNone;
    for (size_t row = 0; row < rows_.size(); ++row) {
        const TwBrowserRowNode* node = rows_[row];
        binding::UString uid;
        if (node->level > grouping_.Count() && ReadUid(*node->item, uid) && uid == text) return static_cast<uint16_t>(row);
    }
    return kNone;
}

// Asks the source instead of the rows, so items in closed groups are found too.
TwObject* TwBrowserRowModel::FindItemByUid(const binding::UString& text) const {
    if (uidHandle_ == kNone) return nullptr;
    const uint16_t count = source_->GetRowCount();
    for (uint16_t i = 0; i < count; ++i) {
        TwObject* item = source_->GetRow(i);
        binding::UString uid;
        if (item != nullptr && ReadUid(*item, uid) && uid == text) return item;
    }
    return nullptr;
}

// Keeps the row's uid so that the next node made for it, in a rebuild or an insertion, has its
// groups opened. Called before ApplySortAndGrouping, it keeps that item in view. A row without a
// readable uid leaves an earlier request standing.
void TwBrowserRowModel::RememberRowUid(uint16_t row) {
    const TwBrowserRowNode* node = GetNode(row);
    binding::UString uid;
    if (node != nullptr && node->item != nullptr && ReadUid(*node->item, uid)) revealUid_ = uid;
}
