// The process-wide table of runtime types by name, and the cache of the
// sequence types built from them on demand. Registered records belong to
// their registrants; the registry owns, and frees with itself, every
// sequence level it builds (inner levels of multi-dimensional ones too).
// It also hands out process-wide unique numbers.
//
// The registry lives from its first use, or the library's start, until the
// last reference is dropped at the library's end.
#pragma once

#include "platform/osl/mutex.h"
#include "rox/RoxTypeInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class RoxTypeRegistry {
public:
    // The registry, made when it does not exist yet.
    static RoxTypeRegistry& Get();
    // The library's start adds a reference, its end drops it; at zero the
    // registry is destroyed.
    static void AddReference();
    static void DropReference();

    RoxTypeRegistry(const RoxTypeRegistry&) = delete;
    RoxTypeRegistry& operator=(const RoxTypeRegistry&) = delete;

    // Stores type under its name as written, replacing a record of that name.
    // 0 for a null record or one without a name.
    int RegisterType(const RoxTypeInfo* type);
    // By the text after the last "." of name; null when unknown.
    const RoxTypeInfo* GetTypeInfo(const char* name) const;
    // The sequence of dimensions levels over element (an element that is a
    // sequence counts its own levels), built once and cached.
    const RoxTypeInfo* CreateSeqTypeInfo(const RoxTypeInfo* element, uint32_t dimensions);
    // As above by element name; the levels carry the element's marshal
    // function. Null while the element is not registered.
    const RoxTypeInfo* GetSeqTypeInfo(const char* name, uint32_t dimensions);

    // 2 on the first call in a process, one higher on each further call.
    uint32_t NextUniqueNumber();

private:
    struct NameHash {
        size_t operator()(const std::string& name) const;
    };
    struct SeqKey {
        std::string name;
        uint32_t dimensions;
        bool operator==(const SeqKey&) const = default;
    };
    struct SeqKeyHash {
        size_t operator()(const SeqKey& key) const;
    };
    // A sequence record with the texts it points to.
    struct SeqLevel {
        RoxTypeInfo info;
        std::string name;
        std::string package;
    };

    RoxTypeRegistry();
    ~RoxTypeRegistry();

    const RoxTypeInfo* GetTypeInfoLocked(const char* name) const;
    // Builds count levels over element; returns the outermost.
    RoxTypeInfo* BuildLevelsLocked(const RoxTypeInfo* element, uint32_t count, RoxMarshalFunction marshal);

    mutable osl::Mutex typeLock_;
    std::unordered_map<std::string, const RoxTypeInfo*, NameHash> types_;  // guarded by typeLock_
    std::unordered_map<SeqKey, RoxTypeInfo*, SeqKeyHash> sequences_;       // guarded by typeLock_
    std::vector<std::unique_ptr<SeqLevel>> levels_;                        // guarded by typeLock_
    std::unordered_map<const RoxTypeInfo*, RoxTypeInfo*> owned_;           // guarded by typeLock_; into levels_

    osl::Mutex counterLock_;
    uint32_t counter_ = 1;  // guarded by counterLock_
};

ROX_EXPORT int ROX_registerType(const RoxTypeInfo* type);
ROX_EXPORT const RoxTypeInfo* ROX_getTypeInfo(const char* name);
ROX_EXPORT const RoxTypeInfo* ROX_createSeqTypeInfo(const RoxTypeInfo* element, uint32_t dimensions);
ROX_EXPORT const RoxTypeInfo* ROX_getSeqTypeInfo(const char* name, uint32_t dimensions);
