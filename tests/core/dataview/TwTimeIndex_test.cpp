// The time index: its windows against a plain overlap test under churn, the
// extents of events, a stored container's index through changes and a
// reload, and the query layers run through it against the same layers
// walking every item of a random calendar.
#include "core/dataview/TwTimeIndex.h"

#include <algorithm>
#include <random>

#include "core/dataview/CreateQueryLayer.h"
#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwReminder.h"
#include "core/values/TwDuration.h"
#include "dataview_test_support.h"
#include "recurring_test_support.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// Keys count hundredths of a second, so a day is 8,640,000 and an hour, kDay / 24, is 360,000.
constexpr int64_t kDay = 86400 * 100;

int64_t Key(uint32_t date, int32_t time = 0) { return *TwTimeIndex::KeyOf(DateTime(Date(date), Time(time))); }

// extents and present model what the index should hold, both indexed by id. Each change goes to
// model and index alike, and each round ends by comparing one random window with a scan of the
// whole model.
TEST(TwTimeIndexTest, CollectMatchesAnOverlapTestUnderChurn) {
    std::mt19937 random(61);
    std::vector<std::optional<TwTimeSpan>> extents(6000);  // enough for full chunks that split
    auto draw = [&]() -> std::optional<TwTimeSpan> {
        if (random() % 20 == 0) return std::nullopt;  // always visited
        const int64_t from = Key(20240101) + static_cast<int64_t>(random() % (800 * 24)) * (kDay / 24);
        // Lengths from nothing to years, some open, some reversed.
        const uint32_t kind = random() % 10;
        if (kind == 0) return TwTimeSpan{from, TwTimeSpan::kOpenEnd};
        const int64_t length = kind < 6 ? static_cast<int64_t>(random() % (3 * kDay))
                                        : static_cast<int64_t>(random() % (5000 * int64_t{kDay}));
        // Kind 9 puts the end less than a day before the start. The overlap test then accepts only
        // windows that take in both ends: with from at 10:00 and to at 09:00, a window that begins
        // at 09:30 misses it.
        return TwTimeSpan{from, kind == 9 ? from - length % kDay : from + length};
    };
    TwTimeIndex index;
    for (auto& e : extents) e = draw();
    index.Assign(static_cast<uint32_t>(extents.size()), [&](uint32_t id) { return extents[id]; });
    std::vector<bool> present(extents.size(), true);
    for (int round = 0; round < 300; ++round) {
        // Churn: new places, removals and returns, and ids past the end.
        for (int k = 0; k < 20; ++k) {
            // Three values past the last id stand for an append. The new id is the old size, not
            // the drawn number, so ids stay dense and match the vector positions: with 6000 ids,
            // draws of 6000 to 6002 all append id 6000.
            const uint32_t id = random() % (extents.size() + 3);
            if (id >= extents.size()) {
                extents.push_back(draw());
                present.push_back(true);
                index.Set(static_cast<uint32_t>(extents.size() - 1), extents.back());
            } else if (random() % 3 == 0) {
                // The id may be gone already, so erasing an absent id has to leave the rest of the
                // index and its count unchanged.
                index.Erase(id);
                present[id] = false;
            } else if (random() % 3 == 0 && present[id] && extents[id] && extents[id]->to != TwTimeSpan::kOpenEnd) {
                // The same start, another end: mostly in place.
                extents[id]->to += static_cast<int64_t>(random() % 3600) * 100;
                // An open end is kept out of this branch, since adding to kOpenEnd would give a
                // value that no longer marks one. The end grows by less than an hour, at most
                // 359,900.
                index.Set(id, extents[id]);
            } else {
                extents[id] = draw();
                // Reached for present and erased ids alike, so Set has to replace a known extent
                // as well as bring an id back, with or without a time span.
                index.Set(id, extents[id]);
                present[id] = true;
            }
        }
        TwTimeSpan window;
        if (random() % 8 != 0) window.from = Key(20231201) + static_cast<int64_t>(random() % 900) * kDay;
        // One window in eight keeps its default end. With an open start there is nothing to count
        // days from, so the end is a fixed date; otherwise it lies 0 to 39 days on, where 0 makes
        // the window a single instant.
        if (random() % 8 != 0) window.to = window.from == TwTimeSpan::kOpenStart
                                               ? Key(20240601)
                                               : window.from + static_cast<int64_t>(random() % 40) * kDay;
        std::vector<uint32_t> expected;
        for (uint32_t id = 0; id < extents.size(); ++id) {
            if (!present[id]) continue;
            const auto& e = extents[id];
            // Both bounds are inclusive, so an extent that ends exactly where the window begins
            // still counts. An id with no extent is expected in every window.
            if (!e || (e->from <= window.to && e->to >= window.from)) expected.push_back(id);
        }
        std::vector<uint32_t> got;
        index.Collect(window, got);
        // expected is built in ascending id order, so Collect must return sorted ids without
        // duplicates to match.
        ASSERT_EQ(got, expected) << "round " << round;
        ASSERT_EQ(index.Count(), static_cast<size_t>(std::count(present.begin(), present.end(), true)));
    }
}

