// The rights filter between its handler and the levels around it: the
// computed "AccessMode" in name lists and reads, and the two handlers with
// the simplest rules: time zones (administrators write) and busy ranges
// (nobody writes, and queries see only the busy times of events).
#include "core/dataview/TwRightsFilterContainer.h"

#include "core/dataview/CreateQueryLayer.h"
#include "core/dataview/TwBusyRangeRightsHandler.h"
#include "core/dataview/TwContainerLevels.h"
#include "core/dataview/TwRightsLayer.h"
#include "core/dataview/TwTimeZoneRightsHandler.h"
#include "core/dataview/TwVirtualProperties.h"
#include "core/items/TwAccessRights.h"
#include "rights_test_support.h"

namespace rights_test {
namespace {

// The operator that the busy-range test puts into its query terms. With it the StartDate term
// holds, since the stored start is the same 20240301, 9000000 that the term asks for.
constexpr uint16_t kEqual = 0x0002;

// Alice owns the one event of her calendar and ada is an administrator. Each test lays its own
// filter levels over these stored objects, so a difference in what is shown or written comes from
// the viewer and the handler and not from the data.
class RightsFilterTest : public ServerFixture {
protected:
    // The base set-up runs first because the users and the event go into what it prepares. The
    // event is put straight into alice's stored items, past the levels under test, so it is there
    // whatever a handler allows.
    void SetUp() override {
        ServerFixture::SetUp();
        AddUser(u"alice", u"alice");
        AddUser(u"ada", u"ada", Values({{u"IsAdministrator", Flag(true)}}));
        event_ = Insert(Items(u"alice"), Values({{u"Title", Text(u"Secret")},
                                                 {u"Location", Text(u"Room 9")},
                                                 {u"StartDate", Time(20240301, 9000000)},
                                                 {u"EndDate", Time(20240301, 10000000)},
                                                 {u"Owner", One(Participant(UrlOf(u"alice"), 3))}}));
        // A fatal failure in SetUp keeps the test body from running, so the tests use event_
        // without checking it again.
        ASSERT_NE(event_, nullptr);
    }

