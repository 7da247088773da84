// The registry of the client's option classes: one descriptor per class,
// made and registered by name when the library loads, in the order of the
// class table, and destroyed in reverse when it unloads. No class is
// initialised here: each one builds its schema, and sums its version up the
// parent chain, the first time its getter runs (TwObjectClass::EnsureInitialized
// is safe against two threads), so a lookup by name finds a class that no
// getter has touched yet.
#pragma once

#include <span>

class TwObjectClass;

// The registered descriptor of option class S, not initialised: what S's
// StaticDescriptor returns. Defined for the registered classes only.
template <class S>
TwObjectClass* GetRegisteredOptionClass();

// The getters of the registered classes in registration order.
std::span<TwObjectClass* (*const)()> GetOptionClassGetters();
