// An import of thousands of events through the client's calendar cursor into
// a real twserver: every event is stored once, a stored event of the same
// organiser is replaced, one of another organiser is kept and counted as
// refused, a reimport replaces a batch at a time, and the items go in a few
// calls, not one or two per item (the calls are counted on the way to the
// server, never timed).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/scripting/TwService.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/objmodel/calendar_access.h"
#include "rox/binding/remote_connection.h"
#include "tests/core/remote/null_data_view.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

using binding::Reference;
using binding::UString;

constexpr char16_t kEvents[] = u"Client.Rights.Events";

// The server's view, counting the writes and one-shot queries that pass.
class CountingView final : public remote_test::NullDataView {
public:
    explicit CountingView(Reference<XRemoteScheduleDataView> target) : target_(std::move(target)) {}

    void setTimeZone(const UString& zone) override { target_->setTimeZone(zone); }
    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override {
        target_->reflectType(path, uid, out);
    }
    uint16_t getAccessMode(const UString& path, const UString& uid) override {
        return target_->getAccessMode(path, uid);
    }
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        ++writes;
        {
            std::lock_guard lock(mutex);
            for (uint16_t i = 0; i < changes.Count(); ++i) written.push_back(changes.At(i)->Values);
        }
        target_->updateContainer(path, uid, changes);
    }
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override {
        ++queries;
        target_->query(out, path, uid, query, names);
    }
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const Reference<XQueryListener>& listener) override {
        ++queries;
        return target_->createQuery(path, uid, query, names, listener);
    }
    void coreReleaseQuery(int32_t handle) override { target_->coreReleaseQuery(handle); }

    std::atomic<int> writes{0};
    std::atomic<int> queries{0};
    std::mutex mutex;
    std::vector<TwPropertyValueList> written;  // each row's values, guarded by mutex

private:
    Reference<XRemoteScheduleDataView> target_;
};

std::string Event(const std::string& uid, const std::string& title, const std::string& organiser) {
    std::string text = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + title +
                       "\r\nDTSTART:20270301T103000Z\r\nDTEND:20270301T113000Z\r\n";
    if (!organiser.empty()) text += "ATTENDEE;ROLE=ORGANIZER:" + organiser + "\r\n";
    return text + "END:VEVENT\r\n";
}

std::string Calendar(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + events + "END:VCALENDAR\r\n";
}

class BatchImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(scratch_.Path() / "config", scratch_.Path() / "data"));
        ASSERT_NO_FATAL_FAILURE(twserver_test::AddUsers(scratch_.Path() / "data",
                                                        {{u"a", u"alice", u"pa", {}}, {u"b", u"bob", u"pb", {}}}));
        server_ = std::make_unique<test_support::ServerProcess>(scratch_.Path() / "config", scratch_.Path() / "data");
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        client_ = twserver_test::Connect(server_->Url());
        ASSERT_TRUE(client_.view);
        client_.view->login(u"alice", u"pa");
        UseView(client_.view);
    }

    // The import's cursors go through view, counted.
    void UseView(const Reference<XRemoteScheduleDataView>& view) {
        counting_ = tools::Make<CountingView>(view);
        service_ = tools::Make<TwService>(Reference<XRemoteScheduleDataView>(counting_.get()));
        service_->setTimeZone(u"UTC");
    }

    void TearDown() override {
        service_.Clear();
        counting_.Clear();
        other_.Drop();
        client_.Drop();
        if (server_) EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    }

    // A cursor over alice's events as the client's exchange opens it.
    Reference<objmodel::XCursor> Open(int32_t mode) {
        const Reference<binding::XPropertyAccessor> descriptor = service_->createCursorDescriptor();
        binding::Any any;
        any.SetString(UString(kEvents));
        descriptor->SetPropertyValue(u"ContainerType", any);
        any.SetString(UString(u"a"));
        descriptor->SetPropertyValue(u"ContainerUid", any);
        binding::Sequence names;
        TwVCalendar::GetPropertyNames(names, true);
        any.SetSequence(names);
        descriptor->SetPropertyValue(u"PropertyNames", any);
        return service_->openCalendar(descriptor, mode);
    }

    // Imports text into alice's events as the client's import does.
    void Import(const std::string& text, TwVCalendar& exchange) {
        ASSERT_TRUE(exchange.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        const Reference<objmodel::XCursor> cursor = Open(objmodel::open_mode::kLoadNothing);
        ASSERT_TRUE(cursor);
        exchange.ImportEvents(cursor);
    }

    // The calendar URL of the stored event uid's owner; empty without one.
    UString OwnerUrl(const UString& uid) {
        const Reference<objmodel::XCursor> cursor = Open(objmodel::open_mode::kLoadOnce);
        for (bool on = cursor && cursor->moveFirst(); on; on = cursor->moveNext()) {
            const Reference<binding::XPropertyAccessor> row = cursor->getCurrentRow();
            UString found;
            if (!row->GetPropertyValue(u"Uid").GetString(found) || found != uid) continue;
            binding::Reference<binding::XInterface> owner;
            if (!row->GetPropertyValue(u"Owner").GetInterface(owner)) return {};
            const auto set =
                binding::QueryInterfaceAs<binding::XPropertyAccessor>(owner.get(), binding::keys::kXPropertyAccessor);
            UString url;
            if (set) (void)set->GetPropertyValue(u"ResourceUid").GetString(url);
            return url;
        }
        return {};
    }

    // Alice's stored events: each uid's titles, as often as stored.
    std::map<std::u16string, std::vector<std::u16string>> Stored() {
        TwPropertySetUpdateList found;
        TwPropertySetQuery all;
        client_.view->query(found, UString(kEvents), u"a", all, twserver_test::Names({u"Uid", u"Title"}));
        std::map<std::u16string, std::vector<std::u16string>> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            UString uid;
            UString title;
            const TwPropertyValueList& values = found.At(i)->Values;
            if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"Uid"))) (void)ExtractUString(*v, uid);
            if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"Title"))) {
                (void)ExtractUString(*v, title);
            }
            out[std::u16string(uid.View())].push_back(std::u16string(title.View()));
        }
        return out;
    }

    test_support::TempFolder scratch_;
    std::unique_ptr<test_support::ServerProcess> server_;
    twserver_test::Client client_;
    twserver_test::Client other_;
    Reference<CountingView> counting_;
    Reference<TwService> service_;
};

