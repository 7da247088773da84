// The current row of a database cursor as a property accessor, by column
// name: every value is the column's text, NULL the void value. Rows are only
// read; an unknown column raises UnknownPropertyException. The cursor must
// outlive the accessor.
#pragma once

#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/ustring.h"

namespace db {
class RowCursor;
}

class TwDbRowAccessor final : public binding::RemoteObject, public binding::XPropertyAccessor {
public:
    explicit TwDbRowAccessor(const db::RowCursor& rows) : rows_(rows) {}

    binding::Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const binding::UString&, const binding::Any&) override {}
    binding::Any GetPropertyValue(const binding::UString& name) override;
    void AddChangeListener(const binding::UString&, const binding::Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const binding::UString&,
                              const binding::Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const binding::UString&, const binding::Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const binding::UString&,
                            const binding::Reference<binding::XVetoableChangeListener>&) override {}

private:
    const db::RowCursor& rows_;
};
