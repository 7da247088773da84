/*
 * Gives the form its content to own, and starts each record as a clone of the resource class's
 * default object.
 */
#include "client/itemforms/TwUserFormularContent.h"

#include <memory>

#include "client/itemforms/TwFormular.h"
#include "core/items/TwResource.h"

void TwUserFormularContent::Create(TwFormular& form, const UString& typeName) {
    form.AdoptContent(std::make_unique<TwUserFormularContent>(form, typeName));
}

TwObject::Ptr TwUserFormularContent::CreateItem() const {
    return TwResource::Class()->GetDefaultObject()->Clone();
}
