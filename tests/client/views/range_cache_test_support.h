// The item cache tests' pieces: a data view whose live queries the test
// feeds by hand (it keeps each query's terms and listener), a cache that
// counts the notices its range views give it (so a test runs the GUI loop
// until they are applied), and a listener that plays a view: it records
// each notice, keeps the set of uids it knows, and gives each announced
// record a piece as a view would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/views/common/TwEventRangeCache.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "tests/core/remote/null_data_view.h"

namespace range_test {

using binding::Reference;
using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

// Lets a test play the server to an event range cache and check what reaches the cache's listener.
// The cache opens its queries on ScriptedView, which stores them; Feed picks the open query by the
// start date of its range, sends it a Records list and runs the GUI loop until CountingCache has
// been told often enough. ViewListener, given to the cache at construction, logs what it is told
// and tracks the uids. Records and CountingCache must agree on the number of notices per record,
// because Feed waits on that number.
class ScriptedView final : public remote_test::NullDataView {
public:
    struct Query {
        TwPropertySetQuery terms;
        Reference<XQueryListener> listener;
        bool released = false;
    };
    int32_t createQuery(const UString&, const UString&, const TwPropertySetQuery& query, const TwPropertyNameList&,
                        const Reference<XQueryListener>& listener) override {
        queries.push_back(Query{query, listener});
        // The handle is the query's index plus one, so the first is 1. Queries are never erased,
        // which keeps earlier handles valid.
        return static_cast<int32_t>(queries.size());
    }
    void coreReleaseQuery(int32_t handle) override {
        // Only marks the entry, since erasing it would shift the later handles: handle 3 stays
        // queries[2]. Handles out of range are ignored.
        if (handle >= 1 && static_cast<size_t>(handle) <= queries.size()) queries[handle - 1].released = true;
    }
    // The last open query whose "ends after" term starts at start.
    Reference<XQueryListener> ListenerOf(Date start) const {
        // Searches from the newest, so a reopened range finds its latest query. The index runs
        // from size down to 1 because an unsigned one cannot go below zero.
        for (size_t i = queries.size(); i > 0; --i) {
            const Query& q = queries[i - 1];
            if (q.released) continue;
            for (uint16_t t = 0; t < q.terms.Query.Count(); ++t) {
                DateTime at;
                // The value is compared only once it was extracted as a date and time, and only
                // its date counts.
                if (q.terms.Query.At(t)->PropertyName == UString(u"EndDate") &&
                    ExtractDateTime(q.terms.Query.At(t)->Value, at) && at.GetDate() == start) {
                    return q.listener;
                }
            }
        }
        ADD_FAILURE() << "no open query for " << start.GetDate();
        return {};
    }
    std::vector<Query> queries;
};

// Counts what the range views tell the cache.
class CountingCache final : public TwEventRangeCache {
public:
    using TwEventRangeCache::TwEventRangeCache;
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override {
        // Never reset, so a wait has to start from the current value, as Feed does.
        ++told;
        TwEventRangeCache::DataViewChanged(view, item, kind);
    }
    int told = 0;
};

class ViewListener final : public TwDataViewListener {
public:
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override {
        auto* record = dynamic_cast<TwVEvent*>(item);
        // An item that is null or not an event leaves record null; then only the kind is logged,
        // without a uid.
        const std::string uid = record != nullptr ? binding::Narrow(record->Uid) : "";
        log.push_back(record != nullptr ? std::to_string(kind) + ":" + uid : std::to_string(kind));
        views.push_back(view);
        if (kind == TwClientDataView::kInserted && record != nullptr) {
            // A first insert raises the count from 0 to 1; a second one without a removal makes it
            // 2 and counts as a duplicate.
            if (++known[uid] > 1) ++duplicates;
            auto piece = std::make_unique<TwEventPiece>();
            piece->LoadFrom(*record);
            // The record gets a plain pointer while pieces owns the object. Moving the unique_ptr
            // below leaves the piece at the same address.
            record->FirstPiece = piece.get();
            pieces[uid] = std::move(piece);
        } else if (kind == TwClientDataView::kRemoving && record != nullptr) {
            // The entry goes only at exactly zero. Removing an unknown uid leaves it at -1, so
            // Known shows it as "ax-1" for uid a.
            if (--known[uid] == 0) known.erase(uid);
            // Cleared before the erase frees the piece, so the record never points at a destroyed
            // one.
            record->FirstPiece = nullptr;
            pieces.erase(uid);
        } else if (kind == TwClientDataView::kResetting) {
            known.clear();
            pieces.clear();  // the records' FirstPiece go with the items
        }
        // Runs last, so the callback already sees the updated log, uids and pieces.
        if (onTold) onTold(kind);
    }
    // Joins the entries with spaces and empties log and views, so the next call shows only later
    // notices. The known uids and the duplicate count stay.
    std::string Take() {
        std::string all;
        for (const std::string& entry : log) all += (all.empty() ? "" : " ") + entry;
        log.clear();
        views.clear();
        return all;
    }
    std::vector<std::string> Known() const {
        // The map keeps the uids sorted, so the result does not depend on the order of arrival. A
        // count other than 1 is appended, as in "ax2".
        std::vector<std::string> uids;
        for (const auto& [uid, count] : known) uids.push_back(uid + (count == 1 ? "" : "x" + std::to_string(count)));
        return uids;
    }

