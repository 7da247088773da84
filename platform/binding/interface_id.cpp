/*
 * Maps interface ids to keys and back through one process-wide table, and converts ids from and to
 * GUID text. The table starts with the binding's fixed pairs; KeyOf adds an unknown id when asked
 * for it, while IdOf only looks up. Two maps hold the same pairs, one for each direction, and are
 * used under one mutex.
 */
#include "platform/binding/interface_id.h"

#include "platform/binding/immortal.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace binding {

namespace {

// The binding's ids share the family tail of the runtime's own interfaces.
constexpr std::array<uint8_t, 8> kFamilyTail{0xA0, 0x00, 0xBE, 0xAA, 0x90, 0x55, 0x9D, 0x24};

struct FixedKey {
    uint32_t data1;
    InterfaceKey key;
};

// Ids and keys must each be unique here, since emplace keeps the first entry and the two maps
// would then disagree. Keys must also stay below kFirstAssigned.
constexpr FixedKey kFixedKeys[] = {
    {0xE227A391, keys::kXInterface},  // the runtime's XInterface
    {0xE2270B02, keys::kXComponent},
    {0xE2270B03, keys::kXClassTable},
    {0xE2270B04, keys::kXPropertyBatch},
    {0xE2270B05, keys::kXElementAccess},
    {0xE2270B0C, keys::kXEventListener},
    {0xE2270B0D, keys::kXPropertyChangeListener},
    {0xE2270B0E, keys::kXVetoableChangeListener},
    {0xE2270B18, keys::kXPropertyAccessor},
    {0xE2270B19, keys::kXPropertyCatalog},
    {0xE2270B20, keys::kXConnection},
    {0xE2270B21, keys::kXInstanceProvider},
    {0xE2270B22, keys::kXInvoker},
    {0xE2270B87, keys::kXNameLookup},
    {0xE2270B88, keys::kXIndexAccess},
};

// Only data1 varies: 0xE2270B02 gives {E2270B02-33D6-11D1-A000-BEAA90559D24}.
constexpr InterfaceId FamilyId(uint32_t data1) { return InterfaceId{data1, 0x33D6, 0x11D1, kFamilyTail}; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false on a non-hex digit.
bool ReadHex(std::string_view text, size_t pos, size_t digits, uint32_t& out) {
    // The caller must have checked the length, as text is indexed without a bounds check. At most
    // eight digits fit in out.
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int v = HexValue(text[pos + i]);
        if (v < 0) return false;
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        out = (out << 4) | static_cast<uint32_t>(v);
    }
    return true;
}

class KeyTable {
public:
    KeyTable() {
        for (const FixedKey& f : kFixedKeys) {
            byId_.emplace(FamilyId(f.data1), f.key);
            byKey_.emplace(f.key, FamilyId(f.data1));
        }
    }

    InterfaceKey KeyOf(const InterfaceId& id) {
        // Held across both the lookup and the insertion, so two threads asking for the same new id
        // get the same key.
        std::lock_guard lock(mutex_);
        auto it = byId_.find(id);
        if (it != byId_.end()) return it->second;
        const InterfaceKey key = next_++;
        byId_.emplace(id, key);
        byKey_.emplace(key, id);
        return key;
    }

    std::optional<InterfaceId> IdOf(InterfaceKey key) {
        std::lock_guard lock(mutex_);
        auto it = byKey_.find(key);
        if (it == byKey_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<InterfaceId, InterfaceKey> byId_;  // guarded by mutex_
    std::map<InterfaceKey, InterfaceId> byKey_;  // guarded by mutex_
    InterfaceKey next_ = keys::kFirstAssigned;  // guarded by mutex_
};

KeyTable& Keys() {
    // Built on first use, so it also works from other files' static initializers, and Immortal
    // never runs its destructor.
    static detail::Immortal<KeyTable> table;
    return *table.get();
}

}  // namespace

std::optional<InterfaceId> InterfaceId::Parse(std::string_view text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    constexpr size_t kLength = 38;
    // The size test comes first: front() and back() need a non-empty text, and the fixed positions
    // read below need all 38 characters.
    if (text.size() != kLength || text.front() != '{' || text.back() != '}') return std::nullopt;
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return std::nullopt;
    InterfaceId id;
    uint32_t v = 0;
    if (!ReadHex(text, 1, 8, v)) return std::nullopt;
    id.data1 = v;
    if (!ReadHex(text, 10, 4, v)) return std::nullopt;
    id.data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 15, 4, v)) return std::nullopt;
    id.data3 = static_cast<uint16_t>(v);
    // Starts of the byte pairs; the step from 22 to 25 skips the dash at 24.
    constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, v)) return std::nullopt;
        id.data4[i] = static_cast<uint8_t>(v);
    }
    return id;
}

std::optional<InterfaceId> InterfaceId::Parse(const UString& text) {
    // Only ASCII can be a GUID; anything wider is refused before narrowing.
    std::string narrow;
    for (char16_t c : text.View()) {
        // Without this, the cast would keep only the low byte, and U+0141 would pass as 'A'.
        if (c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    return Parse(std::string_view(narrow));
}

std::string InterfaceId::ToText() const {
    // Room for the 38 characters and the terminating null.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                  static_cast<unsigned>(data2), static_cast<unsigned>(data3), data4[0], data4[1], data4[2],
                  data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

InterfaceKey KeyOf(const InterfaceId& id) { return Keys().KeyOf(id); }

std::optional<InterfaceId> IdOf(InterfaceKey key) { return Keys().IdOf(key); }

}  // namespace binding