// Keys count real days and seconds, and only real dates have one.
TEST(TwTimeIndexTest, KeysCountRealDaysAndSeconds) {
    // The walk starts a week before 1900 and ends after 2100, so it crosses two century years
    // without a 29 February and 2000, which has one.
    const Date first(18991225);
    const int64_t base = Key(first.GetDate());
    for (Date d = first; d.GetYear() < 2101; d += 1) {
        ASSERT_EQ(Key(d.GetDate()) - base, int64_t{d.GetDayNumber() - first.GetDayNumber()} * kDay) << d.GetDate();
    }
    // Times are read as HHMMSShh: 13045607 is 13:04:56.07, which makes 47,096 seconds and 7
    // hundredths, or 4,709,607.
    EXPECT_EQ(Key(20240305, 13045607) - Key(20240305), ((13 * 60 + 4) * 60 + 56) * 100 + 7);
    // Beside impossible days such as month 13, day 0 or 29 February 1900, the list has 10101 (1
    // January of year 1) and 99991231, real days that still get no key.
    for (const uint32_t date : {20230229u, 19000229u, 20241301u, 20240431u, 20240100u, 10101u, 99991231u, 0u}) {
        EXPECT_FALSE(TwTimeIndex::KeyOf(DateTime(Date(date), Time(0))).has_value()) << date;
    }
    // Hour 24, minute 60 in 9600000, second 60 in 9006000 and a negative time are each refused
    // instead of carried into the next unit.
    for (const int32_t time : {24000000, 9600000, 9006000, -1}) {
        EXPECT_FALSE(TwTimeIndex::KeyOf(DateTime(Date(20240305), Time(time))).has_value()) << time;
    }
    EXPECT_TRUE(TwTimeIndex::KeyOf(DateTime(Date(20000229), Time(23595999))).has_value());
}

// A ruleEnd adds a rule on its own; repeated is needed only for a rule with no end date. With
// neither, the event is single.
TwEvent Event(DateTime start, DateTime end, std::optional<uint32_t> ruleEnd = std::nullopt, bool repeated = false) {
    TwEvent event;
    event.StartDate = start;
    event.EndDate = end;
    if (repeated || ruleEnd) {
        TwRecurrency* rule = event.Recurrencies.Append();
        rule->Type = 1;
        if (ruleEnd) rule->EndDate.Set(Date(*ruleEnd));
    }
    return event;
}

