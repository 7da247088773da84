// The process-wide registry of type descriptors by exact name, and the
// look-ups over it: by name (with the derived names "[]X" and "?X") and by
// remote type. Iteration follows registration order, so every walk over the
// registry is deterministic.
#pragma once

#include <functional>
#include <mutex>

#include "core/values/TwNamedObject.h"
#include "platform/binding/ustring.h"

class TwTypeRegistry {
public:
    // One lock guards the registry and every descriptor's derived-type caches.
    // It is re-entrant: making a derived type registers it while the lock is
    // held. Never call out to an object class's initialisation while holding it.
    static std::recursive_mutex& Lock();

    // False (and nothing changes) when the name is already registered.
    static bool Insert(TwNamedObject* type);
    // Removes the entry of type's name only when it is this descriptor.
    static void Remove(const TwNamedObject* type);
    static TwNamedObject* Find(const binding::UString& name);
    // Visits the entries in registration order until visit returns false.
    // Runs under the lock: visit must not register or remove descriptors.
    static void ForEach(const std::function<bool(TwNamedObject*)>& visit);
    static size_t Count();
};

// Exact registry look-up; null when absent.
TwNamedObject* FindNamedObject(const binding::UString& name);

// The registered descriptor of the name (running an object class's
// one-time initialisation), or for "[]X" / "?X" the derived type of the
// registered X. The inner look-up is plain, so "[]?X" resolves only once ?X
// exists. Null for unknown names.
TwNamedObject* GetTypeByName(const binding::UString& name);

// The descriptor whose remote type (flag 0) is the given one, wrapped in as
// many sequence levels as the remote type's name has "[]". Of the basic
// types that share a remote type the most general wins whatever the
// registration order: "INT16" over "UINT16", "INT32" over "UINT32" (a
// negative value keeps its sign) and "UString" over "TwSplitUString"; any
// other remote type goes to the first registered descriptor that has it.
TwNamedObject* FindTypeByRoxType(const binding::TypeDescription* roxType);
