// The client filter: what a new item receives from its owner's record
// (organiser, access level, a default reminder for events), and the times
// of items, stored in the item's zone and read in the view's.
#include "core/dataview/TwClientTaskHandler.h"

#include "core/items/TwReminder.h"
#include "core/items/TwTimeZoneInfo.h"
#include "rights_test_support.h"

namespace rights_test {
namespace {

// Items go in through the client level of an ItemStack, and the tests then look at the stored
// object to see what the filter added or converted on the way.
class ClientFilterTest : public ServerFixture {
protected:
    // The base class has to set up the server before a user or zone can be added to it. Alice's
    // record holds the defaults the tests look for in new items: access level 1 and a reminder at
    // a distance of 15.
    void SetUp() override {
        ServerFixture::SetUp();
        AddUser(u"alice", u"alice",
                Values({{u"Name", Text(u"Alice A.")},
                        {u"EMail", Text(u"alice@example.org")},
                        {u"DefaultAccessLevel", Number(1)},
                        {u"DefaultAlarmOn", Flag(true)},
                        {u"DefaultReminderDistance", Number(15)}}));
        plusOne_ = AddZone(u"plus-one", 3600);
        plusThree_ = AddZone(u"plus-three", 3 * 3600);
        ASSERT_NE(plusOne_, nullptr);
    }

    // A zone whose offset from UTC never changes.
    const TwTimeZone* AddZone(const char16_t* uid, int32_t offset) {
        // A single entry that starts in 1900 covers all dates used here, so no change of offset
        // can blur the expected times. The offset is in seconds: 3600 is one hour ahead of UTC.
        TwTimeZoneInfoList infos;
        TwTimeZoneInfo* info = infos.Append();
        info->StartDate = tools::DateTime(tools::Date(19000101), tools::Time(0));
        info->Offset = offset;
        TwValueHolder value;
        value.SetValue(&infos, TwStructSequenceType<TwTimeZoneInfo>());
        return dynamic_cast<const TwTimeZone*>(
            Insert(TimeZones(), Values({{u"Uid", Text(uid)}, {u"TimeZoneInfos", value}})));
    }

    // Gives date and time as plain numbers, such as "20240301 10000000" for 10:00. The item must
    // be an event, since the result of the cast is used unchecked.
    static std::string StartOf(TwObject* item) {
        const tools::DateTime start = dynamic_cast<TwEvent*>(item)->StartDate;
        return std::to_string(start.GetDate().GetDate()) + " " + std::to_string(start.GetTime().GetTime());
    }
    static std::string ZoneOf(TwObject* item) { return Narrow(dynamic_cast<TwScheduleItem*>(item)->TimeZoneUid); }

