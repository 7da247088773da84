/*
 * Supplies the class record and the constructor of a name lookup over resource table 1000. Each
 * translator loads its own table and hands it to the base class.
 */
#include "client/scripting/TwStringTranslator.h"

#include <memory>

#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwResId.h"
#include "platform/binding/immortal.h"
#include "platform/tools/ref.h"

TwStringTranslator::TwStringTranslator()
    : TwResMapService(std::make_unique<const TwResourcePairTable>(TwResId(kTableId), binding::UString())) {}

const binding::ClassRecord* TwStringTranslator::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{u"TwStringTranslator", TwResMapService::StaticClassRecord(), {}, [] {
                                 // made holds the new object until the returned reference has its
                                 // own hold. The cast names the base through which XInterface is
                                 // reached.
                                 const binding::Reference<TwStringTranslator> made =
                                     tools::Make<TwStringTranslator>();
                                 return binding::Reference<binding::XInterface>(
                                     static_cast<objmodel::XNameLookup*>(made.get()));
                             }});
    return record.get();
}
