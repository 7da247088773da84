// The explorer's node classes and their factories: each is registered with
// the process service manager under "kelvarn.Tw." and its class name, in the
// order of the table. A name taken already keeps its factory; nothing is
// reported.
#pragma once

#include <span>

#include "platform/binding/remote_object.h"
#include "platform/binding/ustring.h"

struct TwExplorerNodeClass {
    const char16_t* name;
    const binding::ClassRecord* (*classRecord)();
};

inline constexpr char16_t kExplorerServicePrefix[] = u"kelvarn.Tw.";

// Root, folder, user, server, servers.
std::span<const TwExplorerNodeClass> GetExplorerNodeClasses();
binding::UString GetExplorerServiceName(const TwExplorerNodeClass& nodeClass);

// Registers "ContentType", "SortingInfo" and the content properties' class,
// then the five factories.
void RegisterExplorerNodes();
// Takes the five factories off the service manager.
void UnregisterExplorerNodes();
