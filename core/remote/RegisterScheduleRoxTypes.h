// The remote types of the scheduling service as one set: seven structs, two
// exceptions and seven interfaces, registered with the binding by name in one
// fixed order (a struct after the types its members name), each interface
// with a proxy factory right after its type, then the marshallers of the
// struct lists. Done once at load; undone at unload in reverse order, the
// list marshallers first.
#pragma once

#include <span>

#include "platform/binding/type_description.h"

using ScheduleRoxTypeGetter = const binding::TypeDescription* (*)();

// The getters of the seventeen types in the order they are registered.
std::span<const ScheduleRoxTypeGetter> GetScheduleRoxTypeOrder();

// Registering again changes nothing; after UnregisterScheduleRoxTypes the
// binding finds none of the types, their sequences or proxy factories until
// they are registered again. The descriptions themselves stay valid, since
// values made earlier may still name them.
void RegisterScheduleRoxTypes();
void UnregisterScheduleRoxTypes() noexcept;
