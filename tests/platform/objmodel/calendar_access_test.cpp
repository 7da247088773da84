/*
 * Checks the calendar service interfaces at three levels: their keys, the typed Query, and the
 * stubs that turn a method number and a list of Any values into a C++ call. Two test objects stand
 * behind this: one hands out two interfaces by key, the other implements eight and logs each call
 * as text. The stub tests pack arguments into a Sequence, call InvokeMethod through a type
 * description and compare the log. The log is shared by all calls on an object, so it is cleared
 * before each case. Bad calls must throw and leave it empty.
 */
#include "platform/objmodel/calendar_access.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

using namespace binding;

namespace {

// Offers the position and owner parts only.
class PositionOnly : public RemoteObject, public objmodel::XCursorPosition, public objmodel::XCursorOwner {
public:
    // An arbitrary value that the query test reads back, to show that the reference it got leads
    // to this implementation.
    int32_t getPosition() override { return 7; }
    bool moveToPosition(int32_t) override { return false; }
    Reference<XInterface> getOwner() override { return {}; }
    // Each key is answered with the base class that belongs to it, which is why the casts are
    // spelled out. Other keys go to RemoteObject, which does not offer XItemCopy, so asking for
    // that comes back empty.
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == objmodel::CursorPositionKey()) {
            out = Reference<XInterface>(static_cast<objmodel::XCursorPosition*>(this));
            return true;
        }
        if (key == objmodel::CursorOwnerKey()) {
            out = Reference<XInterface>(static_cast<objmodel::XCursorOwner*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
};

TEST(CalendarAccessTest, KeysAreDistinctStableAndApartFromTheCursors) {
    const std::set<InterfaceKey> keys{objmodel::ServiceTimeZoneKey(),      objmodel::CalendarAccessFactoryKey(),
                                      objmodel::CursorDescriptorFactoryKey(), objmodel::ServiceCloneKey(),
                                      objmodel::ServiceAccessKey(),        objmodel::CursorPositionKey(),
                                      objmodel::CursorOwnerKey(),          objmodel::ItemCopyKey()};
    // A set drops duplicates, so eight entries mean that no two of the keys are equal.
    EXPECT_EQ(keys.size(), 8u);
    for (const InterfaceKey key : keys) {
        // Assigned keys start at this value; a lower one could collide with the fixed keys. They
        // must not be taken for cursor keys either.
        EXPECT_GE(key, keys::kFirstAssigned);
        EXPECT_FALSE(objmodel::IsCursorKey(key));
    }
    // A second call must return the key of the first, or an object would not recognise a key asked
    // for later.
    EXPECT_EQ(objmodel::ItemCopyKey(), objmodel::ItemCopyKey());
}

TEST(CalendarAccessTest, QueryGivesTheOfferedPartOrNothing) {
    const Reference<PositionOnly> object = tools::Make<PositionOnly>();
    const auto position = objmodel::Query<objmodel::XCursorPosition>(object.get(), objmodel::CursorPositionKey());
    ASSERT_TRUE(position);
    EXPECT_EQ(position->getPosition(), 7);
    EXPECT_TRUE(objmodel::Query<objmodel::XCursorOwner>(object.get(), objmodel::CursorOwnerKey()));
    EXPECT_FALSE(objmodel::Query<objmodel::XItemCopy>(object.get(), objmodel::ItemCopyKey()));
    // A part asked under another interface's key is not handed out as it.
    EXPECT_FALSE(objmodel::Query<objmodel::XItemCopy>(object.get(), objmodel::CursorPositionKey()));
    // A null object is allowed and gives an empty reference.
    EXPECT_FALSE(objmodel::Query<objmodel::XCursorPosition>(nullptr, objmodel::CursorPositionKey()));
}

// Offers every interface of the calendar service and the cursor parts and
// records each call with its arguments.
class Everything : public RemoteObject,
                   public objmodel::XServiceTimeZone,
                   public objmodel::XCalendarAccessFactory,
                   public objmodel::XCursorDescriptorFactory,
                   public objmodel::XServiceClone,
                   public objmodel::XServiceAccess,
                   public objmodel::XCursorPosition,
                   public objmodel::XCursorOwner,
                   public objmodel::XItemCopy {
public:
    // One entry per call: the method name, then its arguments separated by spaces. References are
    // logged as "set" or "none", so openCalendar with no descriptor and mode 1 gives "openCalendar
    // none 1".
    std::vector<std::string> calls;

    void setTimeZone(const UString& zone) override { calls.push_back("setTimeZone " + Narrow(zone)); }
    // Returns an empty reference on purpose: the stub test then sees whether the result still
    // carries the XCursor type when there is no object.
    Reference<objmodel::XCursor> openCalendar(const Reference<XPropertyAccessor>& d, int32_t mode) override {
        calls.push_back("openCalendar " + std::string(d ? "set" : "none") + " " + std::to_string(mode));
        return {};
    }
    Reference<XPropertyAccessor> createCursorDescriptor() override {
        calls.push_back("createCursorDescriptor");
        return {};
    }
    Reference<objmodel::XServiceClone> clone() override {
        calls.push_back("clone");
        // Returns itself, so the stub also has a result with a real object behind it to pack.
        return Reference<objmodel::XServiceClone>(this);
    }
    Reference<objmodel::XServiceTimeZone> openServiceByUrl(const UString& url, const UString& login,
                                                            const UString& password) override {
        calls.push_back("openServiceByUrl " + Narrow(url) + " " + Narrow(login) + " " + Narrow(password));
        return Reference<objmodel::XServiceTimeZone>(this);
    }
    Reference<objmodel::XServiceTimeZone> openService(const Reference<XPropertyAccessor>& c) override {
        calls.push_back("openService " + std::string(c ? "set" : "none"));
        return {};
    }
    int32_t getPosition() override {
        calls.push_back("getPosition");
        // Differs from the 7 of the other test object and from 0, the start value of the variable
        // it is read into.
        return 4;
    }
    bool moveToPosition(int32_t index) override {
        calls.push_back("moveToPosition " + std::to_string(index));
        return true;
    }
    Reference<XInterface> getOwner() override {
        calls.push_back("getOwner");
        return Reference<XInterface>(static_cast<objmodel::XCursorOwner*>(this));
    }
    void copyCurrentFrom(const Reference<XInterface>& other) override {
        calls.push_back("copyCurrentFrom " + std::string(other ? "set" : "none"));
    }
};

// Has none of the calendar interfaces; serves as the wrong target for a stub.
class Plain : public RemoteObject {};

// Packs the values in the order given, as the stubs expect them: a sequence of Any with one
// element per parameter.
Sequence Arguments(std::initializer_list<Any> values) {
    Sequence arguments(AnyType(), values.size());
    size_t i = 0;
    for (const Any& v : values) arguments.Element<Any>(i++) = v;
    return arguments;
}
Any Long(int32_t v) {
    Any any;
    any.SetInt32(v);
    return any;
}
Any Text(const char16_t* v) {
    Any any;
    any.SetString(UString(v));
    return any;
}
// Accepts null, which makes an Any holding an empty interface reference; that is how a missing
// descriptor is passed.
Any Object(XInterface* v) {
    Any any;
    any.SetInterface(Reference<XInterface>(v));
    return any;
}

TEST(CalendarAccessTest, StubsCallTheOperationOfEachMethodNumber) {
    const Reference<Everything> object = tools::Make<Everything>();
    // Every case starts from the XCursorOwner side of the object, whichever interface the method
    // belongs to. The stub has to find its own interface from there, as it would with a reference
    // received from elsewhere.
    XInterface* self = static_cast<objmodel::XCursorOwner*>(object.get());
    struct Case {
        const TypeDescription* type;
        // Numbers count from 0 within each interface: openService is 1 in XServiceAccess, and
        // moveToPosition is 1 in XCursorPosition.
        uint32_t method;
        Sequence arguments;
        const char* call;
        const TypeDescription* resultType;  // null: no interface result
    };
    const Case cases[] = {
        {objmodel::XServiceTimeZoneType(), 0, Arguments({Text(u"UTC")}), "setTimeZone UTC", nullptr},
        {objmodel::XCalendarAccessFactoryType(), 0, Arguments({Object(nullptr), Long(1)}), "openCalendar none 1",
         objmodel::XCursorType()},
        {objmodel::XCursorDescriptorFactoryType(), 0, Sequence(AnyType()), "createCursorDescriptor",
         XPropertyAccessorType()},
        {objmodel::XServiceCloneType(), 0, Sequence(AnyType()), "clone", objmodel::XServiceCloneType()},
        {objmodel::XServiceAccessType(), 0, Arguments({Text(u"u"), Text(u"l"), Text(u"p")}), "openServiceByUrl u l p",
         objmodel::XServiceTimeZoneType()},
        {objmodel::XServiceAccessType(), 1, Arguments({Object(self)}), "openService none",
         objmodel::XServiceTimeZoneType()},
        {objmodel::XCursorPositionType(), 0, Sequence(AnyType()), "getPosition", nullptr},
        {objmodel::XCursorPositionType(), 1, Arguments({Long(-2)}), "moveToPosition -2", nullptr},
        {objmodel::XCursorOwnerType(), 0, Sequence(AnyType()), "getOwner", nullptr},
        {objmodel::XItemCopyType(), 0, Arguments({Object(self)}), "copyCurrentFrom set", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Looking the type up by name must give the very same description, not an equal copy.
        EXPECT_EQ(FindType(c.type->Name()), c.type);
        object->calls.clear();
        Any result;
        c.type->InvokeMethod(result, self, c.method, c.arguments);
        // Compares the whole log, so a second or a different call fails too. The object passed to
        // openService is no XPropertyAccessor and arrives as "none", while copyCurrentFrom takes
        // any interface and logs "set" for the same object.
        EXPECT_EQ(object->calls, std::vector<std::string>{c.call});
        if (c.resultType != nullptr) {
            // Holds for empty references as well: openCalendar returns none, yet its result must
            // be typed as XCursor.
            EXPECT_EQ(result.Type(), c.resultType);
        }
    }
    Any position;
    // The loop checks only that getPosition was called; this checks that its return value, 4,
    // comes back as a 32-bit integer.
    objmodel::XCursorPositionType()->InvokeMethod(position, self, 0, Sequence(AnyType()));
    int32_t value = 0;
    EXPECT_TRUE(position.GetInt32(value) && value == 4);
}

TEST(CalendarAccessTest, StubsRefuseBadCallsFromAPeer) {
    const Reference<Everything> object = tools::Make<Everything>();
    XInterface* self = static_cast<objmodel::XCursorOwner*>(object.get());
    const Reference<Plain> plain = tools::Make<Plain>();
    Any result;
    // The argument is fine here and only the target is wrong, which is reported with another
    // exception than the bad arguments below.
    EXPECT_THROW(objmodel::XItemCopyType()->InvokeMethod(result, static_cast<XComponent*>(plain.get()), 0,
                                                         Arguments({Object(self)})),
                 RbSystemException);
    // The argument cases are, in turn: none where one is needed, a number for a string, one of
    // two, and a string for an interface.
    EXPECT_THROW(objmodel::XServiceTimeZoneType()->InvokeMethod(result, self, 0, Sequence(AnyType())),
                 IllegalArgumentException);
    EXPECT_THROW(objmodel::XServiceTimeZoneType()->InvokeMethod(result, self, 0, Arguments({Long(1)})),
                 IllegalArgumentException);
    EXPECT_THROW(objmodel::XCalendarAccessFactoryType()->InvokeMethod(result, self, 0, Arguments({Object(self)})),
                 IllegalArgumentException);
    EXPECT_THROW(objmodel::XItemCopyType()->InvokeMethod(result, self, 0, Arguments({Text(u"x")})),
                 IllegalArgumentException);
    // Arguments are checked before the call, so not one of these attempts may have reached the
    // object.
    EXPECT_TRUE(object->calls.empty());
}

}  // namespace
