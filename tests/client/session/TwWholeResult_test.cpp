// A result read whole through a live query whose lists a scripted server
// sends from a thread of its own: every list up to the completion entry,
// more items than one list holds, a reset and changes on the way, a server
// that falls silent or opens no query, and the order a sorting asks for.
#include "client/session/TwWholeResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/ref.h"
#include "tests/core/remote/null_data_view.h"

namespace {

using binding::Reference;
using binding::UString;

// Feeds TwWholeResult from a scripted data view and checks the items, their order and the release
// of the query. A test describes the server's lists as entries; ListOf() turns them into update
// lists, and ScriptedView delivers them on its own thread once the query is created. Load() blocks
// while the result is read, then returns it or throws. Released() joins the delivering thread
// before it reports which handles were given back.
constexpr uint16_t kInsert = TwPropertySetUpdate::kInsert;
constexpr uint16_t kUpdate = TwPropertySetUpdate::kUpdate;
constexpr uint16_t kRemove = TwPropertySetUpdate::kRemove;
constexpr uint16_t kComplete = TwPropertySetUpdate::kEndOfResult;
constexpr uint16_t kReset = TwPropertySetUpdate::kReset;
constexpr int32_t kHandle = 7;

struct Entry {
    uint16_t type;
    std::string uid;
    std::string title;
};
using Lists = std::vector<std::vector<Entry>>;

TwPropertySetUpdateList ListOf(const std::vector<Entry>& entries) {
    TwPropertySetUpdateList list;
    for (const Entry& e : entries) {
        TwPropertySetUpdate* record = list.Append();
        record->Type = e.type;
        record->Uid = binding::Wide(e.uid);
        // Only inserts and updates carry property values; the other types are told by their type
        // and, for a removal, the uid.
        if (e.type == kInsert || e.type == kUpdate) {
            TwValueHolder uid;
            InsertUString(uid, record->Uid);
            AppendPropertyValue(record->Values, UString(u"Uid"), uid);
            // An empty title leaves the property out altogether instead of sending an empty value.
            if (!e.title.empty()) {
                TwValueHolder title;
                InsertUString(title, binding::Wide(e.title));
                AppendPropertyValue(record->Values, UString(u"Title"), title);
            }
        }
    }
    return list;
}

// Sends its lists to a live query's listener from a thread of its own, as
// a server's delivery does, and notes the releases.
class ScriptedView final : public remote_test::NullDataView {
public:
    explicit ScriptedView(Lists lists, int32_t handle = kHandle) : lists_(std::move(lists)), handle_(handle) {}
    ~ScriptedView() override {
        // Destroying a thread that is still joinable would end the program. When no query was
        // opened there is no thread to join.
        if (sender_.joinable()) sender_.join();
    }

    int32_t createQuery(const UString&, const UString&, const TwPropertySetQuery&, const TwPropertyNameList&,
                        const Reference<XQueryListener>& listener) override {
        // With a handle of -1 no thread starts, so the listener hears nothing.
        if (handle_ == -1) return -1;
        // The thread has its own copy of the lists and its own reference to the listener. Its
        // first list may arrive before createQuery has returned the handle. A view serves one
        // query, as assigning over a running thread would end the program.
        sender_ = std::thread([lists = lists_, listener] {
            for (const std::vector<Entry>& entries : lists) listener->updateQuery(ListOf(entries));
        });
        return handle_;
    }
    void coreReleaseQuery(int32_t handle) override {
        std::lock_guard lock(mutex_);
        released_.push_back(handle);
    }
    std::vector<int32_t> Released() {
        // The join comes before the lock, because a delivery still running could call
        // coreReleaseQuery(), which needs the same mutex.
        if (sender_.joinable()) sender_.join();
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    const Lists lists_;
    const int32_t handle_;
    std::thread sender_;
    std::mutex mutex_;
    std::vector<int32_t> released_;  // guarded by mutex_
};

TwPropertyNameList Names() {
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Uid");
    names.Append()->PropertyName = UString(u"Title");
    return names;
}

// The constructor does the whole reading on the calling thread, so a failure leaves here as an
// exception and no result exists.
std::unique_ptr<TwWholeResult> Load(ScriptedView& view) {
    return std::make_unique<TwWholeResult>(Reference<XRemoteScheduleDataView>(&view), UString(u"Client.Rights.Events"),
                                           UString(u"u1"), TwPropertySetQuery(), Names(), TwEvent::Class());
}

// "uid:title" of every item, in order.
std::vector<std::string> Items(const TwWholeResult& result) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < result.GetCount(); ++i) {
        const auto* event = dynamic_cast<const TwEvent*>(result.GetItem(i));
        // A "?" marks an item that is missing or is not a TwEvent.
        out.push_back(binding::Narrow(result.GetKey(i)) + ":" + (event ? binding::Narrow(event->Title) : "?"));
    }
    return out;
}