    std::vector<std::string> log;
    // Runs parallel to log: views[i] is the view that sent log[i].
    std::vector<TwClientDataView*> views;
    std::map<std::string, int> known;
    std::map<std::string, std::unique_ptr<TwEventPiece>> pieces;
    int duplicates = 0;
    std::function<void(uint32_t)> onTold;
};

// Records a range's query sends as the server would.
class Records {
public:
    Records& Insert(const char16_t* uid, DateTime start, DateTime end, const char16_t* title = u"") {
        TwPropertySetUpdate* record = Add(2, uid);
        // The uid travels twice, as the record's own Uid and as a property among its values.
        Text(*record, u"Uid", uid);
        Text(*record, u"Title", title);
        When(*record, u"StartDate", start);
        When(*record, u"EndDate", end);
        ++notices_;
        return *this;
    }
    Records& Update(const char16_t* uid, const char16_t* title) {
        Text(*Add(3, uid), u"Title", title);
        // One record counts as two notices here, so an Insert followed by an Update makes three
        // notices from two records.
        notices_ += 2;  // changing, changed
        return *this;
    }
    Records& Remove(const char16_t* uid) {
        // A removal carries the uid alone, without property values.
        Add(1, uid);
        ++notices_;
        return *this;
    }
    Records& Loaded() {
        Add(4, u"");
        ++notices_;
        return *this;
    }
    Records& Reset() {
        Add(5, u"");
        ++notices_;
        return *this;
    }
    const TwPropertySetUpdateList& List() const { return list_; }
    int Notices() const { return notices_; }

private:
    TwPropertySetUpdate* Add(uint16_t type, const char16_t* uid) {
        TwPropertySetUpdate* record = list_.Append();
        record->Type = type;
        record->Uid = UString(uid);
        return record;
    }
    static void Text(TwPropertySetUpdate& record, const char16_t* name, const char16_t* text) {
        TwValueHolder holder;
        InsertUString(holder, UString(text));
        AppendPropertyValue(record.Values, UString(name), holder);
    }
    static void When(TwPropertySetUpdate& record, const char16_t* name, DateTime at) {
        TwValueHolder holder;
        InsertDateTime(holder, at);
        AppendPropertyValue(record.Values, UString(name), holder);
    }
    TwPropertySetUpdateList list_;
    int notices_ = 0;
};

class RangeCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }
    void SetUp() override {
        server_ = tools::Make<ScriptedView>();
        cache_ = std::make_unique<CountingCache>(Reference<XRemoteScheduleDataView>(server_.get()),
                                                 UString(TwEventRangeCache::kEventsContainer), UString(u"cal"),
                                                 kTwVEventPropertyNames, nullptr, &listener_);
    }
    void TearDown() override {
        // The cache goes before the server reference it was built with. It also holds the address
        // of listener_, which is declared before it and so outlives it.
        cache_.reset();
        server_.Clear();
    }
    // Feeds a range's query and runs the GUI loop until the cache was told
    // of every record.
    void Feed(Date rangeStart, const Records& records) {
        // Taken before the update is sent, so notices that arrive during the call count too. With
        // told at 5, an Insert and an Update set the target to 8.
        const int until = cache_->told + records.Notices();
        server_->ListenerOf(rangeStart)->updateQuery(records.List());
        gui::Application::RunUntil([&] { return cache_->told >= until; });
    }
    // Gives each range as its start and end date numbers, in the cache's index order, without
    // sorting.
    std::vector<std::pair<uint32_t, uint32_t>> Ranges() const {
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        for (uint16_t i = 0; i < cache_->GetRangeCount(); ++i) {
            ranges.emplace_back(cache_->GetRange(i)->StartDate.GetDate(), cache_->GetRange(i)->EndDate.GetDate());
        }
        return ranges;
    }

    Reference<ScriptedView> server_;
    ViewListener listener_;
    std::unique_ptr<CountingCache> cache_;
};

inline DateTime At(uint32_t date, uint32_t hour, uint32_t minute = 0) {
    return DateTime(Date(date), Time(hour, minute));
}

}  // namespace range_test