TEST(TwTimeIndexTest, ExtentsOfEvents) {
    const DateTime nine(Date(20240305), Time(9000000));
    const DateTime ten(Date(20240305), Time(10000000));
    struct Case {
        const char* what;
        TwEvent event;
        std::optional<TwTimeSpan> extent;
    };
    const int64_t hour = kDay / 24;
    // The series repeats 09:00 to 10:00 until 10 March. Its extent starts an hour early, at 08:00,
    // and ends an hour after the close of that last day, at 01:00 on 11 March. A rule end that is
    // no date counts as no end, which can only add candidates. nullopt keeps the event a candidate
    // in every window.
    const Case cases[] = {
        {"single", Event(nine, ten), TwTimeSpan{Key(20240305, 9000000), Key(20240305, 10000000)}},
        {"ending before it starts", Event(ten, nine), TwTimeSpan{Key(20240305, 9000000), Key(20240305, 10000000)}},
        {"series to its rule's last day, widened by its length", Event(nine, ten, 20240310),
         TwTimeSpan{Key(20240305, 9000000) - hour, Key(20240311) + hour}},
        {"series without end", Event(nine, ten, std::nullopt, true),
         TwTimeSpan{Key(20240305, 9000000) - hour, TwTimeSpan::kOpenEnd}},
        {"series whose end is no date", Event(nine, ten, 20240230), TwTimeSpan{Key(20240305, 9000000) - hour,
                                                                               TwTimeSpan::kOpenEnd}},
        {"no valid start", Event(DateTime(Date(20240230), Time(0)), ten), std::nullopt},
        {"no start at all", Event(DateTime(), ten), std::nullopt},
        {"a time past midnight", Event(nine, DateTime(Date(20240305), Time(24000000))), std::nullopt},
        {"year one, where conversions clamp", Event(DateTime(Date(10101), Time(0)), ten), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TwTimeSpan> got = TwTimeIndex::ExtentOf(c.event);
        ASSERT_EQ(got.has_value(), c.extent.has_value());
        if (got) {
            EXPECT_EQ(got->from, c.extent->from);
            EXPECT_EQ(got->to, c.extent->to);
        }
    }
    TwReminder notAnEvent;
    EXPECT_FALSE(TwTimeIndex::ExtentOf(notAnEvent).has_value());
}

// ---- a stored container's index ----

class StoredTimeIndexTest : public dataview_test::StorageFixture {
protected:
    TwObject* Add(TwStoredContainer& c, const char16_t* uid, DateTime start, DateTime end) {
        TwPropertyValueList values = rights_test::Values(
            {{u"Uid", rights_test::Text(uid)}, {u"StartDate", Stamp(start)}, {u"EndDate", Stamp(end)}});
        c.ResolveValueHandles(values);
        return c.InsertObject(values);
    }
    static TwValueHolder Stamp(DateTime t) {
        TwValueHolder h;
        InsertDateTime(h, t);
        return h;
    }
    static std::vector<std::string> Candidates(TwStoredContainer& c, uint32_t from, uint32_t to) {
        std::vector<std::string> uids;
        // The query has no conditions, so only the span narrows the result. Both bounds are
        // midnights and the later one is included: a span from 5 to 6 March reaches an event
        // starting at 00:00 on the 6th, but not one starting at 01:00.
        auto cursor = c.QueryTimeSpan(TwPropertySetQuery(), TwTimeSpan{Key(from), Key(to)});
        while (cursor->HasNext()) uids.push_back(binding::Narrow(dynamic_cast<TwContainerObject*>(cursor->Next())->Uid));
        return uids;
    }
    static DateTime On(uint32_t date, int32_t time = 0) { return DateTime(Date(date), Time(time)); }
};

TEST_F(StoredTimeIndexTest, FollowsChangesAndIsRebuiltOnLoad) {
    using Uids = std::vector<std::string>;
    {
        // The block limits the life of this container, so that the one opened on root_ after it
        // has to build its index from stored objects.
        auto c = Container(root_, GetTwEventClass());
        Add(*c, u"march-1", On(20240301, 9000000), On(20240301, 10000000));
        TwObject* moved = Add(*c, u"march-5", On(20240305, 9000000), On(20240305, 10000000));
        Add(*c, u"undated", DateTime(), DateTime());
        TwObject* gone = Add(*c, u"march-6", On(20240306), On(20240307));
        Add(*c, u"long", On(20240201), On(20240401));
        // Everything in container order, the undated one always.
        EXPECT_EQ(Candidates(*c, 20240305, 20240306), (Uids{"march-5", "undated", "march-6", "long"}));

        TwPropertyValueList later = rights_test::Values({{u"StartDate", Stamp(On(20240320))},
                                                         {u"EndDate", Stamp(On(20240321))}});
        c->ResolveValueHandles(later);
        ASSERT_TRUE(c->UpdateObject(moved, later));
        EXPECT_EQ(Candidates(*c, 20240305, 20240306), (Uids{"undated", "march-6", "long"}));
        // Two equal bounds make the window one instant, midnight on 20 March. march-5 is listed
        // first although it now has the latest start, since the order follows the container and
        // not time.
        EXPECT_EQ(Candidates(*c, 20240320, 20240320), (Uids{"march-5", "undated", "long"}));

        // A removed object stays a candidate (queries of removed objects see
        // it) until it is purged.
        ASSERT_TRUE(c->RemoveObject(gone, true));
        EXPECT_EQ(Candidates(*c, 20240306, 20240306), (Uids{"undated", "march-6", "long"}));
        c->PurgeRemoved();
        EXPECT_EQ(Candidates(*c, 20240306, 20240306), (Uids{"undated", "long"}));
        Add(*c, u"march-6b", On(20240306), On(20240306, 1000000));
    }
    auto c = Container(root_, GetTwEventClass());
    EXPECT_EQ(Candidates(*c, 20240305, 20240306), (Uids{"undated", "long", "march-6b"}));
    EXPECT_EQ(Candidates(*c, 20240101, 20240102), (Uids{"undated"}));
    // No index over a class of no events: every object.
    auto plain = Container(Open("plain.cal"), dataview_test::RecordClass());
    TwPropertyValueList values = dataview_test::Values(u"r", u"r");
    ASSERT_NE(plain->InsertObject(values), nullptr);
    EXPECT_EQ(plain->QueryTimeSpan(TwPropertySetQuery(), TwTimeSpan{Key(20240101), Key(20240102)})->HasNext(), true);
}

}  // namespace

