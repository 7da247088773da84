// The remote property structs and struct lists the remote targets read: the
// input's first byte picks one, the rest is its marshalled form. The seed
// maker uses the same tables.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/remote/TwScheduleRoxTypes.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueList.h"
#include "platform/binding/marshal.h"
#include "platform/binding/type_description.h"

namespace fuzz {

inline constexpr std::array<const binding::TypeDescription* (*)(), 8> kRemoteStructTypes{
    &GetTwAnyRoxType,
    &GetTwPropertyNameRoxType,
    &GetTwPropertyValueRoxType,
    &GetTwPropertyQueryRoxType,
    &GetTwPropertySetQueryRoxType,
    &GetTwPropertySetUpdateRoxType,
    &GetTwPropertyInfoRoxType,
    &GetTwPropertySetUpdateBlockRoxType,
};

// A list as a peer sends it: the marshaller's name and the list's element.
struct RemoteList {
    const char16_t* name;
    TwObjectClass* (*element)();
};

inline constexpr std::array<RemoteList, 5> kRemoteLists{{
    {u"[]kelvarn.schedule.TwPropertyName", &GetTwPropertyNameClass},
    {u"[]kelvarn.schedule.TwPropertyInfx", &GetTwPropertyInfxClass},
    {u"[]kelvarn.schedule.TwPropertyQuery", &GetTwPropertyQueryClass},
    {u"[]kelvarn.schedule.TwPropertyValue", &GetTwPropertyValueClass},
    {u"[]kelvarn.schedule.TwPropertySetUpdate", &GetTwPropertySetUpdateClass},
}};

inline const binding::TypeDescription* RemoteStructType(uint8_t selector) {
    return kRemoteStructTypes[selector % kRemoteStructTypes.size()]();
}
inline const RemoteList& RemoteListKind(uint8_t selector) { return kRemoteLists[selector % kRemoteLists.size()]; }

inline std::vector<uint8_t> MarshalledStruct(const binding::TypeDescription* type, const void* value) {
    binding::MemoryMarshalStream out;
    binding::WriteValue(out, type, value);
    return out.Bytes();
}

inline std::vector<uint8_t> MarshalledList(const RemoteList& kind, const TwValueList& list) {
    binding::MemoryMarshalStream out;
    // Every name of the table has its marshaller from the library's load on.
    if (!binding::MarshalSequence(kind.name, out, &list)) std::abort();
    return out.Bytes();
}

}  // namespace fuzz
