// A query listener for tests: it keeps every change a live query sends and
// waits, with a bound, for the one a test expects; and the insert of a
// titled item that tests send.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwPropertySetUpdate.h"
#include "tests/core/remote/query_listener_base.h"

namespace test_support {

class QueryRecorder final : public remote_test::QueryListenerBase {
public:
    // A change by its type and uid; an empty uid in a wish matches any.
    struct Entry {
        Entry(uint16_t type, std::string uid = {}) : type(type), uid(std::move(uid)) {}
        uint16_t type;
        std::string uid;
        bool operator==(const Entry&) const = default;
    };

    void updateQuery(const TwPropertySetUpdateList& changes) override {
        std::lock_guard<std::mutex> hold(lock_);
        for (uint16_t i = 0; i < changes.Count(); ++i) received_.push_back(*changes.At(i));
        changed_.notify_all();
    }

    // True once wanted came (after the first change matching after, when
    // one is given); false when limit passed first.
    bool WaitFor(const Entry& wanted, const std::optional<Entry>& after = std::nullopt,
                 std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, limit, [&] {
            bool started = !after;
            for (const TwPropertySetUpdate& change : received_) {
                if (started && Matches(change, wanted)) return true;
                started = started || Matches(change, *after);
            }
            return false;
        });
    }
    // Whether wanted came already.
    bool Has(const Entry& wanted) {
        std::lock_guard<std::mutex> hold(lock_);
        for (const TwPropertySetUpdate& change : received_) {
            if (Matches(change, wanted)) return true;
        }
        return false;
    }
    std::vector<TwPropertySetUpdate> Received() {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Entry> entries;
        for (const TwPropertySetUpdate& change : received_) entries.push_back({change.Type, binding::Narrow(change.Uid)});
        return entries;
    }

private:
    static bool Matches(const TwPropertySetUpdate& change, const Entry& wish) {
        return change.Type == wish.type && (wish.uid.empty() || binding::Narrow(change.Uid) == wish.uid);
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<TwPropertySetUpdate> received_;  // guarded by lock_
};

// The change list inserting item uid with its Title.
inline TwPropertySetUpdateList TitledInsert(const char16_t* uid, const char16_t* title) {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = binding::UString(uid);
    change->Type = TwContainerLayer::UpdateAdded;
    for (const auto& [name, text] : {std::pair{u"Uid", uid}, std::pair{u"Title", title}}) {
        TwValueHolder value;
        InsertUString(value, binding::UString(text));
        AppendPropertyValue(change->Values, binding::UString(name), value);
    }
    return changes;
}

}  // namespace test_support
