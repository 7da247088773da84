// The data-view and query-listener interfaces: asking objects for them, their
// keys and registered types, and the operations the core calls on another
// server's view reaching an implementation through the interface.
#include "core/remote/XRemoteScheduleDataView.h"

#include <gtest/gtest.h>

#include "core/remote/XQueryListener.h"
#include "platform/binding/interface_id.h"
#include "remote_test_fakes.h"

namespace {

using binding::Reference;
using binding::UString;
using remote_test::FakeDataView;

// An object of the binding that offers neither interface.
class PlainObject final : public binding::RemoteObject {};

// A minimal live-query listener that can be found through queryInterface and totals what it is
// sent.
class Listener final : public binding::RemoteObject, public XQueryListener {
public:
    // The cast picks the XQueryListener base explicitly, because the object has two bases and the
    // caller needs the pointer to that one. Other keys go on to RemoteObject.
    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (key == GetRikXQueryListener()) {
            out.Set(static_cast<XQueryListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void disposing(const binding::EventObject&) override {}
    // Adds up list entries, not calls: one update with three entries raises received by 3.
    void updateQuery(const TwPropertySetUpdateList& changes) override { received += changes.Count(); }
    int received = 0;
};

// Covers an object without the interface, a null object and one that offers it. Only the last may
// leave the reference filled.
TEST(XRemoteScheduleDataViewTest, QueryFindsTheInterfaceOnlyWhereItIsOffered) {
    const Reference<FakeDataView> view = tools::Make<FakeDataView>();
    const Reference<PlainObject> plain = tools::Make<PlainObject>();

    // out starts filled, so finding it empty afterwards proves that a failed query clears the old
    // reference.
    Reference<XRemoteScheduleDataView> out(view.get());
    QueryXRemoteScheduleDataView(out, plain.get());
    EXPECT_TRUE(out.IsEmpty());

    // Filled again, since the query before emptied it and the null case needs the same proof.
    out = view.get();
    QueryXRemoteScheduleDataView(out, nullptr);
    EXPECT_TRUE(out.IsEmpty());

    // The object goes in through one base and must come out as another. The two pointers may hold
    // different addresses, so the result is compared with the cast pointer.
    QueryXRemoteScheduleDataView(out, static_cast<binding::XComponent*>(view.get()));
    EXPECT_EQ(out.get(), static_cast<XRemoteScheduleDataView*>(view.get()));

    Reference<XQueryListener> listener;
    QueryXQueryListener(listener, view.get());
    EXPECT_TRUE(listener.IsEmpty());
    const Reference<Listener> real = tools::Make<Listener>();
    QueryXQueryListener(listener, static_cast<binding::XComponent*>(real.get()));
    EXPECT_EQ(listener.get(), static_cast<XQueryListener*>(real.get()));
}

TEST(XRemoteScheduleDataViewTest, KeysAndTypesAreFixedAndRegisteredByName) {
    // Two calls must give the same key, because queryInterface implementations compare keys with
    // ==.
    const binding::InterfaceKey key = GetRikXRemoteScheduleDataView();
    EXPECT_EQ(GetRikXRemoteScheduleDataView(), key);
    EXPECT_NE(GetRikXQueryListener(), key);
    const auto id = binding::IdOf(key);
    // Stops the test here if there is no id, since the next line dereferences it.
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->ToText(), "{E2281880-33D6-11D1-A000-BEAA90559D24}");
    EXPECT_EQ(binding::IdOf(GetRikXQueryListener())->ToText(), "{E2281883-33D6-11D1-A000-BEAA90559D24}");

    EXPECT_EQ(GetXRemoteScheduleDataViewRoxType()->Key(), key);
    // Compares pointers: looking a type up by name must give the very object its getter returns,
    // not an equal copy.
    EXPECT_EQ(binding::FindType(u"kelvarn.schedule.XRemoteScheduleDataView"), GetXRemoteScheduleDataViewRoxType());
    EXPECT_EQ(binding::FindType(u"kelvarn.schedule.XQueryListener"), GetXQueryListenerRoxType());
}

TEST(XRemoteScheduleDataViewTest, CoreOperationsReachTheViewThroughTheInterface) {
    const Reference<FakeDataView> fake = tools::Make<FakeDataView>();
    Reference<XRemoteScheduleDataView> view;
    QueryXRemoteScheduleDataView(view, static_cast<binding::XComponent*>(fake.get()));
    ASSERT_FALSE(view.IsEmpty());

    const Reference<Listener> listener = tools::Make<Listener>();
    view->loginByUid(u"u1", u"pw");
    view->setTimeZone(u"UTC");
    const TwPropertySetQuery filter;
    const TwPropertyNameList names;
    // The handle 0x8001 is 32769, above the 32767 that a signed 16-bit integer holds, so narrowing
    // it to one on the way would be noticed. The fake ignores the default-made filter and names.
    EXPECT_EQ(view->createQuery(u"Events", u"u1", filter, names, Reference<XQueryListener>(listener.get())), 0x8001);
    view->coreReleaseQuery(0x8001);
    TwPropertySetUpdateList found;
    view->query(found, u"Tasks", u"u1", filter, names);

    // Comparing the whole list checks the order and number of calls as well as their arguments.
    // The released handle appears in decimal.
    const std::vector<UString> expected{u"loginByUid u1 pw", u"setTimeZone UTC", u"createQuery Events",
                                        u"coreReleaseQuery 32769", u"query Tasks"};
    EXPECT_EQ(fake->calls, expected);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found.At(0)->Uid, UString(u"found"));

    // The view keeps the listener and reports through it.
    ASSERT_FALSE(fake->listener.IsEmpty());
    // found still holds the single entry from the query, so the listener's total becomes 1.
    fake->listener->updateQuery(found);
    EXPECT_EQ(listener->received, 1);
}

}  // namespace
