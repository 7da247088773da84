// Shared pieces of the occurrence tests: alice's events read and written
// through the filter levels of one viewer in a view zone ("utc", UTC itself),
// with a stored zone "plus2" two hours ahead; rules and queries built short;
// entries described as "<type> <uid> <start>-<end>" with date-times as
// "YYYYMMDD HHMMSShh".
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/dataview/CreateQueryLayer.h"
#include "core/dataview/TwContainerLevels.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwTimeZoneInfo.h"
#include "rights_test_support.h"

namespace rights_test {

inline std::string TimeText(const tools::DateTime& t) {
    // The numbers are not padded: midnight on 20240105 gives "20240105 0", and half past nine in
    // the morning gives "20240105 9300000", without a leading zero.
    return std::to_string(t.GetDate().GetDate()) + " " + std::to_string(t.GetTime().GetTime());
}

inline std::string TimeOf(const TwPropertyValueList& values, const char16_t* name) {
    tools::DateTime t;
    const TwValueHolder* h = Find(values, name);
    // A missing property and one that holds no date-time both give "-".
    return h != nullptr && ExtractDateTime(*h, t) ? TimeText(t) : "-";
}

// "<type> <uid> <start>-<end>", the uid's item uid part written as "U" when
// it is uid.
inline std::string Describe(const TwPropertySetUpdate& entry, const UString& uid = UString()) {
    std::string id = Narrow(entry.Uid);
    const std::string plain = Narrow(uid);
    // Only the leading part is replaced, so with uid "abc" the id "abc/1" becomes "U/1". The test
    // for an empty uid matters, since an empty prefix matches every id and would put "U" before
    // each.
    if (!plain.empty() && id.compare(0, plain.size(), plain) == 0) id = "U" + id.substr(plain.size());
    std::string out = std::to_string(entry.Type);
    if (!id.empty()) out += " " + id;
    // StartDate alone decides whether times are shown; with it present, a missing EndDate appears
    // as "-".
    if (Find(entry.Values, u"StartDate") != nullptr) {
        out += " " + TimeOf(entry.Values, u"StartDate") + "-" + TimeOf(entry.Values, u"EndDate");
    }
    return out;
}

inline std::vector<std::string> Describe(const TwPropertySetUpdateList& list, const UString& uid = UString()) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Describe(*list.At(i), uid));
    return out;
}

// A zone offset seconds from UTC, for ever.
inline void MakeZone(TwTimeZone& zone, const char16_t* uid, int32_t offset) {
    zone.Uid = UString(uid);
    // Appends without clearing, so the zone should come in with no entries; MakeBerlin clears
    // first and can be used on a filled zone.
    TwTimeZoneInfo* info = zone.TimeZoneInfos.Append();
    info->StartDate = tools::DateTime(tools::Date(19000101), tools::Time(0));
    info->Offset = offset;
}

// A zone with Berlin's rules: CET, and CEST from the last Sunday of March
// 01:00 UTC to the last Sunday of October 01:00 UTC.
inline void MakeBerlin(TwTimeZone& zone, const char16_t* uid = u"berlin") {
    zone.TimeZoneInfos.Clear();
    zone.Uid = UString(uid);
    // The start hour is the wall clock under the new offset: 01:00 UTC is 02:00 at 3600 seconds
    // and 03:00 at 7200 seconds, hence 2 for October and 3 for March.
    for (const auto& [offset, month, startHour] : {std::tuple{3600, 10, 2}, std::tuple{7200, 3, 3}}) {
        TwTimeZoneInfo* info = zone.TimeZoneInfos.Append();
        info->Offset = offset;
        info->StartDate = tools::DateTime(tools::Date(1, 1, 1), tools::Time(startHour, 0));
        TwRecurrency* rule = info->StartRecurrencies.Append();
        rule->Type = 4;
        rule->ByWeekDay = 1;
        rule->Month = static_cast<uint16_t>(month);
        rule->WeekNumber = TwRecurrency::kWeekNumberLast;
        rule->WeekDay = 7;
    }
}

inline TwRecurrency Rule(uint16_t type, std::initializer_list<uint16_t> weekDays = {}) {
    TwRecurrency rule;
    rule.Type = type;
    // Cleared first, so the rule holds exactly the days passed, whatever a new rule starts with.
    rule.WeekDays.Clear();
    for (uint16_t d : weekDays) rule.WeekDays.Insert(rule.WeekDays.Count(), &d);
    return rule;
}

inline TwValueHolder Rules(std::initializer_list<TwRecurrency> rules) {
    TwRecurrencyList list;
    for (const TwRecurrency& r : rules) list.Append(r);
    // An empty argument still gives a holder with a list in it, an empty one, not a holder without
    // a value.
    TwValueHolder h;
    InsertRecurrencyList(h, list);
    return h;
}

struct Term {
    const char16_t* name;
    uint16_t op;
    TwValueHolder value;
};