// ---- the layers: indexed against a walk over every item ----

namespace rights_test {
namespace {

// A level over the client filter that shows the same objects; an indexed
// one passes time spans down, the other answers every query with a walk
// over all. Both count the objects their cursors hand out.
class CountingLevel final : public TwContainer {
public:
    explicit CountingLevel(bool indexed) : indexed_(indexed) {}
    void ResolveValueHandles(TwPropertyValueList& values) override { inner->ResolveValueHandles(values); }
    void ResolveNameHandles(TwPropertyNameList& names) override { inner->ResolveNameHandles(names); }
    void AddListener(TwContainerListener* listener) override { inner->AddListener(listener); }
    void RemoveListener(TwContainerListener* listener) override { inner->RemoveListener(listener); }
    void UpdateObject(const UString& id, TwObject* object, TwPropertyValueList& values, uint16_t flags) override {
        inner->UpdateObject(id, object, values, flags);
    }
    TwObject* InsertObject(TwPropertyValueList& values) override { return inner->InsertObject(values); }
    void RemoveObject(const UString& id, TwObject* object) override { inner->RemoveObject(id, object); }
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override {
        inner->GetValues(object, names, out);
    }
    std::unique_ptr<TwContainerCursor> Query(const TwPropertySetQuery& query) override {
        return Counted(inner->Query(query));
    }
    std::unique_ptr<TwContainerCursor> QueryTimeSpan(const TwPropertySetQuery& query, const TwTimeSpan& span) override {
        // The walk drops the span and goes through Query, which does its own counting, so objects
        // are counted once on either path.
        return indexed_ ? Counted(inner->QueryTimeSpan(query, span)) : Query(query);
    }

