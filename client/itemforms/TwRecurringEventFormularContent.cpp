/*
 * Creates the content for recurring events and hands its ownership to the form.
 */
#include "client/itemforms/TwRecurringEventFormularContent.h"

#include <memory>

#include "client/itemforms/TwFormular.h"

void TwRecurringEventFormularContent::Create(TwFormular& form, const UString& typeName) {
    form.AdoptContent(std::make_unique<TwRecurringEventFormularContent>(form, typeName));
}
