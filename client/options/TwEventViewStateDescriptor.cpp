/*
 * Describes the date state of an event view and stamps each newly constructed record with the
 * current date.
 */
#include "client/options/TwEventViewStateDescriptor.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "core/values/TwSequenceType.h"

namespace {

// A function of its own because the table takes the address of a type getter without arguments.
TwNamedObject* DateSequence() { return GetSequenceType(GetDateType()); }

}  // namespace

// Read once: a record kept past midnight still holds the day it was made.
TwEventViewStateDescriptor::TwEventViewStateDescriptor() : CurrentDay(tools::Date::Today()) {}

TwStructTable<TwEventViewStateDescriptor> TwEventViewStateDescriptor::Properties() {
    using S = TwEventViewStateDescriptor;
    static constexpr std::array kProperties{
        TwStructMember<&S::SelectedDays>(u"SelectedDays", &DateSequence),
        TwStructMember<&S::ShownDays>(u"ShownDays", &DateSequence),
        TwStructMember<&S::CurrentWeek>(u"CurrentWeek", &DateSequence),
        TwStructMember<&S::CurrentDay>(u"CurrentDay", &GetDateType),
    };
    return kProperties;
}

TwObjectClass* TwEventViewStateDescriptor::StaticDescriptor() {
    return GetRegisteredUiDescriptorClass<TwEventViewStateDescriptor>();
}
