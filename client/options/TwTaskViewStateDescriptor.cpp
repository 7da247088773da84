/*
 * Gives the task view state its own registered class object while adding nothing to the inherited
 * properties.
 */
#include "client/options/TwTaskViewStateDescriptor.h"

#include "client/options/RegisterUiDescriptorClasses.h"

TwStructTable<TwTaskViewStateDescriptor> TwTaskViewStateDescriptor::Properties() { return {}; }

TwObjectClass* TwTaskViewStateDescriptor::StaticDescriptor() {
    return GetRegisteredUiDescriptorClass<TwTaskViewStateDescriptor>();
}