    // A plain pointer to the object that alice's container handed back. The tests compare and read
    // it but do not delete it.
    TwObject* event_ = nullptr;
};

TEST_F(RightsFilterTest, AccessModeIsComputedOnlyWhenAskedForByName) {
    ItemStack<> stack(*server_, u"alice", u"alice");
    TwPropertyNameList names = Names({u"Title", u"AccessMode"});
    stack.rights.ResolveNameHandles(names);
    // AccessMode has no stored value behind it. It is known by a handle of its own, and that
    // handle is what asks for the computation.
    EXPECT_EQ(names.At(1)->handle, TwVirtualProperty::kAccessMode);
    TwPropertyValueList values;
    stack.rights.GetValues(event_, names, values);
    ASSERT_EQ(values.Count(), 2);
    EXPECT_EQ(TextOf(values, u"Title"), "Secret");
    EXPECT_EQ(NumberOf(values, u"AccessMode"), 0x133);

    // Every value, but none computed.
    TwPropertyValueList all;
    // An empty name list asks for everything stored. Location, which the first read did not name,
    // now arrives, while AccessMode stays away because it has to be named.
    stack.rights.GetValues(event_, TwPropertyNameList(), all);
    EXPECT_EQ(Find(all, u"AccessMode"), nullptr);
    EXPECT_NE(Find(all, u"Location"), nullptr);

    // Sent in an update it names no property: the rest is written.
    stack.Update(stack.rights, event_, Values({{u"AccessMode", Number(0x133)}, {u"Title", Text(u"Open")}}));
    EXPECT_EQ(Narrow(dynamic_cast<TwEvent*>(event_)->Title), "Open");
}

TEST_F(RightsFilterTest, TheLevelsServeAQueryOfTheClientPrefix) {
    // bob sees alice's public items as busy times only.
    AddUser(u"bob", u"bob", Values({{u"ReadAccess", Flag(true)}}));
    TwAccessRights busy;
    // At this level bob gets neither the title nor the owner flag, and his access mode is 0x10
    // where alice has 0x133.
    busy.ViewPublic = 2;
    TwValueHolder rights;
    rights.SetValue(&busy, TwStructType<TwAccessRights>());
    // The rights are written to alice's record and not to bob's: what others see is decided on the
    // side of the calendar's owner.
    Change(Resources(), Resources().FindByUid(UString(u"alice")), Values({{u"DefaultRights", rights}}));
    for (const char16_t* viewer : {u"alice", u"bob"}) {
        SCOPED_TRACE(Narrow(UString(viewer)));
        ItemStack<> stack(*server_, u"alice", viewer);
        TwContainerLevels levels;
        levels.storedContainer = stack.stored;
        levels.classFilter = &stack.classFilter;
        levels.rightsFilter = &stack.rights;
        levels.clientFilter = &stack.client;
        // The levels hold plain pointers into the stack. The layer is declared after both, so it
        // is destroyed before them.
        std::unique_ptr<TwContainerLayer> layer = CreateQueryLayer(
            levels, UString(u"Client.Rights"), Names({u"Title", u"IsOwner", u"AccessMode"}), TwPropertySetQuery());
        ASSERT_NE(layer, nullptr);
        TwPropertySetUpdateList result;
        // No listener is set, so this is a one-shot run. The list holds just the event, with no
        // closing entry that would make the count 2.
        layer->Run(result);
        ASSERT_EQ(result.Count(), 1);
        const TwPropertyValueList& values = result.At(0)->Values;
        const bool owner = UString(viewer) == UString(u"alice");
        EXPECT_EQ(TextOf(values, u"Title"), owner ? "Secret" : "<not text>");
        // The -1 expected for bob differs from 0, so a flag delivered to him as plain false would
        // fail here.
        EXPECT_EQ(FlagOf(values, u"IsOwner"), owner ? 1 : -1);
        EXPECT_EQ(NumberOf(values, u"AccessMode"), owner ? 0x133 : 0x10);
    }
}

TEST_F(RightsFilterTest, OnlyAdministratorsWriteTimeZones) {
    TwStoredContainer& zones = TimeZones();
    TwObject* zone = Insert(zones, Values({{u"Description", Text(u"Mars")}}));
    ASSERT_NE(zone, nullptr);
    // Counted after the first zone went in, so the final count of one more stands for ada's
    // insertion alone.
    const uint16_t before = zones.GetObjectCount();
    // The order matters. Alice goes first, while the description is still "Mars", so her refused
    // change can be told from ada's accepted one.
    for (const char16_t* viewer : {u"alice", u"ada"}) {
        const bool administrator = UString(viewer) == UString(u"ada");
        SCOPED_TRACE(Narrow(UString(viewer)));
        TwTimeZoneRightsHandler handler(&Resources(), UString(viewer));
        // The filter sits right on the stored container with no class filter between, so the time
        // zone handler alone decides about writes.
        TwRightsFilterContainer rights(&zones, &handler);
        EXPECT_EQ(handler.GetAccessMode(zone), administrator ? 0x133 : 0x30);
        TwPropertyValueList change = Values({{u"Description", Text(viewer)}});
        rights.ResolveValueHandles(change);
        // The call returns nothing and does not throw for alice. That her change was refused shows
        // only in the description, which is read next.
        rights.UpdateObject(UString(), zone, change, 0);
        EXPECT_EQ(Narrow(dynamic_cast<TwTimeZone*>(zone)->Description), administrator ? "ada" : "Mars");
        EXPECT_EQ(Insert(rights, Values({{u"Description", Text(u"Venus")}})) != nullptr, administrator);
    }
    EXPECT_EQ(zones.GetObjectCount(), before + 1);
}

TEST_F(RightsFilterTest, BusyRangesShowOnlyBusyTimesAndTakeNoWrites) {
    TwEventClassHandler classHandler(server_.get(), &Resources(), UString(u"alice"));
    TwClassFilterContainer classFilter(&Items(u"alice"), &classHandler);
    // This handler is given no user. The class filter below it works for alice, the event's owner,
    // and yet even she gets busy times only.
    TwBusyRangeRightsHandler handler;
    TwRightsFilterContainer rights(&classFilter, &handler);

    TwPropertyNameList names = Names({u"AccessMode", u"IsOwner"});
    rights.ResolveNameHandles(names);
    TwPropertyValueList values;
    rights.GetValues(event_, names, values);
    std::set<std::string> shown = Shown(values);
    // The read named only AccessMode and IsOwner. The busy times come without being asked for, and
    // IsOwner is held back although it was.
    EXPECT_TRUE(shown.contains("StartDate") && shown.contains("EndDate") && shown.contains("BusyType"));
    EXPECT_FALSE(shown.contains("Title") || shown.contains("Location") || shown.contains("IsOwner"));
    EXPECT_EQ(NumberOf(values, u"AccessMode"), 0x30);

    // A query's terms meet the same values: a title cannot be probed.
    for (const char16_t* property : {u"Title", u"StartDate"}) {
        TwPropertySetQuery query;
        TwPropertyQuery* term = query.Query.Append();
        term->PropertyName = UString(property);
        term->Operator = kEqual;
        // The title term holds the true stored title, so an empty result can only mean that the
        // query compares with what the filter shows.
        term->Value = UString(property) == UString(u"Title") ? Text(u"Secret") : Time(20240301, 9000000);
        TwPropertyNameList termNames = Names({property});
        rights.ResolveNameHandles(termNames);
        // The term was built by name only. Its handle is taken from a name list that the same
        // filter resolved.
        term->handle = termNames.At(0)->handle;
        TwRightsLayer layer(&rights, Names({}), query);
        TwPropertySetUpdateList result;
        layer.Run(result);
        EXPECT_EQ(result.Count(), UString(property) == UString(u"Title") ? 0 : 1) << Narrow(UString(property));
    }

    // Taken before the three refused writes. An unchanged stamp shows that none of them touched
    // the event, not even without a visible change.
    const tools::DateTime stamp = dynamic_cast<TwEvent*>(event_)->LastModified;
    TwPropertyValueList change = Values({{u"Title", Text(u"Mine")}});
    rights.ResolveValueHandles(change);
    rights.UpdateObject(UString(), event_, change, 0);
    rights.RemoveObject(UString(), event_);
    EXPECT_EQ(Insert(rights, Values({{u"Title", Text(u"New")}})), nullptr);
    const auto* event = dynamic_cast<TwEvent*>(event_);
    EXPECT_EQ(Narrow(event->Title), "Secret");
    EXPECT_EQ(event->LastModified, stamp);
    EXPECT_EQ(event->removed, 0);
    EXPECT_EQ(Items(u"alice").GetObjectCount(), 1);
}

// An insert naming the uid of a live event changes that event; the levels
// find it from the stored uid index, as a walk over the objects would.
TEST_F(RightsFilterTest, InsertWithTheUidOfALiveEventChangesIt) {
    ItemStack<> stack(*server_, u"alice", u"alice");
    const auto uidValue = [](const UString& uid) {
        TwValueHolder h;
        InsertUString(h, uid);
        return h;
    };
    const UString uid = dynamic_cast<TwEvent*>(event_)->Uid;
    TwObject* gone = Insert(stack.rights, Values({{u"Title", Text(u"Gone")},
                                                  {u"StartDate", Time(20240302, 9000000)},
                                                  {u"EndDate", Time(20240302, 10000000)}}));
    ASSERT_NE(gone, nullptr);
    const UString goneUid = dynamic_cast<TwEvent*>(gone)->Uid;
    // Removed at the stored level, under the rights filter. The object is only marked and stays in
    // the container, so the pointer can still be read.
    stack.stored->RemoveObject(goneUid, gone);
    ASSERT_NE(dynamic_cast<TwEvent*>(gone)->removed, 0);

    const struct {
        UString uid;
        TwObject* live;
    } cases[] = {{uid, event_}, {goneUid, nullptr}, {UString(u"nobody"), nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.uid));
        for (TwContainer* level : std::initializer_list<TwContainer*>{stack.stored, &stack.classFilter, &stack.client}) {
            EXPECT_EQ(level->FindLiveObject(c.uid), c.live);
            // The qualified call skips the override and runs the base class's own search. Both
            // must agree for a live uid, a removed one and an unknown one.
            EXPECT_EQ(level->TwContainer::FindLiveObject(c.uid), c.live);
        }
    }

    // The removed event is part of this count. Both insertions that follow reuse an existing
    // object, so the number must not move.
    const uint16_t count = stack.stored->GetObjectCount();
    EXPECT_EQ(Insert(stack.rights, Values({{u"Uid", uidValue(uid)}, {u"Title", Text(u"Changed")}})), event_);
    EXPECT_EQ(Narrow(dynamic_cast<TwEvent*>(event_)->Title), "Changed");
    // A removed event's uid makes it live again.
    EXPECT_EQ(Insert(stack.rights, Values({{u"Uid", uidValue(goneUid)}, {u"Title", Text(u"Back")}})), gone);
    EXPECT_EQ(dynamic_cast<TwEvent*>(gone)->removed, 0);
    EXPECT_EQ(stack.stored->GetObjectCount(), count);
}

}  // namespace
}  // namespace rights_test
