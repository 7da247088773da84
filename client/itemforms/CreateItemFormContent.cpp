/*
 * Finds the creator registered for an item type name, lets it build content into the form, then
 * takes that content out for the caller.
 */
#include "client/itemforms/CreateItemFormContent.h"

#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwFormularContent.h"
#include "client/session/TwItemTypeTable.h"

std::unique_ptr<TwFormularContent> CreateItemFormContent(TwFormular& form, const binding::UString& typeName) {
    const TwItemFormContentCreator creator = FindItemFormContent(typeName);
    if (creator == nullptr) return nullptr;
    // The creator hands its content to the form.
    creator(form, typeName);
    return form.TakeCreatedContent();
}
