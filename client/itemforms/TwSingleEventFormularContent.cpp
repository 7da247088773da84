/*
 * Makes the event content and hands it to the form, which takes over ownership.
 */
#include "client/itemforms/TwSingleEventFormularContent.h"

#include <memory>

#include "client/itemforms/TwFormular.h"

void TwSingleEventFormularContent::Create(TwFormular& form, const UString& typeName) {
    form.AdoptContent(std::make_unique<TwSingleEventFormularContent>(form, typeName));
}
