// Which proxy method table and which stub dispatch function belong to each
// interface key. Filled by the start-up of the units that define
// interfaces; read when a proxy or a stub is made for a key.
#pragma once

#include "platform/osl/mutex.h"
#include "rox/Rik.h"
#include "rox/RoxContext.h"
#include "rox/RoxIfc.h"
#include "rox/RoxTypeInfo.h"

#include <cstddef>
#include <unordered_map>

class RoxInterfaceTable {
public:
    // The process's table.
    static RoxInterfaceTable& Get();

    RoxInterfaceTable() = default;
    RoxInterfaceTable(const RoxInterfaceTable&) = delete;
    RoxInterfaceTable& operator=(const RoxInterfaceTable&) = delete;

    // 1 for a new key; 0 for a known one, which gets the new table, and the
    // new dispatch function when it is not null.
    int Register(const Rik& key, RoxMethodTable proxyTable, RoxStubDispatch dispatch);
    RoxMethodTable GetProxyTable(const Rik& key) const;
    RoxStubDispatch GetDispatch(const Rik& key) const;

private:
    struct Entry {
        RoxMethodTable proxyTable;
        RoxStubDispatch dispatch;
    };
    struct KeyHash {
        size_t operator()(const Rik& key) const;
    };

    mutable osl::Mutex lock_;
    std::unordered_map<Rik, Entry, KeyHash> entries_;  // guarded by lock_
};

ROX_EXPORT int ROX_registerInterface(const Rik* key, RoxMethodTable proxyTable, RoxStubDispatch dispatch);
ROX_EXPORT RoxMethodTable ROX_getVmt(const Rik* key);
ROX_EXPORT RoxStubDispatch ROX_getDispatch(const Rik* key);