// The terms keep the order given and are left unresolved, with names only.
inline TwPropertySetQuery Query(std::initializer_list<Term> terms, uint16_t type = 2) {
    TwPropertySetQuery query;
    query.Type = type;
    for (const Term& t : terms) {
        TwPropertyQuery* term = query.Query.Append();
        term->PropertyName = UString(t.name);
        term->Operator = t.op;
        term->Value = t.value;
    }
    return query;
}

// The four values form two opposite pairs that differ in the bit 0x4000: 1 is after and 0x4001 its
// negation, at or before; 16 is 0x10, at or after, and 0x4010 its negation, before.
constexpr uint16_t kAfter = 1;
constexpr uint16_t kAtOrAfter = 16;
constexpr uint16_t kAtOrBefore = 0x4001;
constexpr uint16_t kBefore = 0x4010;

// alice's calendar as alice sees it in the "utc" view zone.
class RecurringFixture : public ServerFixture {
protected:
    void SetUp() override {
        // The base comes first, since the users, the zones and the stack below all work on its
        // server.
        ServerFixture::SetUp();
        ASSERT_NE(AddUser(u"alice", u"alice", Values({{u"EMail", Text(u"alice@example.org")}})), nullptr);
        // The view zone is an object of the fixture and is not put among the server's zones; the
        // stack and the levels get it by address.
        MakeZone(view_, u"utc", 0);
        Insert(TimeZones(), Values({{u"Uid", Text(u"plus2")}}));
        auto* plus2 = dynamic_cast<TwTimeZone*>(TimeZones().FindByUid(UString(u"plus2")));
        ASSERT_NE(plus2, nullptr);
        // Fills the stored object in place, past the container, so the uid passed has to be the
        // one it was inserted under.
        MakeZone(*plus2, u"plus2", 7200);
        stack_ = std::make_unique<ItemStack<>>(*server_, u"alice", u"alice");
        // The same zone goes to the client handler here and to levels_ below; the two have to
        // agree.
        stack_->clientHandler->SetViewTimeZone(&view_);
        levels_.storedContainer = stack_->stored;
        // levels_ only points into the stack, so it is of use until TearDown resets stack_, and a
        // layer has to be gone by then.
        levels_.classFilter = &stack_->classFilter;
        levels_.rightsFilter = &stack_->rights;
        levels_.clientFilter = &stack_->client;
        levels_.timeZoneContainer = &TimeZones();
        levels_.viewTimeZone = &view_;
    }
    void TearDown() override {
        // The stack was built on the server and goes before it. When SetUp stopped early the
        // pointer is null and the reset does nothing.
        stack_.reset();
        ServerFixture::TearDown();
    }

    // An event of alice's stored as given (zone "utc" unless named).
    TwObject* AddEvent(const char16_t* title, tools::DateTime start, tools::DateTime end,
                       TwValueHolder rules = Rules({}), const char16_t* zone = u"utc") {
        TwValueHolder s, e;
        InsertDateTime(s, start);
        InsertDateTime(e, end);
        // The times go in as given, with the zone's uid beside them; nothing is converted here.
        return Insert(Items(u"alice"), Values({{u"Title", Text(title)},
                                               {u"StartDate", s},
                                               {u"EndDate", e},
                                               {u"TimeZoneUid", Text(zone)},
                                               {u"Owner", One(Participant(UrlOf(u"alice"), 3))},
                                               {u"Recurrencies", rules}}));
    }
    // The zone "berlin" (MakeBerlin) among the server's zones.
    TwTimeZone* AddBerlinZone() {
        Insert(TimeZones(), Values({{u"Uid", Text(u"berlin")}}));
        auto* zone = dynamic_cast<TwTimeZone*>(TimeZones().FindByUid(UString(u"berlin")));
        // Sets the uid to "berlin" again through its default argument, so it still matches the one
        // inserted above. The result is null when the zone was not found.
        if (zone != nullptr) MakeBerlin(*zone);
        return zone;
    }
    static tools::DateTime At(uint32_t date, int32_t time = 0) {
        return tools::DateTime(tools::Date(date), tools::Time(time));
    }
    static UString UidOf(TwObject* object) { return dynamic_cast<TwContainerObject*>(object)->Uid; }

    std::unique_ptr<TwContainerLayer> Layer(const TwPropertySetQuery& query,
                                            std::initializer_list<const char16_t*> names = {u"Title", u"StartDate",
                                                                                             u"EndDate"}) {
        // Describe prints times only from StartDate and EndDate, so a test that passes its own
        // names and wants times has to include them.
        return CreateQueryLayer(levels_, UString(u"Recurring.Client.Rights"), Names(names), query);
    }
    std::vector<std::string> Run(const TwPropertySetQuery& query, const UString& uid = UString()) {
        auto layer = Layer(query);
        EXPECT_NE(layer, nullptr);
        TwPropertySetUpdateList updates;
        // The expectation above does not stop the test, so a null layer is skipped here and yields
        // an empty result beside the reported failure.
        if (layer) layer->Run(updates);
        return Describe(updates, uid);
    }

    // Declared before stack_ and so destroyed after it, because the stack's client handler was
    // given its address.
    TwTimeZone view_;
    std::unique_ptr<ItemStack<>> stack_;
    TwContainerLevels levels_;
};

}  // namespace rights_test
