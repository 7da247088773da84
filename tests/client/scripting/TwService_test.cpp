// The server service: the descriptor it makes opens a calendar, any other
// property set is refused, a clone works on after the first service goes,
// and the time zone goes to the view.
#include "client/scripting/TwService.h"

#include <gtest/gtest.h>

#include "client/options/TwUIConfiguration.h"
#include "client/scripting/TwCursor.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwCursorDescriptor.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"
#include "scripting_test_support.h"

namespace {

using binding::Reference;
using binding::UString;
using binding::XInterface;
using namespace scripting_test;

class ServiceTest : public ScriptingTest {
protected:
    // The descriptor is made by the factory passed in, so a test hands a service back a set that
    // this same service created. Both properties go through the generic accessor as strings in an
    // Any: ContainerType picks the kind of items and ContainerUid the container "a".
    Reference<binding::XPropertyAccessor> EventsOf(objmodel::XCursorDescriptorFactory& factory) {
        const Reference<binding::XPropertyAccessor> set = factory.createCursorDescriptor();
        binding::Any type;
        type.SetString(UString(u"Client.Rights.Events"));
        set->SetPropertyValue(UString(u"ContainerType"), type);
        binding::Any uid;
        uid.SetString(UString(u"a"));
        set->SetPropertyValue(UString(u"ContainerUid"), uid);
        return set;
    }
};

TEST_F(ServiceTest, ItsDescriptorOpensAndOtherSetsAreRefused) {
    AddEvent(u"e1", u"One");
    const Reference<TwService> service = tools::Make<TwService>(Reference<XRemoteScheduleDataView>(recording_.get()));
    const Reference<objmodel::XCursor> cursor =
        service->openCalendar(EventsOf(*service), objmodel::open_mode::kLoadOnce);
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(cursor->isOnRow());
    // Both sides are compared as XInterface pointers, since an object with several interfaces can
    // have a different address for each base. The step through XServiceTimeZone picks one of these
    // bases, and the cursor's owner must be that same one for the addresses to match.
    EXPECT_EQ(binding::CastTo<TwCursor>(cursor.get())->getOwner().get(),
              static_cast<XInterface*>(static_cast<objmodel::XServiceTimeZone*>(service.get())));

    Reference<binding::XPropertyAccessor> environment;
    // This is a working property set of another class, so the refusal must come from its kind and
    // not from a missing object; the empty reference is tried after it. The wrapper gets a clone,
    // which leaves the shared default object of the class alone.
    TwPropertySet::GetWrapper(environment, gui::Application::GetGlobalLock(),
                              TwUIConfiguration::Class()->GetDefaultObject()->Clone().release(), 1);
    EXPECT_THROW(service->openCalendar(environment, objmodel::open_mode::kLoadOnce), binding::IllegalArgumentException);
    EXPECT_THROW(service->openCalendar({}, objmodel::open_mode::kLoadOnce), binding::IllegalArgumentException);

    // The descriptor a cursor hands out is a copy.
    auto* factory = binding::CastTo<TwCursor>(cursor.get());
    const Reference<binding::XPropertyAccessor> copy = factory->createCursorDescriptor();
    binding::Any other;
    other.SetString(UString(u"Client.Rights.Tasks"));
    copy->SetPropertyValue(UString(u"ContainerType"), other);
    // A second descriptor is asked for after the first was changed to tasks. If the cursor gave
    // out its own set, this one would read "Client.Rights.Tasks" as well. The cast from Value() is
    // unchecked and relies on the property holding a UString.
    EXPECT_EQ(binding::Narrow(*static_cast<const UString*>(
                  factory->createCursorDescriptor()->GetPropertyValue(UString(u"ContainerType")).Value())),
              "Client.Rights.Events");
}

TEST_F(ServiceTest, ACloneWorksAfterTheFirstIsReleased) {
    AddEvent(u"e1", u"One");
    Reference<TwService> first = tools::Make<TwService>(Reference<XRemoteScheduleDataView>(recording_.get()));
    const Reference<objmodel::XServiceClone> clone = first->clone();
    ASSERT_TRUE(clone);
    // Cloning the service clones the data view under it once, which the recording view counts.
    EXPECT_EQ(recording_->clones, 1);
    // The test lets go of the first service before it uses the clone, so a clone that still leaned
    // on it would fail in the calls below.
    first.Clear();
    auto* second = dynamic_cast<TwService*>(clone.get());
    ASSERT_NE(second, nullptr);
    second->setTimeZone(UString(u"UTC"));
    const Reference<objmodel::XCursor> cursor =
        second->openCalendar(EventsOf(*second), objmodel::open_mode::kLoadOnce);
    EXPECT_TRUE(cursor->isOnRow());
}

}  // namespace
