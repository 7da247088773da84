/*
 * Checks the name lookup and property name translation interfaces through their type descriptions.
 * One object implements both, and Invoke packs arguments into an Any sequence, calls by method
 * number and returns the resulting Any. The tests fix the keys, reach each operation once, and
 * then show which exception a missing argument, a wrongly typed argument or a null target brings.
 */
#include "platform/objmodel/name_lookup.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace binding;
using objmodel::XNameLookup;
using objmodel::XPropertyNameTranslation;

namespace {

// One fixed name, "Due", standing for "DueDate".
class OneName : public RemoteObject, public XNameLookup, public XPropertyNameTranslation {
public:
    const TypeDescription* getEntryType() override { return StringType(); }
    bool hasEntries() override { return true; }
    // An unknown name gives the text "Not found" rather than an exception, so callers of this
    // object cannot tell a miss by catching.
    Any lookup(const UString& name) override {
        Any out;
        out.SetString(name == UString(u"Due") ? UString(u"DueDate") : UString(u"Not found"));
        return out;
    }
    Sequence getNames() override {
        Sequence names(StringType(), 1);
        names.Element<UString>(0) = UString(u"Due");
        return names;
    }
    bool contains(const UString& name) override { return name == UString(u"Due"); }
    // The reverse of lookup: "DueDate" gives "Due". The answer goes out through the first
    // parameter, which a caller of the stub sees as the call's result.
    void getDisplayName(UString& out, const UString& property) override {
        out = property == UString(u"DueDate") ? UString(u"Due") : UString(u"Not found");
    }
};

Any Text(const char16_t* text) {
    Any any;
    any.SetString(UString(text));
    return any;
}

// Passes the target on unchecked, so a test can hand in null and see how the stub itself reacts.
Any Invoke(const TypeDescription* type, XInterface* target, uint32_t method, std::vector<Any> arguments = {}) {
    Sequence sequence(AnyType(), arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) sequence.Element<Any>(i) = arguments[i];
    Any result;
    type->InvokeMethod(result, target, method, sequence);
    return result;
}

// Uses EXPECT because ASSERT macros cannot be used in a function that returns a value. If the any
// holds no string, the failure is recorded and the test goes on.
std::string Narrowed(const Any& any) {
    UString text;
    EXPECT_TRUE(any.GetString(text));
    return Narrow(text);
}

TEST(NameLookup, TheLookupHasTheFixedKeyAndTheTranslationItsOwn) {
    EXPECT_EQ(objmodel::XNameLookupType()->Key(), keys::kXNameLookup);
    // Written as a number so that a change to the constant fails here, even if the type
    // description follows it.
    EXPECT_EQ(keys::kXNameLookup, 0x87u);
    EXPECT_TRUE(IdOf(keys::kXNameLookup).has_value());
    EXPECT_EQ(objmodel::XPropertyNameTranslationType()->Key(), objmodel::PropertyNameTranslationKey());
    EXPECT_GE(objmodel::PropertyNameTranslationKey(), keys::kFirstAssigned);
    EXPECT_EQ(FindType(objmodel::XNameLookupType()->Name()), objmodel::XNameLookupType());
}

TEST(NameLookup, StubsReachEveryOperation) {
    const Reference<OneName> object = tools::Make<OneName>();
    // The object has several interface bases, so the cast settles which pointer is handed to the
    // stubs.
    XInterface* target = static_cast<XNameLookup*>(object.get());
    const TypeDescription* lookup = objmodel::XNameLookupType();
    bool flag = false;
    // A type comes back as a string holding its name, not as a description pointer.
    EXPECT_EQ(Narrowed(Invoke(lookup, target, 0)), Narrow(StringType()->Name()));
    EXPECT_TRUE(Invoke(lookup, target, 1).GetBool(flag) && flag);
    EXPECT_EQ(Narrowed(Invoke(lookup, target, 2, {Text(u"Due")})), "DueDate");
    Sequence names;
    ASSERT_TRUE(Invoke(lookup, target, 3).GetSequence(names));
    ASSERT_EQ(names.Length(), 1u);
    // This check only says that a boolean arrived. The flag was true from method 1, so finding it
    // false below proves that the answer was written.
    EXPECT_TRUE(Invoke(lookup, target, 4, {Text(u"Other")}).GetBool(flag));
    EXPECT_FALSE(flag);
    // Uses the translation's type with the lookup's pointer; the call must still arrive at the
    // same object's getDisplayName.
    EXPECT_EQ(Narrowed(Invoke(objmodel::XPropertyNameTranslationType(), target, 0, {Text(u"DueDate")})), "Due");
}

TEST(NameLookup, StubsRefuseBadCalls) {
    const Reference<OneName> object = tools::Make<OneName>();
    XInterface* target = static_cast<XNameLookup*>(object.get());
    Any number;
    number.SetInt32(1);
    // Here the argument is missing altogether; in the next call it is present but is a number
    // where a name is needed.
    EXPECT_THROW(Invoke(objmodel::XNameLookupType(), target, 2), IllegalArgumentException);
    EXPECT_THROW(Invoke(objmodel::XNameLookupType(), target, 4, {number}), IllegalArgumentException);
    EXPECT_THROW(Invoke(objmodel::XPropertyNameTranslationType(), target, 0), IllegalArgumentException);
    EXPECT_THROW(Invoke(objmodel::XNameLookupType(), nullptr, 1), RbSystemException);
}

}  // namespace