    const TwTimeZone* plusOne_ = nullptr;
    const TwTimeZone* plusThree_ = nullptr;
};

TEST_F(ClientFilterTest, NewItemsTakeTheOwnersDefaults) {
    ItemStack<> events(*server_, u"alice", u"alice");
    // Only the title is given, so the owner, access level and reminder checked below can only come
    // from the filter.
    TwObject* event = Insert(events.client, Values({{u"Title", Text(u"Dentist")}}));
    ASSERT_NE(event, nullptr);
    const auto* item = dynamic_cast<TwEvent*>(event);
    EXPECT_EQ(Narrow(item->Owner.Name), "Alice A.");
    EXPECT_EQ(Narrow(item->Owner.Address), "alice@example.org");
    ASSERT_TRUE(item->Owner.ResourceUid.IsSet());
    EXPECT_EQ(*item->Owner.ResourceUid.Get(), UrlOf(u"alice"));
    EXPECT_EQ(item->Owner.Role, TwParticipantRole::kOrganiser);
    EXPECT_EQ(item->Owner.State, TwParticipantState::kNeedsAction);
    EXPECT_EQ(item->AccessLevel, 1);
    ASSERT_EQ(item->Reminders.Count(), 1);
    // The distance of 15 minutes becomes an offset of 15 * 60 = 900 seconds, negative because it
    // lies before the start.
    EXPECT_EQ(item->Reminders.At(0)->Offset.GetSeconds(), -900);
    EXPECT_EQ(item->Reminders.At(0)->Type, TwReminderType::kWindow);
    // Made through the client, the item is its owner's.
    EXPECT_EQ(events.rightsHandler.GetAccessMode(event), 0x133);

    // What the insert gives stays.
    TwReminderList none;
    // A list that is given but empty is not the same as none given: it must stay empty instead of
    // receiving the default reminder.
    TwValueHolder reminders;
    InsertReminderList(reminders, none);
    event = Insert(events.client, Values({{u"AccessLevel", Number(2)},
                                          {u"Reminders", reminders},
                                          {u"Owner", One(Participant(UrlOf(u"carol"), 3))}}));
    item = dynamic_cast<TwEvent*>(event);
    EXPECT_EQ(item->AccessLevel, 2);
    EXPECT_EQ(item->Reminders.Count(), 0);
    EXPECT_EQ(*item->Owner.ResourceUid.Get(), UrlOf(u"carol"));

    // Tasks have no reminders; an update gets no defaults.
    ItemStack<> tasks(*server_, u"alice", u"alice", true);
    TwObject* task = Insert(tasks.client, Values({{u"Title", Text(u"Taxes")}}));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(dynamic_cast<TwTask*>(task)->AccessLevel, 1);
    // Inserted beneath the client level, so the item has no owner. The update then goes through
    // the client and must not fill one in.
    TwObject* bare = Insert(*tasks.stored, Values({{u"Title", Text(u"x")}}));
    tasks.Update(tasks.client, bare, Values({{u"Title", Text(u"y")}}));
    EXPECT_FALSE(dynamic_cast<TwTask*>(bare)->Owner.ResourceUid.IsSet());
}

// An import without an organiser sends an Owner that names nobody: the item
// is the calendar's, as if none were given; one naming somebody stays his.
TEST_F(ClientFilterTest, AnOwnerThatNamesNobodyCountsAsNone) {
    // What names somebody is the calendar URL or the address: a name alone, or a URL that is
    // empty, leaves the item to alice, while an address without a URL is enough to keep the owner
    // given.
    TwParticipant named;
    named.Name = UString(u"Somebody");
    TwParticipant emptyUrl = Participant(UString(), 3);
    TwParticipant mailed;
    mailed.Address = UString(u"x@example.org");
    const struct {
        const char* what;
        TwValueHolder owner;
        std::string address;  // of the stored owner
    } cases[] = {
        {"an empty participant", One(TwParticipant()), "alice@example.org"},
        {"a name alone", One(named), "alice@example.org"},
        {"an empty calendar URL", One(emptyUrl), "alice@example.org"},
        {"no participant at all", TwValueHolder(), "alice@example.org"},
        {"an address", One(mailed), "x@example.org"},
    };
    ItemStack<> events(*server_, u"alice", u"alice");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TwObject* event = Insert(events.client, Values({{u"Title", Text(u"Imported")}, {u"Owner", c.owner}}));
        ASSERT_NE(event, nullptr);
        const auto* item = dynamic_cast<TwEvent*>(event);
        EXPECT_EQ(Narrow(item->Owner.Address), c.address);
        EXPECT_EQ(events.rightsHandler.GetAccessMode(event) == 0x133, c.address == "alice@example.org");
    }

