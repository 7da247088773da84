// The class filter of events and tasks: the computed "Participating",
// "IsOwner" and "IsResponsible", the owner version each update of the
// owner's own item counts up, categories merged into the owner's record,
// computed values kept out of writes, and how tasks with a completion date
// read.
#include "core/dataview/TwEventClassHandler.h"

#include "core/dataview/TwTaskClassHandler.h"
#include "core/dataview/TwVirtualProperties.h"
#include "rights_test_support.h"

namespace rights_test {
namespace {

// A stored container that notes every handle an update brings it.
class NotingContainer : public TwStoredContainer {
public:
    using TwStoredContainer::TwStoredContainer;
    using TwStoredContainer::UpdateObject;
    // The handles are noted before the base class gets the list, so the record shows what the
    // filter passed on, whatever the base class does with the list afterwards.
    void UpdateObject(const UString& id, TwObject* object, TwPropertyValueList& values, uint16_t flags) override {
        for (uint16_t i = 0; i < values.Count(); ++i) handles.push_back(values.At(i)->handle);
        TwStoredContainer::UpdateObject(id, object, values, flags);
    }
    std::vector<int16_t> handles;
};

// Keeps a copy of the changed values from the latest notice, which each further change replaces.
// Insertions and removals leave it as it is.
class ChangeListener : public TwContainerListener {
public:
    void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList& changed) override {
        last = changed;
    }
    void ObjectInserted(TwObject*) override {}
    void ObjectRemoved(TwObject*) override {}
    TwPropertyValueList last;
};

class ClassFilterTest : public ServerFixture {
protected:
    void SetUp() override {
        // The fixture's server has to be up before users can be added. Alice starts with the
        // category "B", on which the category test builds.
        ServerFixture::SetUp();
        alice_ = AddUser(u"alice", u"alice", Values({{u"Categories", Texts({u"B"})}}));
        AddUser(u"carol", u"carol");
    }

    // Goes straight into alice's stored container and past the filter, so the handler under test
    // has no part in making the item.
    TwObject* AddEvent(TwPropertyValueList values) { return Insert(Items(u"alice"), std::move(values)); }

    TwPropertyValueList Read(TwContainer& level, TwObject* item, TwPropertyNameList names) {
        // The level that is read must resolve the names itself: the filter knows the computed
        // ones, the stored container does not. The list is taken by value because resolving writes
        // into it.
        level.ResolveNameHandles(names);
        TwPropertyValueList values;
        level.GetValues(item, names, values);
        return values;
    }

