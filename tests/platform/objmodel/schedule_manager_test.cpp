// The schedule manager's own interfaces: distinct keys, types registered by
// name, stubs that call the operation of each method number, and refusals
// of calls a peer gets wrong.
#include "platform/objmodel/schedule_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/calendar_access.h"

using namespace binding;

namespace {

// Stands in for a schedule manager by noting each incoming call as text. The order of the strings
// in calls is the order in which the stubs reached the object, so a test can compare a whole run
// at once.
class Manager final : public RemoteObject,
                      public objmodel::XEnvironmentAccess,
                      public objmodel::XCalendarServerAccess,
                      public objmodel::XScheduleCommands {
public:
    std::vector<std::string> calls;
    Reference<objmodel::XNameLookup> getEnvironments() override {
        calls.push_back("getEnvironments");
        return {};
    }
    Reference<objmodel::XNameLookup> getCalendarServers() override {
        calls.push_back("getCalendarServers");
        return {};
    }
    // Notes the command and the number of arguments, not their values: ".rox:tw/X" with a sequence
    // of two becomes "execute .rox:tw/X 2".
    void execute(const UString& command, const Sequence& arguments) override {
        calls.push_back("execute " + Narrow(command) + " " + std::to_string(arguments.Length()));
    }
    void beginCommands() override { calls.push_back("begin"); }
    void endCommands() override { calls.push_back("end"); }
};

// Has none of the three interfaces, so a stub that is handed this object cannot find the one it
// must call.
class Plain : public RemoteObject {};

Any Text(const char16_t* v) {
    Any any;
    any.SetString(UString(v));
    return any;
}
// The n elements are left unset, since only the length of the sequence is looked at.
Any List(size_t n) {
    Any any;
    any.SetSequence(Sequence(AnyType(), n));
    return any;
}
// The sequence gets its full length first, then each slot is assigned in the order of the list.
Sequence Arguments(std::initializer_list<Any> values) {
    Sequence arguments(AnyType(), values.size());
    size_t i = 0;
    for (const Any& v : values) arguments.Element<Any>(i++) = v;
    return arguments;
}

TEST(ScheduleManagerInterfacesTest, KeysAreDistinctAndTypesRegistered) {
    // A set drops equal keys, so two interfaces sharing one key would bring the size below 5.
    const std::set<InterfaceKey> keys{objmodel::EnvironmentAccessKey(), objmodel::CalendarServerAccessKey(),
                                      objmodel::ScheduleCommandsKey(), objmodel::ServiceAccessKey(),
                                      objmodel::ServiceTimeZoneKey()};
    EXPECT_EQ(keys.size(), 5u);
    for (const TypeDescription* type :
         {objmodel::XEnvironmentAccessType(), objmodel::XCalendarServerAccessType(), objmodel::XScheduleCommandsType()}) {
        // Compares pointers: the lookup by name must return the very same description, not an
        // equal one.
        EXPECT_EQ(FindType(type->Name()), type);
    }
}

TEST(ScheduleManagerInterfacesTest, StubsCallEachOperationAndRefuseBadCalls) {
    const Reference<Manager> object = tools::Make<Manager>();
    // The same pointer goes to the stubs of all three types, so each stub has to get from it to
    // its own interface.
    XInterface* self = static_cast<objmodel::XScheduleCommands*>(object.get());
    Any result;
    objmodel::XEnvironmentAccessType()->InvokeMethod(result, self, 0, Sequence(AnyType()));
    objmodel::XCalendarServerAccessType()->InvokeMethod(result, self, 0, Sequence(AnyType()));
    // Method numbers count from 0 within each interface: here 0 is execute, 1 beginCommands and 2
    // endCommands.
    objmodel::XScheduleCommandsType()->InvokeMethod(result, self, 0, Arguments({Text(u".rox:tw/X"), List(2)}));
    objmodel::XScheduleCommandsType()->InvokeMethod(result, self, 1, Sequence(AnyType()));
    objmodel::XScheduleCommandsType()->InvokeMethod(result, self, 2, Sequence(AnyType()));
    EXPECT_EQ(object->calls, (std::vector<std::string>{"getEnvironments", "getCalendarServers", "execute .rox:tw/X 2",
                                                       "begin", "end"}));

    // Emptied so that the last check can show that no refused call reached the object.
    object->calls.clear();
    // One argument where execute takes two.
    EXPECT_THROW(objmodel::XScheduleCommandsType()->InvokeMethod(result, self, 0, Arguments({Text(u"x")})),
                 IllegalArgumentException);
    // The count is right, but the second argument is a string where a sequence is needed.
    EXPECT_THROW(objmodel::XScheduleCommandsType()->InvokeMethod(result, self, 0, Arguments({Text(u"x"), Text(u"y")})),
                 IllegalArgumentException);
    const Reference<Plain> plain = tools::Make<Plain>();
    EXPECT_THROW(objmodel::XEnvironmentAccessType()->InvokeMethod(result, plain.get(), 0, Sequence(AnyType())),
                 RbSystemException);
    EXPECT_TRUE(object->calls.empty());
}

}  // namespace