    // Nor does an update make an item nobody's.
    TwObject* event = Insert(events.client, Values({{u"Title", Text(u"Mine")}}));
    ASSERT_NE(event, nullptr);
    // The empty owner is ignored but the rest of the update is not: the new title must arrive
    // while alice stays the owner.
    events.Update(events.client, event, Values({{u"Owner", One(TwParticipant())}, {u"Title", Text(u"Still mine")}}));
    const auto* item = dynamic_cast<TwEvent*>(event);
    EXPECT_EQ(Narrow(item->Title), "Still mine");
    ASSERT_TRUE(item->Owner.ResourceUid.IsSet());
    EXPECT_EQ(*item->Owner.ResourceUid.Get(), UrlOf(u"alice"));
}

TEST_F(ClientFilterTest, TimesAreStoredInTheItemsZoneAndReadInTheViews) {
    ItemStack<> stack(*server_, u"alice", u"alice");
    // From here on, times passed to the client level count as times at UTC+1, whatever zone the
    // item itself is stored in.
    stack.clientHandler->SetViewTimeZone(plusOne_);
    struct Case {
        const char* label;
        const char16_t* zone;  // null: none given
        uint32_t date;
        std::string stored;
        std::string storedZone;
    };
    // 10:00 in the view is 9:00 UTC and so 12:00 at plus-three. An unknown zone is replaced by the
    // view's, not stored. A number that is no date, such as 0 or the 31st of April, becomes 1
    // January 1970 at 0:00, its time being dropped; that too is converted, which gives 2:00 at
    // plus-three.
    const Case cases[] = {
        {"the view's zone", nullptr, 20240301, "20240301 10000000", "plus-one"},
        {"another zone", u"plus-three", 20240301, "20240301 12000000", "plus-three"},
        {"a zone that is not stored", u"mars", 20240301, "20240301 10000000", "plus-one"},
        {"no calendar date", nullptr, 0, "19700101 0", "plus-one"},
        {"no calendar date in another zone", u"plus-three", 20240431, "19700101 2000000", "plus-three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwPropertyValueList values = Values({{u"StartDate", Time(c.date, 10000000)}});
        // The zone stands behind StartDate in the list, so the conversion cannot count on having
        // met it before the time.
        if (c.zone != nullptr) AppendPropertyValue(values, UString(u"TimeZoneUid"), Text(c.zone));
        TwObject* item = Insert(stack.client, values);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(StartOf(item), c.stored);
        EXPECT_EQ(ZoneOf(item), c.storedZone);
        // Read back through the client, a real date must show the 10:00 it was given, whichever
        // zone it is stored in. The two cases without a date lost their time and are left out.
        if (c.date != 0 && c.date != 20240431) {
            TwPropertyValueList read = stack.Read(stack.client, item, Names({u"StartDate"}));
            tools::DateTime start;
            ASSERT_TRUE(ExtractDateTime(*Find(read, u"StartDate"), start));
            EXPECT_EQ(start.GetTime().GetTime(), 10000000);
        }
    }
}

TEST_F(ClientFilterTest, UpdatesKeepTheItemsZoneAndItemsWithoutOneHoldUtc) {
    ItemStack<> stack(*server_, u"alice", u"alice");
    stack.clientHandler->SetViewTimeZone(plusOne_);
    TwObject* item = Insert(stack.client, Values({{u"TimeZoneUid", Text(u"plus-three")},
                                                  {u"StartDate", Time(20240301, 10000000)}}));
    // No zone is given, so the item's own one applies and not the view's: 11:00 at UTC+1 is stored
    // as 13:00 at plus-three, and the zone stays.
    stack.Update(stack.client, item, Values({{u"StartDate", Time(20240301, 11000000)}}));
    EXPECT_EQ(StartOf(item), "20240301 13000000");
    EXPECT_EQ(ZoneOf(item), "plus-three");

    // Stored without a zone of the server: read as UTC.
    TwObject* utc = Insert(Items(u"alice"), Values({{u"StartDate", Time(20240301, 10000000)},
                                                    {u"TimeZoneUid", Text(u"mars")}}));
    // The insert went past the client level, so the unknown zone was not replaced. The 10:00
    // stored is taken as UTC and reads as 11:00 in the view at UTC+1.
    TwPropertyValueList read = stack.Read(stack.client, utc, Names({u"StartDate"}));
    tools::DateTime start;
    ASSERT_TRUE(ExtractDateTime(*Find(read, u"StartDate"), start));
    EXPECT_EQ(start.GetTime().GetTime(), 11000000);

    // Without a view zone nothing is converted.
    stack.clientHandler->SetViewTimeZone(nullptr);
    // With no zone to convert to, the item gives the 13:00 it holds in its own zone.
    read = stack.Read(stack.client, item, Names({u"StartDate"}));
    ASSERT_TRUE(ExtractDateTime(*Find(read, u"StartDate"), start));
    EXPECT_EQ(start.GetTime().GetTime(), 13000000);
}

}  // namespace
}  // namespace rights_test
