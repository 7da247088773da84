/*
 * Fills a table of text pairs from one resource body, all or nothing, and answers lookups by
 * linear scan. Both constructors load through Read, which sets the pairs and the error text
 * together; only the one taking an id also reports damage.
 */
#include "core/remote/TwResourcePairTable.h"

#include "platform/binding/type_description.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"

TwResourcePairTable::TwResourcePairTable(const TwResId& id, const binding::UString& tableName)
    : TableName(tableName) {
    Read(id.FindBody(kOwnType));
    if (!loadError_.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "resources",
                        "pair table " + std::to_string(id.number) + " is damaged: " + loadError_);
    }
}

TwResourcePairTable::TwResourcePairTable(std::span<const uint8_t> body, const binding::UString& tableName)
    : TableName(tableName) {
    Read(body);
}

void TwResourcePairTable::Read(std::span<const uint8_t> body) {
    loadError_ = tools::ReadEntryList(body, TwResourcePair::kOwnType, "a pair", [&](std::span<const uint8_t> entry) {
        std::string why;
        auto pair = std::make_unique<TwResourcePair>(entry, why);
        if (why.empty()) pairs_.push_back(std::move(pair));
        return why;
    });
    // Pairs read ahead of a damaged entry are already stored, so they are dropped to avoid a
    // partial table.
    if (!loadError_.empty()) pairs_.clear();
}

void TwResourcePairTable::FindSecond(binding::UString& out, const binding::UString& key) const {
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
        if ((*it)->First == key) {
            out = (*it)->Second;
            return;
        }
    }
    // Callers cannot tell this from a pair whose Second is the same text.
    out = binding::UString(kNotFound);
}

void TwResourcePairTable::FindFirst(binding::UString& out, const binding::UString& key) const {
    for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
        if ((*it)->Second == key) {
            out = (*it)->First;
            return;
        }
    }
    out = binding::UString(kNotFound);
}

void TwResourcePairTable::GetFirstList(binding::Sequence& out) const {
    // Firsts hidden by a later duplicate are listed too.
    binding::Sequence list(binding::StringType(), pairs_.size());
    for (size_t i = 0; i < pairs_.size(); ++i) list.Element<binding::UString>(i) = pairs_[i]->First;
    out = std::move(list);
}

void TwResourcePairTable::DeleteRange(uint16_t start, uint16_t count) {
    // With start past the end, end would fall before start and erase would get a reversed range.
    if (count == 0 || start >= pairs_.size()) return;
    // With 10 pairs, start 8 and count 5 give 13, cut to 10, so pairs 8 and 9 go.
    const size_t end = std::min<size_t>(pairs_.size(), size_t{start} + count);
    pairs_.erase(pairs_.begin() + start, pairs_.begin() + static_cast<std::ptrdiff_t>(end));
}
