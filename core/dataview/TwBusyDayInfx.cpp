/*
 * Publishes the four fields of a busy-day record by name and value type, so that generic code can
 * read them as properties.
 */
#include "core/dataview/TwBusyDayInfx.h"

#include <array>

#include "core/values/TwSequenceType.h"

namespace {

// Wrapped in a function because the constexpr table takes type getters, not types.
TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }

}  // namespace

TwStructTable<TwBusyDayInfx> TwBusyDayInfx::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwBusyDayInfx::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwBusyDayInfx::Date>(u"Date", &GetDateTimeType),
        TwStructMember<&TwBusyDayInfx::Titles>(u"Titles", &UStringSequence),
        TwStructMember<&TwBusyDayInfx::Uids>(u"Uids", &UStringSequence),
    };
    return kProperties;
}