TEST_F(BatchImportTest, ThousandsOfEventsAreStoredOnceInFewCalls) {
    // First the two stored events the large import meets again: alice's
    // own, and one carol organises.
    {
        TwVCalendar first;
        ASSERT_NO_FATAL_FAILURE(
            Import(Calendar(Event("same", "Old", "") + Event("foreign", "Carol's", "mailto:carol@example.com")), first));
        EXPECT_EQ(first.GetStoredCount(), 2u);
        ASSERT_EQ(Stored().size(), 2u);
    }
    // As the client knows its user's calendar.
    const UString aliceUrl = OwnerUrl(u"same");
    ASSERT_FALSE(aliceUrl.IsEmpty());

    constexpr int kNew = 2998;
    std::string events;
    for (int i = 0; i < kNew; ++i) {
        events += Event("n" + std::to_string(i), "Event " + std::to_string(i), "");
        // The stored ones come in the middle of a batch.
        if (i == 700) events += Event("same", "New", "");
        if (i == 1200) events += Event("foreign", "Taken over", "");
    }
    counting_->writes = 0;
    counting_->queries = 0;
    TwVCalendar exchange;
    exchange.UserCalendarUrl = aliceUrl;
    ASSERT_NO_FATAL_FAILURE(Import(Calendar(events), exchange));
    EXPECT_EQ(exchange.GetStoredCount(), static_cast<uint32_t>(kNew + 1));
    EXPECT_EQ(exchange.GetReplacedCount(), 1u);  // "same"
    EXPECT_EQ(exchange.GetRefusedCount(), 1u);
    EXPECT_TRUE(exchange.GetLeftOut().empty()) << exchange.GetLeftOut().front();
    // One write and one lookup a batch, and the replacement's write.
    EXPECT_LE(counting_->writes.load(), 10);
    EXPECT_LE(counting_->queries.load(), 10);

    const auto stored = Stored();
    EXPECT_EQ(stored.size(), static_cast<size_t>(kNew + 2));
    for (int i = 0; i < kNew; ++i) {
        const std::string uid = "n" + std::to_string(i);
        const auto at = stored.find(std::u16string(uid.begin(), uid.end()));
        ASSERT_NE(at, stored.end()) << uid;
        ASSERT_EQ(at->second.size(), 1u) << uid;
        const std::string title = "Event " + std::to_string(i);
        EXPECT_EQ(at->second.front(), std::u16string(title.begin(), title.end()));
    }
    EXPECT_EQ(stored.at(u"same"), std::vector<std::u16string>{u"New"});
    EXPECT_EQ(stored.at(u"foreign"), std::vector<std::u16string>{u"Carol's"});
}

