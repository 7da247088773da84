// An address-book row read by logical field names: a mapping text from the
// configuration ("Field:Column;Field:Column") says which database column
// stands for which field. Reads never fail for missing columns: an unmapped
// field or a column the row lacks reads as the void any, the default or the
// empty string; other exceptions of the row reach the caller.
#pragma once

#include "core/remote/_TwABMappingList.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwABMappedRecord {
public:
    // fields: the logical field names, a null-terminated array. When the text
    // maps a field twice, the mapping nearer its front wins; a field not in
    // fields is ignored, and a field without ":" gets no column.
    TwABMappedRecord(const binding::UString& mappingText, const char16_t* const* fields,
                     binding::Reference<binding::XPropertyAccessor> record);

    binding::Any GetValue(const binding::UString& field) const;
    bool GetBool(const binding::UString& field, bool defaultValue) const;
    binding::UString GetString(const binding::UString& field) const;

    // The column mapped to field; empty when none.
    binding::UString GetColumn(const binding::UString& field) const;

private:
    _TwABMappingList mapping_{4, 4};
    binding::Reference<binding::XPropertyAccessor> record_;
};
