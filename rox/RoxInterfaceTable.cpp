/*
 * Keeps a map from interface key to proxy table and dispatch function, reached through exported
 * functions that accept a null key. The lock covers only the map: lookups hand back the stored
 * pointers, which callers use after it is released.
 */
#include "rox/RoxInterfaceTable.h"

#include <cstring>
#include <new>

namespace {

// Copied, not cast, because a byte array need not be aligned for a 32-bit read.
uint32_t Word(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

}  // namespace

size_t RoxInterfaceTable::KeyHash::operator()(const Rik& key) const {
    // The shift binds before the or, so data2 fills the low half and data3 the high half: 0x1234
    // and 0xABCD give 0xABCD1234.
    const uint32_t middle = uint32_t{key.data2} | uint32_t{key.data3} << 16;
    return key.data1 ^ middle ^ Word(key.data4) ^ Word(key.data4 + 4);
}

RoxInterfaceTable& RoxInterfaceTable::Get() {
    // Never destroyed: a thread still running at exit may release or call
    // through it.
    alignas(RoxInterfaceTable) static unsigned char storage[sizeof(RoxInterfaceTable)];
    // Initialization of a local static runs once even when first calls race, so one table is
    // built.
    static RoxInterfaceTable* const table = ::new (static_cast<void*>(storage)) RoxInterfaceTable();
    return *table;
}

int RoxInterfaceTable::Register(const Rik& key, RoxMethodTable proxyTable, RoxStubDispatch dispatch) {
    osl::Guard hold(lock_);
    // An existing entry is left as it was, so its dispatch function is still there if the new one
    // is null.
    auto [entry, made] = entries_.try_emplace(key, Entry{proxyTable, dispatch});
    if (made) return 1;
    entry->second.proxyTable = proxyTable;
    if (dispatch) entry->second.dispatch = dispatch;
    return 0;
}

RoxMethodTable RoxInterfaceTable::GetProxyTable(const Rik& key) const {
    osl::Guard hold(lock_);
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second.proxyTable;
}

RoxStubDispatch RoxInterfaceTable::GetDispatch(const Rik& key) const {
    osl::Guard hold(lock_);
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second.dispatch;
}

ROX_EXPORT int ROX_registerInterface(const Rik* key, RoxMethodTable proxyTable, RoxStubDispatch dispatch) {
    return key ? RoxInterfaceTable::Get().Register(*key, proxyTable, dispatch) : 0;
}

ROX_EXPORT RoxMethodTable ROX_getVmt(const Rik* key) {
    return key ? RoxInterfaceTable::Get().GetProxyTable(*key) : nullptr;
}

ROX_EXPORT RoxStubDispatch ROX_getDispatch(const Rik* key) {
    return key ? RoxInterfaceTable::Get().GetDispatch(*key) : nullptr;
}
