/*
 * Supplies the class record and the constructor of a name lookup over the "Task" table. The base
 * class gets a reference to that existing table, so making a translator loads no table of its own.
 */
#include "client/scripting/TwTaskTranslator.h"

#include "client/session/TwPropertyValueTexts.h"
#include "platform/binding/immortal.h"
#include "platform/tools/ref.h"

TwTaskTranslator::TwTaskTranslator()
    : TwResMapService(*TwPropertyValueTexts::GetItemKindNameTable(binding::UString(u"Task"))) {}

const binding::ClassRecord* TwTaskTranslator::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{u"TwTaskTranslator", TwResMapService::StaticClassRecord(), {}, [] {
                                 const binding::Reference<TwTaskTranslator> made = tools::Make<TwTaskTranslator>();
                                 return binding::Reference<binding::XInterface>(
                                     static_cast<objmodel::XNameLookup*>(made.get()));
                             }});
    return record.get();
}
