/*
 * Supplies the property table of a container object's identity and decides, through a per-thread
 * flag, whether a new object's stamp reads the clock.
 */
#include "core/values/TwContainerObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

thread_local bool t_madeForRead = false;

}  // namespace

TwContainerObject::MadeForRead::MadeForRead() noexcept : previous_(t_madeForRead) { t_madeForRead = true; }

// Puts back the earlier value rather than false, so the end of an inner guard leaves an outer one
// in force.
TwContainerObject::MadeForRead::~MadeForRead() { t_madeForRead = previous_; }

tools::DateTime TwContainerObject::NewStamp() { return t_madeForRead ? tools::DateTime() : tools::DateTime::Now(); }

TwStructTable<TwContainerObject> TwContainerObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwContainerObject::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwContainerObject::LastModified>(u"LastModified", &GetDateTimeType),
    };
    return kProperties;
}

TwObjectClass* TwContainerObject::StaticDescriptor() { return GetBuiltinContainerObjectClass(); }
