// The order of the texts a row model sorts by, as they collate: one sort key
// per distinct text instead of a collation per comparison, and the keys and
// ranks kept from one rebuild to the next, so a re-sort of the same texts
// neither collates nor sorts them again.
//
// A rebuild is one round: Begin, any number of Rank calls, End. End forgets
// the texts the round did not meet, so the store holds the texts of the last
// rebuild only. Keys made in one collation locale are never used in another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TwBrowserTextRanks {
public:
    // Starts a round; a new collation locale forgets every text.
    void Begin();
    // Each text's rank: ranks order as the texts collate, equal for texts that
    // collate equal. Ranks of two calls need not compare.
    std::vector<uint32_t> Rank(const std::vector<std::string_view>& texts);
    // Ends the round.
    void End();
    // The texts remembered.
    size_t Count() const { return texts_.size(); }

private:
    // `round` is the last round that met the text.
    struct Entry {
        std::string key;
        uint32_t rank = 0;
        uint32_t round = 0;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };

    // Ranks every remembered text anew after new ones joined.
    void RankAll();

    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> texts_;
    std::string locale_;  // the collation locale the keys were made in
    uint32_t round_ = 0;
    size_t met_ = 0;  // texts met in this round
};
