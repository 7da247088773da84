#include "core/dataview/TwStoredClassInfo.h"

#include <array>

#include "core/values/TwValueType.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwStoredClassInfo::PropertyList>(u"Properties", &TwStructSequenceType<TwStoredPropertyInfo>),
    TwStructMember<&TwStoredClassInfo::Version>(u"Version", &GetUInt32Type),
    TwStructMember<&TwStoredClassInfo::ClassName>(u"ClassName", &GetUStringType),
};

}  // namespace

TwStructTable<TwStoredClassInfo> TwStoredClassInfo::Properties() { return kProperties; }
