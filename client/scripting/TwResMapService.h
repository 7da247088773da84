// The base of the field-name translators: a remote object over one table of
// (display name, property name) pairs that answers display names with
// property names (XNameLookup) and property names with display names
// (XPropertyNameTranslation). Both look-ups scan from the last pair to the
// first, so a later pair hides an earlier one, and a name nobody has is
// answered with "Not found", never raised. The table is never changed after
// loading, so the operations take no lock.
#pragma once

#include <memory>

#include "core/remote/TwResourcePairTable.h"
#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/name_lookup.h"

class TwResMapService : public binding::RemoteObject,
                        public objmodel::XNameLookup,
                        public objmodel::XPropertyNameTranslation {
public:
    static constexpr char16_t kNotFound[] = u"Not found";

    // Over a table that outlives every service (the session's kind tables).
    explicit TwResMapService(const TwResourcePairTable& shared);
    // Over a table of its own, deleted with the service.
    explicit TwResMapService(std::unique_ptr<const TwResourcePairTable> owned);

    // "TwResMapService": no super class, the translation and the name-lookup
    // interfaces. Every translator's class list is this record alone.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    binding::Sequence GetClasses() override;
    // The translation's key and kXNameLookup give their parts; every other
    // key (the element-access key 5 among them) is the base's.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    // A null record gives this object, whose GetClassRecord is then the
    // class's own record; any other record is the base's cast.
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;

    const binding::TypeDescription* getEntryType() override;
    bool hasEntries() override;
    binding::Any lookup(const binding::UString& name) override;
    binding::Sequence getNames() override;
    // False also for a pair whose property name is itself "Not found".
    bool contains(const binding::UString& name) override;
    void getDisplayName(binding::UString& out, const binding::UString& propertyName) override;

    const TwResourcePairTable& GetTable() const { return *table_; }
    bool OwnsTable() const { return owned_ != nullptr; }

protected:
    ~TwResMapService() override;

private:
    std::unique_ptr<const TwResourcePairTable> owned_;  // null for a shared table
    const TwResourcePairTable* table_;                  // never null
};
