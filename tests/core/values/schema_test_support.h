// One row of a class's schema table as the tests state it, and the check that
// a registered class follows such rows: the property found at its handle with
// its type, no flags, every property stored.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "core/values/TwNamedObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "platform/binding/ustring.h"

struct SchemaRow {
    TwObjectClass* (*cls)();
    const char16_t* property;
    uint16_t handle;
    const char16_t* type;
};

inline void ExpectSchemaRows(std::span<const SchemaRow> rows) {
    for (const SchemaRow& row : rows) {
        TwObjectClass* cls = row.cls();
        const binding::UString property(row.property);
        const std::string where = binding::Narrow(cls->GetName()) + "." + binding::Narrow(property);
        ASSERT_EQ(cls->FindProperty(property), row.handle) << where;
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(row.handle);
        EXPECT_EQ(d.GetType()->GetName(), binding::UString(row.type)) << where;
        EXPECT_EQ(d.GetFlags(), 0u) << where;
        EXPECT_EQ(cls->GetStoredCount(), cls->GetPropertyCount()) << where;
    }
}
