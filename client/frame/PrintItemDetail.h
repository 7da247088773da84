// The detail print of the selected item: the template named "detail-events"
// or "detail-tasks" (by the item type text) prints the print context's
// selection. Nothing happens when there is no such template.
#pragma once

#include "platform/binding/ustring.h"

struct TwPrintContextDescriptor;

void PrintItemDetail(TwPrintContextDescriptor& context, const binding::UString& itemType);