    // Not owned, and null until set. Every override ends up calling it, so it must be set before a
    // layer runs over this level.
    TwContainer* inner = nullptr;
    size_t handedOut = 0;

private:
    // Reads the cursor to its end and hands out a new one over the same objects in the same order.
    // The count is therefore what the query yielded, even if the layer stops reading early.
    std::unique_ptr<TwContainerCursor> Counted(std::unique_ptr<TwContainerCursor> cursor) {
        std::vector<TwObject*> objects;
        while (cursor->HasNext()) objects.push_back(cursor->Next());
        handedOut += objects.size();
        return std::make_unique<TwContainerCursor>(std::move(objects));
    }
    bool indexed_;
};

// Compares by position, so the same values in another order differ. Equals runs only after types
// and presence match, and two values that are both absent count as equal.
bool SameValues(const TwPropertyValueList& a, const TwPropertyValueList& b) {
    if (a.Count() != b.Count()) return false;
    for (uint16_t i = 0; i < a.Count(); ++i) {
        const TwPropertyValue& x = *a.At(i);
        const TwPropertyValue& y = *b.At(i);
        if (x.PropertyName != y.PropertyName || x.handle != y.handle || x.Value.GetType() != y.Value.GetType() ||
            x.Value.HasValue() != y.Value.HasValue()) {
            return false;
        }
        if (x.Value.HasValue() && !x.Value.GetType()->Equals(x.Value.GetValue(), y.Value.GetValue())) return false;
    }
    return true;
}

// The first entry where the lists differ; empty when they agree.
std::string Difference(const TwPropertySetUpdateList& a, const TwPropertySetUpdateList& b) {
    // Running to the longer count reports a surplus entry: lists of 3 and 5 that agree on the
    // first three stop at entry 3, before At is called past an end.
    for (uint16_t i = 0; i < std::max(a.Count(), b.Count()); ++i) {
        if (i >= a.Count() || i >= b.Count()) return "the lists differ in length at entry " + std::to_string(i);
        const TwPropertySetUpdate& x = *a.At(i);
        const TwPropertySetUpdate& y = *b.At(i);
        if (x.Uid != y.Uid || x.Type != y.Type || !SameValues(x.Values, y.Values)) {
            return "entry " + std::to_string(i) + ": " + Describe(x) + " against " + Describe(y);
        }
    }
    return {};
}

TwValueHolder Stamp(const DateTime& t) {
    TwValueHolder h;
    InsertDateTime(h, t);
    return h;
}

constexpr std::u16string_view kRecurring = u"Recurring.Client.Rights";
constexpr std::u16string_view kReminders = u"Reminders.Client.Rights";
constexpr std::u16string_view kPrefixes[] = {kRecurring, u"BusyDays.Client.Rights", kReminders,
                                             u"BusyRanges.Client.Rights"};

// alice's calendar of random events in zones of offsets from -11 to +14
// hours (one of them changing in the middle), in no zone the server knows,
// and without a valid date; viewed in UTC and at +5:30.
class IndexedLayersTest : public RecurringFixture {
protected:
    void SetUp() override {
        RecurringFixture::SetUp();
        // An ASSERT failing in the base SetUp leaves only that function, so without this return
        // the code below could run on a stack_ that was never made.
        if (HasFatalFailure()) return;
        // Offsets are in seconds: -39600 is 11 hours behind UTC, 19800 is 5:30 ahead and 50400 is
        // 14 hours ahead. Shifts this large can move an event to another day in the view.
        for (const auto& [uid, offset] : {std::pair{u"minus11", -39600}, {u"plus530", 19800}, {u"plus14", 50400}}) {
            Insert(TimeZones(), Values({{u"Uid", Text(uid)}}));
            MakeZone(*dynamic_cast<TwTimeZone*>(TimeZones().FindByUid(UString(uid))), uid, offset);
        }
        Insert(TimeZones(), Values({{u"Uid", Text(u"shifting")}}));
        auto* shifting = dynamic_cast<TwTimeZone*>(TimeZones().FindByUid(UString(u"shifting")));
        MakeZone(*shifting, u"shifting", 3600);
        TwTimeZoneInfo* later = shifting->TimeZoneInfos.Append();
        later->StartDate = DateTime(Date(20240601), tools::Time(0));
        later->Offset = -18000;
        MakeZone(plus530View_, u"plus530", 19800);
        indexed_.inner = &stack_->client;
        walk_.inner = &stack_->client;
    }

    DateTime RandomTime() {
        const auto day = static_cast<int32_t>(random_() % 700);
        // Hour, quarter and an odd 37 hundredths are added as digits: hour 9, quarter 3 and the
        // extra give 9000000 + 450000 + 37 = 9450037, or 09:45:00.37.
        const auto time = static_cast<int32_t>(random_() % 24 * 1000000 + random_() % 4 * 150000 +
                                               (random_() % 7 == 0 ? 37 : 0));
        return DateTime(Date(20230901) + day, tools::Time(time));
    }

