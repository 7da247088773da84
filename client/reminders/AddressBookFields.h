// The address book's location and field mapping for the handheld conduit:
// the object the service "kelvarn.schedule.addressbookfields" makes. It
// holds no state; every call reads the path settings as they are then.
#pragma once

#include "core/remote/XAddressBookFields.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

class AddressBookFields final : public binding::RemoteObject, public XAddressBookFields {
public:
    static constexpr char16_t kServiceName[] = u"kelvarn.schedule.addressbookfields";

    // "AddressBookFields" with its one interface and a creator.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // location: the address-book source (path setting 150); fields and
    // columns: the "field:column" entries of path setting 13, split at
    // ";". Without either setting nothing is written.
    void getFields(binding::UString& location, binding::Sequence& fields, binding::Sequence& columns) override;

private:
    ~AddressBookFields() override = default;
};
