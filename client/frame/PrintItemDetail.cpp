/*
 * Marks the context for its selection, picks the template by item type and opens it. The mark
 * stays set even when no template is found.
 */
#include "client/frame/PrintItemDetail.h"

#include "client/frame/EnsurePrintTemplates.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/options/TwPrintContextDescriptor.h"

void PrintItemDetail(TwPrintContextDescriptor& context, const binding::UString& itemType) {
    context.PrintSelectedObjects = 1;
    const bool event = itemType.Find(binding::UString(u"Event")) != binding::UString::kNotFound;
    TwPrintTemplateList list(binding::UString(event ? u"event" : u"task"));
    if (EnsurePrintTemplates()) list.Scan();
    // Looked up after the possible rescan, since the index refers to the list as it then stands.
    const uint16_t index = list.Find(binding::UString(event ? u"detail-events" : u"detail-tasks"));
    if (index != TwPrintTemplateList::kNotFound) list.Open(index);
}
