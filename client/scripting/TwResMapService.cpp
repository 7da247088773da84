/*
 * Translates names in both directions by passing each call to one pair table. Either constructor
 * leaves table_ pointing at a table, shared or owned, so the methods use it without a null test. A
 * miss is an ordinary text, which contains has to recognise by comparing.
 */
#include "client/scripting/TwResMapService.h"

#include <utility>

#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"

// Only the address is kept, so the argument must be a lasting object and not a temporary.
TwResMapService::TwResMapService(const TwResourcePairTable& shared) : table_(&shared) {}

// A null argument is replaced by a table over no bytes, which keeps table_ non-null. table_ reads
// owned_, so owned_ must stay declared first.
TwResMapService::TwResMapService(std::unique_ptr<const TwResourcePairTable> owned)
    : owned_(owned != nullptr ? std::move(owned)
                              : std::make_unique<const TwResourcePairTable>(std::span<const uint8_t>(),
                                                                            binding::UString())),
      table_(owned_.get()) {}

TwResMapService::~TwResMapService() = default;

const binding::ClassRecord* TwResMapService::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwResMapService", nullptr, {objmodel::XPropertyNameTranslationType(), objmodel::XNameLookupType()}, {}});
    return record.get();
}

binding::Sequence TwResMapService::GetClasses() {
    binding::Sequence classes(binding::ClassRecordType(), 1);
    classes.Element<const binding::ClassRecord*>(0) = StaticClassRecord();
    return classes;
}

bool TwResMapService::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == objmodel::PropertyNameTranslationKey()) {
        out.Set(static_cast<objmodel::XPropertyNameTranslation*>(this));
        return true;
    }
    if (key == binding::keys::kXNameLookup) {
        out.Set(static_cast<objmodel::XNameLookup*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

binding::RemoteObject* TwResMapService::castTo(const binding::ClassRecord* record) {
    return record == nullptr ? this : RemoteObject::castTo(record);
}

const binding::TypeDescription* TwResMapService::getEntryType() { return binding::StringType(); }

bool TwResMapService::hasEntries() { return table_->Count() > 0; }

// The result holds a string even on a miss, unlike TwNamedUidAccess::lookup, which answers a miss
// with a void any.
binding::Any TwResMapService::lookup(const binding::UString& name) {
    binding::UString property;
    table_->FindSecond(property, name);
    binding::Any out;
    out.SetString(property);
    return out;
}

binding::Sequence TwResMapService::getNames() {
    binding::Sequence names;
    table_->GetFirstList(names);
    return names;
}

bool TwResMapService::contains(const binding::UString& name) {
    binding::UString property;
    table_->FindSecond(property, name);
    // Relies on FindSecond reporting a miss with exactly the text of kNotFound; the two must
    // change together.
    return property != binding::UString(kNotFound);
}

void TwResMapService::getDisplayName(binding::UString& out, const binding::UString& propertyName) {
    table_->FindFirst(out, propertyName);
}