    TwRecurrency RandomRule() {
        TwRecurrency rule = Rule(static_cast<uint16_t>(1 + random_() % 4));
        rule.Frequency = static_cast<uint16_t>(1 + random_() % 3);
        // Only type 2 gets weekdays, and each is kept one time in three, so the list can also come
        // out empty.
        for (uint16_t d = 1; rule.Type == 2 && d <= 7; ++d) {
            if (random_() % 3 == 0) rule.WeekDays.Insert(rule.WeekDays.Count(), &d);
        }
        rule.DayOfMonth = static_cast<uint16_t>(1 + random_() % 31);
        rule.Month = static_cast<uint16_t>(1 + random_() % 12);
        // One rule in four has no end. The others end between October 2023 and late August 2025,
        // possibly before the event starts.
        if (random_() % 4 != 0) rule.EndDate.Set(Date(20231001) + static_cast<int32_t>(random_() % 700));
        return rule;
    }

    TwObject* AddRandomEvent() {
        static const char16_t* const kZones[] = {u"utc",      u"plus2",    u"minus11", u"plus530",
                                                 u"plus14",   u"shifting", u"nowhere"};
        DateTime start = RandomTime();
        if (random_() % 40 == 0) start = DateTime(Date(20240230), tools::Time(9000000));  // no valid date
        // Most short, some over days or weeks, a few ending before they start.
        const auto length = static_cast<int32_t>(random_() % 10 == 0 ? random_() % (20 * 86400) : random_() % 10800);
        const DateTime end = AddDurationToDateTime(start, random_() % 30 == 0 ? -length : length);
        const bool repeated = random_() % 4 == 0;
        TwObject* event = AddEvent(u"event", start, end, repeated ? Rules({RandomRule()}) : Rules({}),
                                   kZones[random_() % std::size(kZones)]);
        if (event == nullptr) return nullptr;
        TwReminderList reminders;
        if (random_() % 3 == 0) reminders.Append()->Offset = -static_cast<int32_t>(random_() % 4 * 900);
        TwValueHolder alarms;
        InsertReminderList(alarms, reminders);
        stack_->Update(stack_->client, event,
                       Values({{u"Reminders", alarms}, {u"BusyType", Number(static_cast<uint16_t>(1 + random_() % 4))}}));
        return event;
    }

    // A random query of the layer behind prefix.
    TwPropertySetQuery RandomQuery(std::u16string_view prefix) {
        const DateTime from = RandomTime();
        const DateTime to = AddDurationToDateTime(from, static_cast<int32_t>(random_() % (40 * 86400)));
        auto bound = [&](const DateTime& t) {
            // Two bounds in three carry a time, the rest only a day: 5 March 17:30 becomes 5
            // March, and the span a layer derives from it must not lose an item.
            if (random_() % 3 != 0) return Stamp(t);
            TwValueHolder day;  // a Date term
            InsertDate(day, t.GetDate());
            return day;
        };
        if (prefix == kReminders) return Query({{u"AlarmDate", kAfter, Stamp(from)}, {u"AlarmDate", kBefore, Stamp(to)}});
        if (prefix == kRecurring) {
            // Cases 0 to 3 bound one side only or take in removed items; the values 4 and 5 leave
            // the switch for the two-sided query at the end.
            switch (random_() % 6) {
                case 0: return Query({{u"StartDate", kAtOrAfter, bound(from)}}, 2 | 16);  // the next from a point
                case 1: return Query({{u"EndDate", kAtOrBefore, bound(to)}}, 2 | 8);      // the last before one
                case 2:  // removed items take part
                    return Query({{u"EndDate", kAfter, bound(from)}, {u"StartDate", kBefore, bound(to)}}, 2 | 4);
                case 3: return Query({{u"EndDate", kAtOrBefore, bound(to)}});  // no start
                default: break;
            }
        }
        return Query({{u"EndDate", random_() % 2 ? kAfter : kAtOrAfter, bound(from)},
                      {u"StartDate", random_() % 2 ? kBefore : kAtOrBefore, bound(to)}});
    }