// Importing one's own events again replaces each of them once, and the
// replacements go a batch at a time, not one call each.
TEST_F(BatchImportTest, AReimportReplacesInBatches) {
    constexpr int kEvents = 1200;
    const auto events = [](const std::string& title) {
        std::string text;
        for (int i = 0; i < kEvents; ++i) text += Event("r" + std::to_string(i), title + std::to_string(i), "");
        return text;
    };
    {
        TwVCalendar first;
        ASSERT_NO_FATAL_FAILURE(Import(Calendar(events("First ")), first));
        ASSERT_EQ(first.GetStoredCount(), static_cast<uint32_t>(kEvents));
    }
    const UString aliceUrl = OwnerUrl(u"r0");
    ASSERT_FALSE(aliceUrl.IsEmpty());
    counting_->writes = 0;
    counting_->queries = 0;
    TwVCalendar again;
    again.UserCalendarUrl = aliceUrl;
    ASSERT_NO_FATAL_FAILURE(Import(Calendar(events("Second ") + Event("fresh", "New", "")), again));
    EXPECT_EQ(again.GetStoredCount(), static_cast<uint32_t>(kEvents + 1));
    EXPECT_EQ(again.GetReplacedCount(), static_cast<uint32_t>(kEvents));
    EXPECT_EQ(again.GetRefusedCount(), 0u);
    EXPECT_TRUE(again.GetLeftOut().empty()) << again.GetLeftOut().front();
    // Three batches: a lookup each, and a write each of new rows and of
    // replacements.
    EXPECT_LE(counting_->writes.load(), 6);
    EXPECT_LE(counting_->queries.load(), 6);

    const auto stored = Stored();
    EXPECT_EQ(stored.size(), static_cast<size_t>(kEvents + 1));
    for (int i = 0; i < kEvents; ++i) {
        const std::string uid = "r" + std::to_string(i);
        const auto at = stored.find(std::u16string(uid.begin(), uid.end()));
        ASSERT_NE(at, stored.end()) << uid;
        const std::string title = "Second " + std::to_string(i);
        EXPECT_EQ(at->second, std::vector<std::u16string>{std::u16string(title.begin(), title.end())}) << uid;
    }
    EXPECT_EQ(stored.at(u"fresh"), std::vector<std::u16string>{u"New"});
}

// A new row of an import carries only what differs from the server's
// defaults; the server gives it the rest, also where it takes the place of
// a removed event of the same uid.
TEST_F(BatchImportTest, ANewRowLeavesTheDefaultsToTheServerAndARemovedEventComesNotBack) {
    TwValueHolder priority;
    InsertUInt16(priority, 5);
    client_.view->updateContainer(UString(kEvents), u"a",
                                  twserver_test::Change(TwPropertySetUpdate::kInsert, u"gone",
                                                        {{u"Title", twserver_test::Text(u"Old")},
                                                         {u"Location", twserver_test::Text(u"Old room")},
                                                         {u"Priority", priority}}));
    client_.view->updateContainer(UString(kEvents), u"a",
                                  twserver_test::Change(TwPropertySetUpdate::kRemove, u"gone", {}));
    ASSERT_TRUE(Stored().empty());

    const std::string placed = "BEGIN:VEVENT\r\nUID:placed\r\nSUMMARY:Placed\r\nLOCATION:Room 4\r\n"
                               "DTSTART:20270301T103000Z\r\nDTEND:20270301T113000Z\r\nEND:VEVENT\r\n";
    TwVCalendar exchange;
    ASSERT_NO_FATAL_FAILURE(Import(Calendar(Event("gone", "Back", "") + Event("fresh", "Fresh", "") + placed), exchange));
    EXPECT_EQ(exchange.GetStoredCount(), 3u);
    EXPECT_TRUE(exchange.GetLeftOut().empty()) << exchange.GetLeftOut().front();

    // What went on the wire: the values given, not the defaults.
    std::map<std::u16string, std::set<std::u16string>> names;
    {
        std::lock_guard lock(counting_->mutex);
        for (const TwPropertyValueList& values : counting_->written) {
            UString uid;
            if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"Uid"))) (void)ExtractUString(*v, uid);
            for (uint16_t i = 0; i < values.Count(); ++i) {
                names[std::u16string(uid.View())].insert(std::u16string(values.At(i)->PropertyName.View()));
            }
        }
    }
    ASSERT_EQ(names.size(), 3u);
    for (const char16_t* uid : {u"gone", u"fresh", u"placed"}) {
        const std::set<std::u16string>& sent = names[uid];
        for (const char16_t* given : {u"Uid", u"Title", u"StartDate", u"EndDate"}) {
            EXPECT_EQ(sent.count(given), 1u) << binding::Narrow(UString(uid)) << " " << binding::Narrow(UString(given));
        }
        for (const char16_t* standard : {u"Description", u"Priority", u"Categories", u"Participants"}) {
            EXPECT_EQ(sent.count(standard), 0u) << binding::Narrow(UString(uid)) << " " << binding::Narrow(UString(standard));
        }
    }
    EXPECT_EQ(names[u"placed"].count(u"Location"), 1u);
    EXPECT_EQ(names[u"fresh"].count(u"Location"), 0u);

    // What the server holds: the event in the removed one's place has the
    // fresh one's defaults, none of the removed one's values.
    TwPropertySetUpdateList found;
    client_.view->query(found, UString(kEvents), u"a", TwPropertySetQuery(),
                        twserver_test::Names({u"Uid", u"Title", u"Location", u"Priority"}));
    std::map<std::u16string, std::pair<std::u16string, TwValueHolder>> held;
    for (uint16_t i = 0; i < found.Count(); ++i) {
        const TwPropertyValueList& values = found.At(i)->Values;
        UString uid;
        UString location;
        if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"Uid"))) (void)ExtractUString(*v, uid);
        if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"Location"))) (void)ExtractUString(*v, location);
        TwValueHolder level;
        if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"Priority"))) level = *v;
        held[std::u16string(uid.View())] = {std::u16string(location.View()), level};
    }
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[u"gone"].first, u"");
    EXPECT_EQ(held[u"placed"].first, u"Room 4");
    uint16_t back = 0;
    uint16_t fresh = 0;
    ASSERT_TRUE(ExtractUInt16(held[u"gone"].second, back));
    ASSERT_TRUE(ExtractUInt16(held[u"fresh"].second, fresh));
    EXPECT_EQ(back, fresh);
    EXPECT_NE(back, 5);
    EXPECT_EQ(Stored().at(u"gone"), std::vector<std::u16string>{u"Back"});
}

