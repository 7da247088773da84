/*
 * Prints without a dialog, so the view's name alone decides the template; unlike RunPrint, it does
 * not fall back to the first one.
 */
#include "client/frame/RunPrintDefault.h"

#include "client/frame/FillPrintContext.h"
#include "client/frame/TwPrintSource.h"
#include "client/frame/TwPrintTemplateList.h"

void RunPrintDefault(TwPrintSource& source, TwPrintContextDescriptor& context) {
    const binding::UString name = source.ShowsEventView() ? source.GetViewModeName() : binding::UString(u"tasks");
    TwPrintTemplateList list(source.GetEnvironmentType());
    if (!FillPrintContext(source, context, list)) return;
    // Searched only now, as FillPrintContext may have rescanned the list.
    const uint16_t index = list.Find(name);
    if (index != TwPrintTemplateList::kNotFound) list.Open(index);
}
