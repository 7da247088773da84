/*
 * Describes the busy-day record to the value system through a table of two properties, which the
 * class descriptor uses and another class can take over.
 */
#include "client/browsers/TwCalendarControlQueryRecord.h"

#include <array>

#include "core/values/TwSequenceType.h"

namespace {

TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }

}  // namespace

TwStructTable<TwCalendarControlQueryRecord> TwCalendarControlQueryRecord::Properties() {
    using S = TwCalendarControlQueryRecord;
    // The table holds functions that return the types, so it can be constexpr while the types are
    // fetched at run time.
    static constexpr std::array kProperties{
        TwStructMember<&S::Date>(u"Date", &GetDateTimeType),
        TwStructMember<&S::Titles>(u"Titles", &UStringSequence),
    };
    return kProperties;
}

TwObjectClass* GetTwCalendarControlQueryRecordClass() {
    return TwCalendarControlQueryRecord::Class();
}

void DefineTwCalendarControlQueryRecordProperties(TwObjectClass* target) {
    TwCalendarControlQueryRecord::StaticDescriptor()->DefineProperties(target);
}
