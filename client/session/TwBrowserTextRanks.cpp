#include "client/session/TwBrowserTextRanks.h"

#include <algorithm>

#include "platform/tools/collator.h"

void TwBrowserTextRanks::Begin() {
    // A round number that wraps could pass an old text for a met one: it
    // starts over too.
    std::string locale = tools::GetCollationLocale();
    if (locale != locale_ || ++round_ == 0) {
        texts_.clear();
        locale_ = std::move(locale);
        round_ = 1;
    }
    met_ = 0;
}

std::vector<uint32_t> TwBrowserTextRanks::Rank(const std::vector<std::string_view>& texts) {
    // Only new texts are collated, and only then are the texts ranked anew.
    const size_t total = texts.size();
    std::vector<const Entry*> entries(total);
    bool added = false;
    for (size_t n = 0; n < total; ++n) {
        auto at = texts_.find(texts[n]);
        if (at == texts_.end()) {
            at = texts_.try_emplace(std::string(texts[n])).first;
            at->second.key = tools::CollationKey(texts[n], false);
            added = true;
        }
        if (at->second.round != round_) {
            at->second.round = round_;
            ++met_;
        }
        entries[n] = &at->second;
    }
    if (added) RankAll();
    std::vector<uint32_t> ranks(total);
    for (size_t n = 0; n < total; ++n) ranks[n] = entries[n]->rank;
    return ranks;
}

void TwBrowserTextRanks::End() {
    if (met_ < texts_.size()) {
        std::erase_if(texts_, [&](const auto& entry) { return entry.second.round != round_; });
    }
}

void TwBrowserTextRanks::RankAll() {
    // Ranks need only order the texts of one Rank call: ranking every
    // remembered text together serves them all. The keys lie all over the
    // heap: their first 16 bytes travel with the sort, the rest is read only
    // on a tie. Zeros pad a short key's head: it orders as the whole key.
    struct Head {
        uint64_t bytes[2];
        Entry* entry;
    };
    auto head = [](const std::string& key, size_t at) {
        uint64_t bytes = 0;
        for (size_t i = at; i < at + 8; ++i) bytes = bytes << 8 | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0u);
        return bytes;
    };
    std::vector<Head> sorted;
    sorted.reserve(texts_.size());
    for (auto& [text, entry] : texts_) sorted.push_back({{head(entry.key, 0), head(entry.key, 8)}, &entry});
    auto order = [](const Head& a, const Head& b) {
        if (a.bytes[0] != b.bytes[0]) return a.bytes[0] < b.bytes[0] ? -1 : 1;
        if (a.bytes[1] != b.bytes[1]) return a.bytes[1] < b.bytes[1] ? -1 : 1;
        return a.entry->key.compare(b.entry->key);
    };
    std::sort(sorted.begin(), sorted.end(), [&](const Head& a, const Head& b) { return order(a, b) < 0; });
    uint32_t rank = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && order(sorted[i - 1], sorted[i]) != 0) ++rank;
        sorted[i].entry->rank = rank;
    }
}