// A refused batch write keeps its rows for one more try, each row alone;
// the server's answers count, and the rows are then gone.
TEST_F(BatchImportTest, TheRowsOfARefusedBatchGoAgainSingly) {
    other_ = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(other_.view);
    other_.view->login(u"bob", u"pb");
    UseView(other_.view);
    const Reference<objmodel::XCursor> cursor = Open(objmodel::open_mode::kLoadNothing);
    ASSERT_TRUE(cursor);
    const auto rows = objmodel::Query<objmodel::XRowBatch>(cursor.get(), objmodel::RowBatchKey());
    ASSERT_TRUE(rows);
    rows->beginRowBatch();
    for (const char16_t* uid : {u"x1", u"x2", u"x3"}) {
        cursor->insertNewRow();
        binding::Any any;
        any.SetString(UString(uid));
        cursor->getCurrentRow()->SetPropertyValue(u"Uid", any);
        ASSERT_TRUE(cursor->updateRow());
    }
    counting_->writes = 0;
    EXPECT_THROW((void)rows->sendRowBatch(), binding::AccessDeniedException);
    EXPECT_EQ(counting_->writes.load(), 1);
    EXPECT_EQ(rows->sendRefusedRowsSingly(), 0);
    EXPECT_EQ(counting_->writes.load(), 4);
    EXPECT_EQ(rows->sendRefusedRowsSingly(), 0);
    EXPECT_EQ(counting_->writes.load(), 4);
    EXPECT_TRUE(Stored().empty());
}

// Bob may not write alice's calendar: each batch's write is refused, counted
// item by item with the server's reason, and the batches after it still go;
// the refusal reaches the importer at the end.
TEST_F(BatchImportTest, ARefusedBatchIsCountedAndTheOthersStillGo) {
    other_ = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(other_.view);
    other_.view->login(u"bob", u"pb");
    UseView(other_.view);
    constexpr int kEvents = 1200;
    std::string events;
    for (int i = 0; i < kEvents; ++i) events += Event("b" + std::to_string(i), "Bob's " + std::to_string(i), "");
    TwVCalendar exchange;
    std::string reason;
    try {
        Import(Calendar(events), exchange);
        ADD_FAILURE() << "the refusal did not reach the importer";
    } catch (const binding::AccessDeniedException& e) {
        reason = binding::Narrow(e.Message());
    }
    EXPECT_EQ(exchange.GetStoredCount(), 0u);
    EXPECT_EQ(exchange.GetRefusedCount(), static_cast<uint32_t>(kEvents));
    // One note a batch, each with the reason.
    const std::vector<std::string>& notes = exchange.GetLeftOut();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].rfind("items 1 to 500: 500 of 500 new items not stored: ", 0), 0u) << notes[0];
    EXPECT_EQ(notes[2].rfind("items 1001 to 1200: 200 of 200 new items not stored: ", 0), 0u) << notes[2];
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(notes[0].find(reason), std::string::npos) << notes[0];
    EXPECT_EQ(counting_->writes.load(), 3);
    EXPECT_TRUE(Stored().empty());
}

}  // namespace