TEST(TwWholeResultTest, EveryListUpToTheCompletionEntryIsRead) {
    struct Case {
        const char* name;
        Lists lists;
        std::vector<std::string> items;
    };
    // In "changes on the way" a, b and c arrive, a is renamed, b is removed and the removal of the
    // unknown x does nothing, which leaves a:New and c:C. Entries behind the completion entry are
    // ignored, both in the same list and in a later one.
    const std::vector<Case> cases = {
        {"several lists", {{{kInsert, "a", "A"}, {kInsert, "b", "B"}}, {{kInsert, "c", "C"}, {kComplete, "", ""}}},
         {"a:A", "b:B", "c:C"}},
        {"a reset voids what came before it",
         {{{kInsert, "a", "A"}, {kInsert, "b", "B"}}, {{kReset, "", ""}, {kInsert, "c", "C"}, {kComplete, "", ""}}},
         {"c:C"}},
        {"changes on the way",
         {{{kInsert, "a", "A"}, {kInsert, "b", "B"}, {kInsert, "c", "C"}},
          {{kUpdate, "a", "New"}, {kRemove, "b", ""}, {kRemove, "x", ""}, {kComplete, "", ""}}},
         {"a:New", "c:C"}},
        {"nothing after the completion entry",
         {{{kInsert, "a", "A"}, {kComplete, "", ""}, {kInsert, "b", "B"}}, {{kInsert, "c", "C"}}},
         {"a:A"}},
        {"an empty result", {{}, {{kComplete, "", ""}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference<ScriptedView> view = tools::Make<ScriptedView>(c.lists);
        const std::unique_ptr<TwWholeResult> result = Load(*view);
        EXPECT_EQ(Items(*result), c.items);
        // The query is released exactly once, with the handle that createQuery returned.
        EXPECT_EQ(view->Released(), std::vector<int32_t>{kHandle});
        if (!c.items.empty()) {
            // The uids are one letter long, so the first character of the last expected item is
            // its key.
            EXPECT_EQ(result->Find(binding::Wide(c.items.back().substr(0, 1))),
                      static_cast<int32_t>(c.items.size() - 1));
        }
        // Only the first case keeps b, at index 1, and it is also the only one with three items.
        // In the others b was reset, removed, came too late or was never sent.
        EXPECT_EQ(result->Find(UString(u"b")), c.items.size() == 3 ? 1 : -1);
    }
}

TEST(TwWholeResultTest, MoreItemsThanOneListHoldsAreAllKept) {
    // The count lies above 65535, the greatest 16-bit index. Lists of 4096 make 17 full ones with
    // 69632 items and an eighteenth with the last 368.
    constexpr size_t kCount = 70000;
    constexpr size_t kPerList = 4096;
    Lists lists;
    for (size_t first = 0; first < kCount; first += kPerList) {
        std::vector<Entry> list;
        for (size_t i = first; i < std::min(kCount, first + kPerList); ++i) list.push_back({kInsert, std::to_string(i), ""});
        lists.push_back(std::move(list));
    }
    // The completion entry comes in a list of its own, after all items.
    lists.push_back({{kComplete, "", ""}});
    const Reference<ScriptedView> view = tools::Make<ScriptedView>(lists);
    const std::unique_ptr<TwWholeResult> result = Load(*view);
    ASSERT_EQ(result->GetCount(), kCount);
    EXPECT_EQ(binding::Narrow(result->GetKey(kCount - 1)), std::to_string(kCount - 1));
    EXPECT_EQ(result->Find(UString(u"69999")), static_cast<int32_t>(kCount - 1));
    EXPECT_EQ(result->Find(UString(u"65535")), 65535);
    // An index one past the end gives null.
    EXPECT_EQ(result->GetItem(kCount), nullptr);
}

TEST(TwWholeResultTest, ASilentServerEndsTheLoadWithHowManyCame) {
    // The limit is shared by all results, so the old value is put back after the load has failed.
    const std::chrono::milliseconds saved = TwWholeResult::GetSilenceLimit();
    TwWholeResult::SetSilenceLimit(std::chrono::milliseconds(300));
    // Two items and no completion entry: the load can only end through the silence limit.
    const Reference<ScriptedView> view = tools::Make<ScriptedView>(Lists{{{kInsert, "a", "A"}, {kInsert, "b", "B"}}});
    // This text stays if nothing is thrown and then shows up in the failure message below.
    std::string reason = "(no exception)";
    try {
        (void)Load(*view);
    } catch (const binding::RbSystemException& e) {
        reason = binding::Narrow(e.Message());
    }
    TwWholeResult::SetSilenceLimit(saved);
    EXPECT_NE(reason.find("after 2 items"), std::string::npos) << reason;
    // The query is released even though the constructor threw.
    EXPECT_EQ(view->Released(), std::vector<int32_t>{kHandle});
}

TEST(TwWholeResultTest, AQueryTheServerDoesNotOpenIsAFailure) {
    const Reference<ScriptedView> view = tools::Make<ScriptedView>(Lists{}, -1);
    EXPECT_THROW((void)Load(*view), binding::RbSystemException);
    // No query was opened, so there is no handle to give back.
    EXPECT_TRUE(view->Released().empty());
}

TEST(TwWholeResultTest, SortingKeepsTiesInTheirOrder) {
    const Reference<ScriptedView> view = tools::Make<ScriptedView>(
        Lists{{{kInsert, "1", "Mid"}, {kInsert, "2", "Alpha"}, {kInsert, "3", "Mid"}, {kInsert, "4", ""}},
              {{kInsert, "5", "Zeta"}, {kComplete, "", ""}}});
    const std::unique_ptr<TwWholeResult> result = Load(*view);
    TwSortInfxList byTitle;
    TwSortInfx* key = byTitle.Append();
    key->PropertyName = UString(u"Title");
    key->Ascending = 1;
    result->Sort(byTitle);
    // The item without a title sorts first, and 1 stays before 3 because both are "Mid".
    EXPECT_EQ(Items(*result), (std::vector<std::string>{"4:", "2:Alpha", "1:Mid", "3:Mid", "5:Zeta"}));
    // Looking up a key gives the position after sorting.
    EXPECT_EQ(result->Find(UString(u"5")), 4);
    // key points into byTitle, so this changes the list that is passed again.
    key->Ascending = 0;
    result->Sort(byTitle);
    // Descending order is not the ascending one reversed: 1 still comes before 3.
    EXPECT_EQ(Items(*result), (std::vector<std::string>{"5:Zeta", "1:Mid", "3:Mid", "2:Alpha", "4:"}));
}

}  // namespace
