// Buckets are singly linked lists with new entries at the head; mutex_
// guards every bucket and every count.
#include "core/vcal/TwVNameTable.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/binding/immortal.h"

namespace {

struct Entry {
    std::unique_ptr<Entry> next;
    std::string text;
    uint32_t count = 0;
};

struct Table {
    std::mutex mutex;
    std::array<std::unique_ptr<Entry>, TwVNameTable::kBuckets> buckets;  // guarded by mutex
};

Table& GetTable() {
    // Never destroyed: nodes may be released by other static destructors.
    static binding::detail::Immortal<Table> table;
    return *table.get();
}

char Upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

uint32_t TwVNameTable::Hash(std::string_view text) noexcept {
    uint32_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<int32_t>(static_cast<signed char>(text[i]));
        sum += static_cast<uint32_t>(byte) * static_cast<uint32_t>(i);
    }
    return sum % kBuckets;
}

bool TwVNameTable::EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

const char* TwVNameTable::Intern(std::string_view text) {
    Table& table = GetTable();
    std::unique_ptr<Entry>& head = table.buckets[Hash(text)];
    std::lock_guard lock(table.mutex);
    for (Entry* e = head.get(); e != nullptr; e = e->next.get()) {
        if (EqualsIgnoreCase(e->text, text)) {
            ++e->count;
            return e->text.c_str();
        }
    }
    auto entry = std::make_unique<Entry>();
    entry->text.assign(text);
    entry->count = 1;
    entry->next = std::move(head);
    head = std::move(entry);
    return head->text.c_str();
}

void TwVNameTable::Release(const char* text) noexcept {
    if (text == nullptr) return;
    const std::string_view view(text);
    Table& table = GetTable();
    std::lock_guard lock(table.mutex);
    std::unique_ptr<Entry>* link = &table.buckets[Hash(view)];
    while (*link) {
        Entry* e = link->get();
        if (EqualsIgnoreCase(e->text, view) && --e->count == 0) {
            *link = std::move(e->next);  // frees e
            return;
        }
        link = &e->next;
    }
}

void TwVNameTable::Clear() noexcept {
    Table& table = GetTable();
    std::lock_guard lock(table.mutex);
    for (auto& head : table.buckets) {
        // Unlinked one by one so a long bucket is not freed recursively.
        while (head) head = std::move(head->next);
    }
}

uint32_t TwVNameTable::GetCount(std::string_view text) noexcept {
    Table& table = GetTable();
    std::lock_guard lock(table.mutex);
    for (Entry* e = table.buckets[Hash(text)].get(); e != nullptr; e = e->next.get()) {
        if (EqualsIgnoreCase(e->text, text)) return e->count;
    }
    return 0;
}