    // Points to the record the server holds, so the tests see changes made by the handler without
    // reading it again.
    TwResource* alice_ = nullptr;
};

TEST_F(ClassFilterTest, ComputedValuesOfItems) {
    TwParticipant noCalendar;
    TwParticipant emptyCalendar = Participant(UString(), 2);
    struct Case {
        const char* label;
        TwValueHolder owner;
        TwValueHolder participants;
        int participating, responsible, owned;
    };
    // Rows two and three tell the flags apart. In the second alice owns the item, but the entry
    // with 1 is carol's, so alice takes part without being responsible. In the third alice has the
    // entry with 1, but carol owns the item, and all three flags are 0.
    const Case cases[] = {
        {"owner responsible", One(Participant(UrlOf(u"alice"), 3)), Many({Participant(UrlOf(u"alice"), 1)}), 1, 1, 1},
        {"owner attends", One(Participant(UrlOf(u"alice"), 3)),
         Many({Participant(UrlOf(u"alice"), 2), Participant(UrlOf(u"carol"), 1)}), 1, 0, 1},
        {"another organiser", One(Participant(UrlOf(u"carol"), 3)), Many({Participant(UrlOf(u"alice"), 1)}), 0, 0, 0},
        {"a bare uid names nobody", One(Participant(UString(u"alice"), 3)), Many({}), 0, 0, 0},
        {"no owner calendar, participant without one", One(noCalendar), Many({noCalendar}), 0, 0, 0},
        {"no owner calendar, participant with the empty one", One(noCalendar), Many({emptyCalendar}), 1, 0, 0},
    };
    // The flags are worked out for the calendar of the uid given here and not for a user logged
    // in. The filter is given the address of the handler, which is declared first and so outlives
    // it.
    TwEventClassHandler handler(server_.get(), &Resources(), UString(u"alice"));
    TwClassFilterContainer filter(&Items(u"alice"), &handler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwObject* item = AddEvent(Values({{u"Owner", c.owner}, {u"Participants", c.participants}}));
        const TwPropertyValueList values = Read(filter, item, Names({u"Participating", u"IsResponsible", u"IsOwner"}));
        EXPECT_EQ(FlagOf(values, u"Participating"), c.participating);
        EXPECT_EQ(FlagOf(values, u"IsResponsible"), c.responsible);
        EXPECT_EQ(FlagOf(values, u"IsOwner"), c.owned);
    }
}

TEST_F(ClassFilterTest, ComputedNamesAloneReadEveryValueAndNoNamesReadNoneComputed) {
    TwEventClassHandler handler(server_.get(), &Resources(), UString(u"alice"));
    TwClassFilterContainer filter(&Items(u"alice"), &handler);
    TwObject* item = AddEvent(Values({{u"Title", Text(u"Call")}, {u"Owner", One(Participant(UrlOf(u"alice"), 3))}}));
    TwPropertyValueList stored;
    item->GetPropertyValues(stored);

    const TwPropertyValueList owner = Read(filter, item, Names({u"IsOwner"}));
    // The computed value depends on stored ones, so asking for it alone brings in every stored
    // value; the extra one is the flag itself. The two flags not asked for stay out.
    EXPECT_EQ(owner.Count(), stored.Count() + 1);
    EXPECT_EQ(FlagOf(owner, u"IsOwner"), 1);
    EXPECT_EQ(Find(owner, u"Participating"), nullptr);

    const TwPropertyValueList all = Read(filter, item, Names({}));
    EXPECT_EQ(all.Count(), stored.Count());

    // A change notice carries all three, whatever changed.
    ChangeListener listener;
    // The listener sits on the filter while the change is made in the stored container below. The
    // notice therefore passes through the filter, which adds the flags to it.
    filter.AddListener(&listener);
    Change(Items(u"alice"), item, Values({{u"Title", Text(u"Call back")}}));
    EXPECT_EQ(TextOf(listener.last, u"Title"), "Call back");
    EXPECT_EQ(FlagOf(listener.last, u"IsOwner"), 1);
    // Alice owns the item, but it has no participants, so owning alone makes her neither
    // participating nor responsible.
    EXPECT_EQ(FlagOf(listener.last, u"Participating"), 0);
    EXPECT_EQ(FlagOf(listener.last, u"IsResponsible"), 0);
    // The listener is declared after the filter and destroyed before it, so it has to be taken off
    // while it still exists.
    filter.RemoveListener(&listener);
}

TEST_F(ClassFilterTest, UpdatesOfTheOwnersItemsCountTheOwnerVersion) {
    TwEventClassHandler handler(server_.get(), &Resources(), UString(u"alice"));
    TwClassFilterContainer filter(&Items(u"alice"), &handler);
    TwObject* own = AddEvent(Values({{u"Owner", One(Participant(UrlOf(u"alice"), 3))}}));
    TwObject* foreign = AddEvent(Values({{u"Owner", One(Participant(UrlOf(u"carol"), 3))}}));
    auto version = [](TwObject* item) { return dynamic_cast<TwScheduleItem*>(item)->OwnerVersion; };
    auto update = [&](TwObject* item, TwPropertyValueList values) {
        filter.ResolveValueHandles(values);
        // The filter needs resolved handles to recognise the properties, among them an owner
        // version carried by the update itself.
        filter.UpdateObject(UString(), item, values, 0);
    };
    update(own, Values({{u"Title", Text(u"a")}}));
    update(own, Values({{u"Title", Text(u"b")}}));
    update(foreign, Values({{u"Title", Text(u"c")}}));
    // Two updates take the count from 0 to 2. The foreign item had an update too and stays at 0,
    // because its owner is carol while the handler stands for alice.
    EXPECT_EQ(version(own), 2u);
    EXPECT_EQ(version(foreign), 0u);
    // A version the update carries comes first and wins.
    TwValueHolder seven;
    InsertUInt32(seven, 7);
    update(own, Values({{u"OwnerVersion", seven}}));
    // Neither 8 nor 3: an update that brings a version is not counted on top of it.
    EXPECT_EQ(version(own), 7u);
    // Inserts start at the version given.
    TwObject* inserted = Insert(filter, Values({{u"Owner", One(Participant(UrlOf(u"alice"), 3))}}));
    EXPECT_EQ(version(inserted), 0u);
}

TEST_F(ClassFilterTest, CategoriesJoinTheOwnersList) {
    TwEventClassHandler handler(server_.get(), &Resources(), UString(u"alice"));
    TwClassFilterContainer filter(&Items(u"alice"), &handler);
    auto categories = [&] {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < alice_->Categories.Count(); ++i) {
            out.push_back(Narrow(*static_cast<const UString*>(alice_->Categories.GetObject(i))));
        }
        return out;
    };
    TwObject* item = Insert(filter, Values({{u"Categories", Text(u"A, B")}}));
    ASSERT_NE(item, nullptr);
    // "B" was there already and is not doubled, and "A" goes to the end, so the owner's order is
    // kept. The item still holds the text as it was given.
    EXPECT_EQ(categories(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Narrow(dynamic_cast<TwEvent*>(item)->Extra().Categories), "A, B");

    const tools::DateTime stamp = alice_->LastModified;
    TwPropertyValueList again = Values({{u"Categories", Text(u"B")}});
    filter.ResolveValueHandles(again);
    filter.UpdateObject(UString(), item, again, 0);
    // The only category is known already, so the owner's record must not be written: its stamp
    // would otherwise change with each update of an item.
    EXPECT_EQ(alice_->LastModified, stamp);

    Insert(filter, Values({{u"Categories", Text(u" ,C,, a ,")}}));
    // The text is split at commas, blanks around a name are cut off and empty parts dropped, which
    // leaves "C" and "a". Upper and lower case count as different, so "a" joins the list beside
    // "A".
    EXPECT_EQ(categories(), (std::vector<std::string>{"B", "A", "C", "a"}));
}

TEST(ComputedHandlesTest, LieAboveEveryPropertyOfTheFilteredClasses) {
    for (TwObjectClass* cls : {GetTwEventClass(), GetTwTaskClass(), GetTwResourceClass(), GetTwTimeZoneClass()}) {
        // Were a class to grow up to this handle, one number could stand for a stored property and
        // for a computed one, and the filter could not tell them apart.
        EXPECT_LT(cls->GetPropertyCount(), TwVirtualProperty::kParticipating) << Narrow(cls->GetName());
    }
}

TEST_F(ClassFilterTest, ComputedValuesNeverReachTheStoredObject) {
    tools::Ref<tools::Storage> scratch;
    // The noting container gets a storage of its own, so the test does not touch alice's real
    // events.
    server_->OpenSubStorage(scratch, UString(u"Noted"), UString());
    ASSERT_TRUE(scratch);
    NotingContainer stored(UString(u"Events"), scratch, GetTwEventClass());
    TwEventClassHandler handler(server_.get(), &Resources(), UString(u"alice"));
    TwClassFilterContainer filter(&stored, &handler);
    TwObject* item = Insert(stored, Values({{u"Title", Text(u"t")}}));
    TwPropertyValueList values = Values({{u"Participating", Flag(true)},
                                         {u"IsOwner", Flag(true)},
                                         {u"IsResponsible", Flag(true)},
                                         {u"AccessMode", Number(0x133)},
                                         {u"Title", Text(u"u")}});
    filter.ResolveValueHandles(values);
    // Shows that the computed names did get their handles. If they had stayed unresolved, the
    // check below would pass without the filter having removed anything.
    EXPECT_EQ(values.At(1)->handle, TwVirtualProperty::kIsOwner);
    filter.UpdateObject(UString(), item, values, 0);
    // An update that never reached the stored container would also leave no computed handle, so
    // the loop needs at least one noted handle to prove its point.
    ASSERT_FALSE(stored.handles.empty());
    for (int16_t handle : stored.handles) EXPECT_FALSE(TwVirtualProperty::IsVirtual(handle)) << handle;
    EXPECT_EQ(Narrow(dynamic_cast<TwEvent*>(item)->Title), "u");
}

TEST_F(ClassFilterTest, ATaskWithACompletionDateReadsAsCompleted) {
    TwTaskClassHandler handler(server_.get(), &Resources(), UString(u"alice"));
    TwClassFilterContainer filter(&Items(u"alice", true), &handler);
    TwValueHolder date;
    InsertDate(date, tools::Date(20240301));
    // The stored state and percentage disagree with the completion date on purpose, so a derived
    // value can be told from a stored one: 2 and 40 are stored, 3 and 100 derived.
    TwObject* task = Insert(Items(u"alice", true), Values({{u"TaskState", Number(2)},
                                                           {u"CompletionPercentage", Number(40)},
                                                           {u"CompletionDate", date}}));
    TwObject* open = Insert(Items(u"alice", true), Values({{u"TaskState", Number(2)}}));

    TwPropertyValueList values = Read(filter, task, Names({u"TaskState", u"CompletionPercentage"}));
    EXPECT_EQ(NumberOf(values, u"TaskState"), 3);
    EXPECT_EQ(NumberOf(values, u"CompletionPercentage"), 100);
    // Without a completion date nothing is derived, and the stored state comes through.
    EXPECT_EQ(NumberOf(Read(filter, open, Names({u"TaskState"})), u"TaskState"), 2);
    // Every value: as stored.
    values = Read(filter, task, Names({}));
    EXPECT_EQ(NumberOf(values, u"TaskState"), 2);
    EXPECT_EQ(NumberOf(values, u"CompletionPercentage"), 40);
    // Asked with the date, the derived values come along.
    values = Read(filter, task, Names({u"CompletionDate", u"TaskState"}));
    EXPECT_EQ(NumberOf(values, u"TaskState"), 3);
    // Only values that were asked for are replaced; the derived percentage is not added on its
    // own.
    EXPECT_EQ(Find(values, u"CompletionPercentage"), nullptr);

    ChangeListener listener;
    filter.AddListener(&listener);
    Change(Items(u"alice", true), open, Values({{u"CompletionDate", date}}));
    // The change sets nothing but the date, yet the notice carries both derived values, so a
    // listener learns of the completion without reading the task again.
    EXPECT_EQ(NumberOf(listener.last, u"TaskState"), 3);
    EXPECT_EQ(NumberOf(listener.last, u"CompletionPercentage"), 100);
    filter.RemoveListener(&listener);
}

}  // namespace
}  // namespace rights_test
