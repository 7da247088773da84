// Turns an item type name into the form content for it, through the item
// types registered at library start (the last registration of a name wins).
#pragma once

#include <memory>

#include "platform/binding/ustring.h"

class TwFormular;
class TwFormularContent;

// Null when no item type of that exact name is registered.
std::unique_ptr<TwFormularContent> CreateItemFormContent(TwFormular& form, const binding::UString& typeName);
