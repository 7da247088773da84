/*
 * Supplies the event flavour of the resource-map service: the constructor binds the base to the
 * session's "Event" name table, and the class record lets a translator be created by record. The
 * table must exist before a translator is constructed, because the pointer is dereferenced at
 * once.
 */
#include "client/scripting/TwEventTranslator.h"

#include "client/session/TwPropertyValueTexts.h"
#include "platform/binding/immortal.h"
#include "platform/tools/ref.h"

TwEventTranslator::TwEventTranslator()
    : TwResMapService(*TwPropertyValueTexts::GetItemKindNameTable(binding::UString(u"Event"))) {}

const binding::ClassRecord* TwEventTranslator::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{u"TwEventTranslator", TwResMapService::StaticClassRecord(), {}, [] {
                                 // The Reference owns the new translator while it is converted to
                                 // the returned interface.
                                 const binding::Reference<TwEventTranslator> made = tools::Make<TwEventTranslator>();
                                 return binding::Reference<binding::XInterface>(
                                     static_cast<objmodel::XNameLookup*>(made.get()));
                             }});
    return record.get();
}
