// The registry of the UI descriptors: the nine descriptor classes and the
// three value types of the printer descriptor, made and registered by name
// when the library loads, in this order, and destroyed in reverse when it
// unloads. As with the option classes, no class is initialised here.
#pragma once

#include <span>

class TwNamedObject;
class TwObjectClass;

// The registered descriptor of UI descriptor class S, not initialised: what
// S's StaticDescriptor returns. Defined for the registered classes only.
template <class S>
TwObjectClass* GetRegisteredUiDescriptorClass();

// The getters of the registered classes and value types in registration order.
std::span<TwNamedObject* (*const)()> GetUiDescriptorTypeGetters();
