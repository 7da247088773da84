// Binding values in runtime anys: copied in, or handed over without a copy
// both ways, and refused from an any of another runtime type.
#include "rox/binding/remote_value.h"

#include "platform/binding/any.h"
#include "platform/binding/ustring.h"
#include "rox/ROX_Any.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using binding::Any;
using binding::RemoteValue;
using binding::UString;

struct AnyDeleter {
    void operator()(ROX_Any* any) const { ROX_deleteAny(any); }
};
using Held = std::unique_ptr<ROX_Any, AnyDeleter>;

Any Text(const char16_t* text) {
    Any any;
    any.SetString(UString(text));
    return any;
}

UString TextOf(const Any& any) {
    UString out;
    EXPECT_TRUE(any.GetString(out));
    return out;
}

TEST(RemoteValueTest, ValuesAreCopiedOrHandedOver) {
    const Any kept = Text(u"kept");
    Held copied(RemoteValue::ToRoxAny(kept));
    EXPECT_EQ(TextOf(kept), UString(u"kept"));

    Any given = Text(u"given");
    Held moved(RemoteValue::ToRoxAny(std::move(given)));
    EXPECT_TRUE(given.IsVoid());

    Any out;
    ASSERT_TRUE(RemoteValue::FromRoxAny(copied.get(), out));
    EXPECT_EQ(TextOf(out), UString(u"kept"));
    // Read again: a copy leaves the runtime any as it was.
    ASSERT_TRUE(RemoteValue::FromRoxAny(copied.get(), out));
    EXPECT_EQ(TextOf(out), UString(u"kept"));

    Any taken = Text(u"old");
    ASSERT_TRUE(RemoteValue::TakeFromRoxAny(moved.get(), taken));
    EXPECT_EQ(TextOf(taken), UString(u"given"));
    // Taking again finds the void any it left behind.
    ASSERT_TRUE(RemoteValue::TakeFromRoxAny(moved.get(), taken));
    EXPECT_TRUE(taken.IsVoid());
}

TEST(RemoteValueTest, AnAnyOfAnotherTypeIsRefusedAndOutStaysUntouched) {
    Held other(ROX_newVoidAny());
    Any out = Text(u"untouched");
    EXPECT_FALSE(RemoteValue::FromRoxAny(other.get(), out));
    EXPECT_FALSE(RemoteValue::TakeFromRoxAny(other.get(), out));
    EXPECT_FALSE(RemoteValue::TakeFromRoxAny(nullptr, out));
    EXPECT_EQ(TextOf(out), UString(u"untouched"));
}

}  // namespace
