/*
 * Throws the binding's exception classes and checks what a handler can rely on. Catching through a
 * base class must still give the message, the type name and the UTF-8 text of what(). Extra fields
 * such as a target value or an argument position must arrive with the exception, and a context
 * reference must be released when the exception dies. The last test sends a copy through a base
 * reference and expects the original class to come out again.
 */
#include "platform/binding/exceptions.h"

#include "platform/binding/remote_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace binding;

namespace {

// Fits the classes that can be built from a message alone, and converts to the table's
// std::function. Classes that need further arguments are thrown by lambdas in the table.
template <class E>
void ThrowIt() {
    throw E(UString(u"failed: \u00fc"));
}

// The nested handlers test two bases in one throw. The inner one notes whether the exception is a
// user exception and rethrows the same object with a bare throw; the outer one catches the common
// base. RbSystemException is the row that must pass the inner handler by.
TEST(Exceptions, EachIsCaughtByItsBasesAndKeepsItsMessage) {
    struct Case {
        std::function<void()> raise;
        const char16_t* typeName;
        bool user;
    };
    const Case kCases[] = {
        {ThrowIt<RbSystemException>, u"kelvarn.rox.RbSystemException", false},
        {ThrowIt<InvalidValueException>, u"kelvarn.rox.InvalidValueException", true},
        {ThrowIt<UnknownPropertyException>, u"kelvarn.rox.UnknownPropertyException", true},
        {ThrowIt<ObjectDisposedException>, u"kelvarn.rox.ObjectDisposedException", true},
        {ThrowIt<IndexOutOfBoundsException>, u"kelvarn.rox.IndexOutOfBoundsException", true},
        {ThrowIt<DatabaseException>, u"kelvarn.rox.DatabaseException", true},
        {ThrowIt<IncompatibleProtocolException>, u"kelvarn.rox.IncompatibleProtocolException", true},
        {ThrowIt<PropertyVetoException>, u"kelvarn.rox.PropertyVetoException", true},
        {ThrowIt<AccessDeniedException>, u"kelvarn.schedule.AccessDeniedException", true},
        {ThrowIt<ContainerNotExistsException>, u"kelvarn.schedule.ContainerNotExistsException", true},
        {[] { throw IllegalArgumentException(u"failed: \u00fc", 2); }, u"kelvarn.rox.IllegalArgumentException",
         true},
        {[] { throw WrappedTargetException(u"failed: \u00fc", {}, Any()); }, u"kelvarn.rox.WrappedTargetException",
         true},
        {[] { throw InvocationTargetException(u"failed: \u00fc", {}, Any()); },
         u"kelvarn.rox.InvocationTargetException", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.typeName)));
        bool caughtAsUser = false;
        try {
            try {
                c.raise();
            } catch (const RbUserException&) {
                caughtAsUser = true;
                throw;
            }
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), UString(u"failed: \u00fc"));
            // what() is UTF-8: the single character U+00FC of the message becomes the two bytes C3
            // BC.
            EXPECT_STREQ(e.what(), "failed: \xC3\xBC");
            EXPECT_EQ(UString(e.TypeName()), UString(c.typeName));
            EXPECT_FALSE(e.Context());
        }
        EXPECT_EQ(caughtAsUser, c.user);
    }
}

TEST(Exceptions, FieldsAndContextTravelWithTheException) {
    class Source : public RemoteObject {};
    const Reference<Source> source = tools::Make<Source>();
    Any target;
    target.SetInt32(7);
    try {
        // The exception holds a reference to source and a copy of target for as long as it lives,
        // so both can be read in the handler.
        throw WrappedTargetException(u"wrapped", Reference<XInterface>(source.get()), target);
    } catch (const WrappedTargetException& e) {
        EXPECT_EQ(e.Context().get(), static_cast<XInterface*>(source.get()));
        int32_t v = 0;
        EXPECT_TRUE(e.Target().GetInt32(v));
        EXPECT_EQ(v, 7);
    }
    try {
        throw IllegalArgumentException(u"bad", -3);
    } catch (const IllegalArgumentException& e) {
        EXPECT_EQ(e.ArgumentPosition(), -3);
    }
    // The exception object is destroyed when its handler ends, which leaves source itself as the
    // sole holder and the count at 1.
    EXPECT_EQ(source->RefCount(), 1);  // the exception let go of its context
}

TEST(Exceptions, CloneAndRaiseKeepTheClass) {
    const IllegalArgumentException original(u"argument", 4);
    const std::unique_ptr<Exception> copy = original.Clone();
    // Through this reference a plain throw of the object would slice it down to Exception. Raise
    // has to throw the dynamic class for the first handler below to match and find position 4.
    const Exception& asBase = *copy;
    try {
        asBase.Raise();
    } catch (const IllegalArgumentException& e) {
        EXPECT_EQ(e.ArgumentPosition(), 4);
        EXPECT_EQ(e.Message(), UString(u"argument"));
        return;
    } catch (...) {
    }
    // Reached both when Raise throws another class, which the empty handler swallows, and when it
    // does not throw; the good path has already returned.
    ADD_FAILURE() << "Raise lost the class";
}

}  // namespace
