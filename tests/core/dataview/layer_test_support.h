// Shared pieces of the query layer tests: a client listener that records
// every list it is sent (from any thread), and short builders of queries
// and name lists over the record class of the container tests.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertySetQuery.h"
#include "dataview_test_support.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "tests/core/remote/query_listener_base.h"

namespace dataview_test {

// One entry as "<type> <uid> <name>=<value>,..." (no uid when empty; values of text and number
// properties only; others show their name alone).
inline std::string Describe(const TwPropertySetUpdate& entry) {
    std::string out = std::to_string(entry.Type);
    if (!entry.Uid.IsEmpty()) out += " " + Narrow(entry.Uid);
    std::string values;
    for (uint16_t i = 0; i < entry.Values.Count(); ++i) {
        const TwPropertyValue* v = entry.Values.At(i);
        values += values.empty() ? "" : ",";
        values += Narrow(v->PropertyName);
        binding::UString text;
        uint16_t number = 0;
        if (ExtractUString(v->Value, text)) values += "=" + Narrow(text);
        if (ExtractUInt16(v->Value, number)) values += "=" + std::to_string(number);
    }
    return values.empty() ? out : out + " " + values;
}

inline std::vector<std::string> Describe(const TwPropertySetUpdateList& list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Describe(*list.At(i)));
    return out;
}

using remote_test::QueryListenerBase;

class RecordingQueryListener final : public QueryListenerBase {
public:
    void updateQuery(const TwPropertySetUpdateList& changes) override {
        std::lock_guard guard(lock_);
        calls_.push_back(Describe(changes));
        called_.notify_all();
        if (gone_) throw binding::RbSystemException(binding::UString(u"the client has gone"));
    }

    // Every list received so far, oldest first; forgets them.
    std::vector<std::vector<std::string>> Take() {
        std::lock_guard guard(lock_);
        return std::exchange(calls_, {});
    }
    size_t CallCount() {
        std::lock_guard guard(lock_);
        return calls_.size();
    }
    void WaitForCalls(size_t n) {
        std::unique_lock guard(lock_);
        called_.wait(guard, [&] { return calls_.size() >= n; });
    }
    // Every later call throws as a vanished remote client does.
    void Vanish() {
        std::lock_guard guard(lock_);
        gone_ = true;
    }

private:
    std::mutex lock_;
    std::condition_variable called_;
    std::vector<std::vector<std::string>> calls_;  // guarded by lock_
    bool gone_ = false;                            // guarded by lock_
};

// A query of one term on Priority, resolved against the record class.
inline TwPropertySetQuery PriorityQuery(uint16_t op, uint16_t operand, uint16_t type = 2) {
    TwPropertySetQuery query;
    query.Type = type;
    TwPropertyQuery* term = query.Query.Append();
    term->PropertyName = U(u"Priority");
    InsertUInt16(term->Value, operand);
    term->Operator = op;
    ResolvePropertyNameHandles(RecordClass(), query.Query);
    return query;
}

// Names resolved against the record class (unresolved when resolve is false).
inline TwPropertyNameList NameList(std::initializer_list<const char16_t*> names, bool resolve = true) {
    TwPropertyNameList list;
    for (const char16_t* name : names) list.Append()->PropertyName = U(name);
    if (resolve) ResolvePropertyNameHandles(RecordClass(), list);
    return list;
}

}  // namespace dataview_test
