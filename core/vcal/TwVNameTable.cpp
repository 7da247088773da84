// Entries are found by their bucket and their upper-cased text together, so
// that texts differing only in case share an entry exactly when they share a
// bucket, while a lookup stays one hash probe however many names are alive
// (a text crafted so that its names crowd one bucket must not make interning
// quadratic). mutex_ guards the map and every count.
#include "core/vcal/TwVNameTable.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/binding/immortal.h"

namespace {

struct Entry {
    std::string text;  // the spelling interned first
    uint32_t count = 0;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries;  // guarded by mutex
};

Table& GetTable() {
    // Never destroyed: nodes may be released by other static destructors.
    static binding::detail::Immortal<Table> table;
    return *table.get();
}

char Upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A name ends at its first 0, as the name a node hands out does.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The upper-cased text, then its bucket as one byte.
std::string KeyOf(std::string_view text) {
    std::string key;
    key.reserve(text.size() + 1);
    for (const char c : text) key += Upper(c);
    key += static_cast<char>(TwVNameTable::Hash(text));
    return key;
}

}  // namespace

uint32_t TwVNameTable::Hash(std::string_view text) noexcept {
    uint32_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<int32_t>(static_cast<signed char>(text[i]));
        sum += static_cast<uint32_t>(byte) * static_cast<uint32_t>(i);
    }
    return sum % kBuckets;
}

const char* TwVNameTable::Intern(std::string_view text) {
    text = UpToNul(text);
    std::string key = KeyOf(text);
    Table& table = GetTable();
    std::lock_guard lock(table.mutex);
    auto [it, added] = table.entries.try_emplace(std::move(key));
    if (added) {
        it->second = std::make_unique<Entry>();
        it->second->text.assign(text);
    }
    ++it->second->count;
    return it->second->text.c_str();
}

void TwVNameTable::Release(const char* text) noexcept {
    if (text == nullptr) return;
    const std::string key = KeyOf(text);
    Table& table = GetTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.entries.find(key);
    if (it != table.entries.end() && --it->second->count == 0) table.entries.erase(it);
}

void TwVNameTable::Clear() noexcept {
    Table& table = GetTable();
    std::lock_guard lock(table.mutex);
    table.entries.clear();
}

uint32_t TwVNameTable::GetCount(std::string_view text) noexcept {
    const std::string key = KeyOf(UpToNul(text));
    Table& table = GetTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.entries.find(key);
    return it != table.entries.end() ? it->second->count : 0;
}
