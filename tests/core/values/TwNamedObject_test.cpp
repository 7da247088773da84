// What every descriptor shares: the value lifecycle and the remote property
// description of a type.
#include "core/values/TwNamedObject.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/objmodel/date_time_types.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

using binding::UString;

TEST(TwNamedObjectTest, CreateValueAlignsAndDeleteValueTakesNull) {
    // A non-null start value, so the null check below proves that CreateValue wrote to it.
    void* storage = reinterpret_cast<void*>(1);
    CreateValue(GetVoidType(), nullptr, &storage);
    EXPECT_EQ(storage, nullptr);
    DeleteValue(GetVoidType(), nullptr);

    const binding::UString source(u"copy me");
    CreateValue(GetUStringType(), &source, &storage);
    ASSERT_NE(storage, nullptr);
    // Storage must suit a value of any ordinary type, so the strictest fundamental alignment is
    // required, not just that of UString.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(storage) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(*static_cast<binding::UString*>(storage), source);
    // The value goes back through the descriptor that created it.
    DeleteValue(GetUStringType(), storage);
}

// The expected attributes and remote type for one descriptor and flag. A null roxType means that
// the type has no remote counterpart.
struct PropertyCase {
    const char* what;
    TwNamedObject* type;
    uint8_t flag;
    uint16_t attributes;
    const binding::TypeDescription* roxType;
};

// Optional types give attributes 3 and the others 2, even where no remote type exists. An optional
// is described by its target's remote type, so ?UString and UString differ in attributes alone.
TEST(TwNamedObjectTest, FillRoxPropertyDescribesTheType) {
    const PropertyCase cases[] = {
        {"?UString", GetOptionalType(GetUStringType()), 0, 3, binding::StringType()},
        {"UString", GetUStringType(), 0, 2, binding::StringType()},
        {"[]UString", GetSequenceType(GetUStringType()), 1, 2, binding::StringType()->SequenceType()},
        {"?TwDuration", GetOptionalType(GetDurationType()), 1, 3, objmodel::DurationType()},
        {"TwAny", GetAnyType(), 0, 2, binding::AnyType()},
        {"String", GetStringType(), 0, 2, nullptr},
        {"[]String", GetSequenceType(GetStringType()), 0, 2, nullptr},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.what);
        binding::Property p;
        // Name and handle are filled beforehand to show what the call touches: the name must
        // survive, while handle 7 must be reset to -1.
        p.name = u"kept";
        p.handle = 7;
        FillRoxProperty(c.type, p, c.flag);
        EXPECT_EQ(p.name, UString(u"kept"));
        EXPECT_EQ(p.handle, -1);
        EXPECT_EQ(p.attributes, c.attributes);
        EXPECT_EQ(p.type, c.roxType);
    }
}

}  // namespace
