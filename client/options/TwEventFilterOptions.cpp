/*
 * Gives the event filter its own registered class while adding no properties to the base filter.
 */
#include "client/options/TwEventFilterOptions.h"

#include "client/options/RegisterOptionClasses.h"

TwStructTable<TwEventFilterOptions> TwEventFilterOptions::Properties() { return {}; }

TwObjectClass* TwEventFilterOptions::StaticDescriptor() { return GetRegisteredOptionClass<TwEventFilterOptions>(); }