    // Runs query through prefix over both levels: the lists must agree.
    void Compare(std::u16string_view prefix, const TwPropertySetQuery& query) {
        const UString path{std::u16string(prefix)};
        SCOPED_TRACE(Narrow(path));
        TwPropertySetUpdateList lists[2];
        for (CountingLevel* level : {&walk_, &indexed_}) {
            TwContainerLevels levels = levels_;
            levels.clientFilter = level;
            auto layer = CreateQueryLayer(levels, path,
                                          Names({u"Title", u"StartDate", u"EndDate", u"Uid", u"BusyType", u"AlarmDate",
                                                 u"Titles", u"Uids"}),
                                          query);
            ASSERT_NE(layer, nullptr);
            layer->Run(lists[level == &indexed_]);
        }
        ASSERT_EQ(Difference(lists[0], lists[1]), "");
        // Reached only when both runs succeeded and agreed, so the total checked at the end of the
        // test shows that no comparison was cut short.
        ++compared_;
        for (uint16_t i = 0; prefix == kRecurring && i < lists[0].Count(); ++i) {
            UString uid;
            if (ParseOccurrenceId(lists[0].At(i)->Uid, uid)) occurrenceIds_.push_back(lists[0].At(i)->Uid);
        }
    }

    void SetView(TwTimeZone* view) {
        // The handler and levels_ must name the same zone, as Compare copies levels_ for each
        // layer it creates.
        stack_->clientHandler->SetViewTimeZone(view);
        levels_.viewTimeZone = view;
    }

    std::mt19937 random_{3161};
    TwTimeZone plus530View_;
    CountingLevel indexed_{true};
    CountingLevel walk_{false};
    std::vector<UString> occurrenceIds_;
    int compared_ = 0;
};

TEST_F(IndexedLayersTest, LayersReadOnlyCandidatesAndAnswerAsAWalkOverEveryItem) {
    std::vector<TwObject*> events;
    int occurrenceQueries = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < 120; ++i) {
            if (TwObject* e = AddRandomEvent()) events.push_back(e);
        }
        // Moves, new rules and removals between the rounds keep the index busy.
        for (int i = 0; i < 30; ++i) {
            // Removed events stay in the list and can be drawn again. Their pointers hold because
            // this test does not purge, and a second removal may fail, so its result is discarded.
            TwObject* e = events[random_() % events.size()];
            const DateTime start = RandomTime();
            const DateTime end = AddDurationToDateTime(start, static_cast<int32_t>(random_() % 7200));
            // The changes go straight to the stored container, below the client filter, so the
            // index must follow writes that pass the filter by.
            switch (random_() % 4) {
                case 0: Change(*stack_->stored, e, Values({{u"StartDate", Stamp(start)}, {u"EndDate", Stamp(end)}})); break;
                case 1: Change(*stack_->stored, e, Values({{u"Recurrencies", Rules({RandomRule()})}})); break;
                case 2: Change(*stack_->stored, e, Values({{u"Recurrencies", Rules({})}})); break;
                default: (void)stack_->stored->RemoveObject(e, true); break;
            }
        }
        for (TwTimeZone* view : {&view_, &plus530View_}) {
            SetView(view);
            for (int q = 0; q < 25; ++q) {
                for (std::u16string_view prefix : kPrefixes) Compare(prefix, RandomQuery(prefix));
            }
            // An occurrence id names one day of its series.
            for (int q = 0; q < 5 && !occurrenceIds_.empty(); ++q, ++occurrenceQueries) {
                TwValueHolder id;
                InsertUString(id, occurrenceIds_[random_() % occurrenceIds_.size()]);
                Compare(kRecurring, Query({{u"Uid", 2, id}}));
            }
            // A failed ASSERT in Compare ends only that call, so the test itself has to stop here.
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(occurrenceQueries, 0);
    // Four rounds, two views, 25 queries and four layers make 800, plus the queries by id, of
    // which there are at most 40.
    EXPECT_EQ(compared_, 4 * 2 * 25 * 4 + occurrenceQueries);
    // The walk read every item each time; through the index far fewer.
    EXPECT_LT(indexed_.handedOut * 2, walk_.handedOut);
}

}  // namespace
}  // namespace rights_test
