/*
 * Follows one TwResource record through a remote view and replaces the held copy on each change
 * instead of editing it. Open runs a one-time query and hands the result to Apply, then registers
 * this object as listener. Later lists reach updateQuery, which uses the same Apply and then wakes
 * WaitForUpdates. Close takes view_ and handle_ out under lock_ and releases the query after
 * unlocking.
 */
#include "client/session/LocalDataViewUser.h"

#include <utility>

#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"

namespace {

constexpr uint16_t kRemoved = 1;
constexpr uint16_t kInserted = 2;
constexpr uint16_t kChanged = 3;
constexpr uint16_t kReset = 5;
// A query operator, unrelated to kInserted, which has the same value as an update type.
constexpr uint16_t kEqual = 2;
constexpr const char16_t* kPasswordName = u"Password";

// The record's values resolved against TwResource, without any password.
TwPropertyValueList ResourceValues(const TwPropertyValueList& received) {
    TwPropertyValueList values = received;
    RemovePropertyValueByName(values, binding::UString(kPasswordName));
    // Handles that came with the values are dropped first, then looked up again on the class of
    // TwResource.
    ResetPropertyValueHandles(values);
    ResolvePropertyValueHandles(GetTwResourceClass(), values);
    return values;
}

std::shared_ptr<TwResource> NewRecord(const TwResource* from) {
    auto record = std::make_shared<TwResource>();
    // Starting from the held record keeps the properties that a change does not carry.
    if (from != nullptr) record->AssignMembers(*from);
    return record;
}

}  // namespace

TwPropertyNameList LocalDataViewUser::UserPropertyNames() {
    TwPropertyNameList names;
    GetTwResourceClass()->GetPropertyNames(names);
    // Runs backwards so that a removal shifts only entries already visited; an empty list ends at
    // once because 0 > 0 fails.
    for (uint16_t i = names.Count(); i-- > 0;) {
        if (names.At(i)->PropertyName == binding::UString(kPasswordName)) names.Remove(i);
    }
    return names;
}

void LocalDataViewUser::Open(const binding::Reference<XRemoteScheduleDataView>& view, const binding::UString& property,
                             const binding::UString& value) {
    // Only one handle is kept, so the earlier query must be released before its handle is
    // overwritten.
    Close();
    TwPropertySetQuery filter;
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = property;
    term->Operator = kEqual;
    InsertUString(term->Value, value);
    const TwPropertyNameList names = UserPropertyNames();
    const binding::UString path(kContainerPath);

    TwPropertySetUpdateList found;
    view->query(found, path, binding::UString(), filter, names);
    {
        // Reached only when query did not throw. The lock ends before Apply, which takes the same
        // non-recursive mutex.
        std::lock_guard guard(lock_);
        record_.reset();
    }
    Apply(found);

    // The live query sends the record again, then every later change.
    int32_t handle = -1;
    try {
        // Called without lock_, so a list delivered before this returns can still get through
        // updateQuery.
        handle = view->createQuery(path, binding::UString(), filter, names, binding::Reference<XQueryListener>(this));
    } catch (const binding::RbSystemException&) {
        handle = -1;
    }
    std::lock_guard guard(lock_);
    if (handle >= 0) {
        view_ = view;
        handle_ = handle;
    }
}

void LocalDataViewUser::Close() noexcept {
    binding::Reference<XRemoteScheduleDataView> view;
    int32_t handle = -1;
    {
        std::lock_guard guard(lock_);
        // Emptying both fields under the lock makes a second Close return early, and the remote
        // call then runs unlocked.
        view = std::exchange(view_, {});
        handle = std::exchange(handle_, -1);
    }
    if (!view || handle < 0) return;
    try {
        view->coreReleaseQuery(handle);
    } catch (const binding::Exception&) {
        // A view that is gone has closed the query with it.
    }
}

std::shared_ptr<const TwResource> LocalDataViewUser::Get() const {
    std::lock_guard guard(lock_);
    return record_;
}

uint32_t LocalDataViewUser::WaitForUpdates(uint32_t seen) const {
    std::unique_lock guard(lock_);
    // With seen 3 this returns once updates_ is 4 or more; the predicate also absorbs spurious
    // wakeups.
    arrived_.wait(guard, [&] { return updates_ > seen; });
    return updates_;
}

bool LocalDataViewUser::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXQueryListener()) {
        out.Set(static_cast<XQueryListener*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void LocalDataViewUser::updateQuery(const TwPropertySetUpdateList& changes) {
    // Applied before counting, so a woken reader finds this list's effect in Get. Apply locks for
    // itself and must run before the guard below.
    Apply(changes);
    std::lock_guard guard(lock_);
    ++updates_;
    arrived_.notify_all();
}

void LocalDataViewUser::Apply(const TwPropertySetUpdateList& changes) {
    for (uint16_t i = 0; i < changes.Count(); ++i) {
        const TwPropertySetUpdate& change = *changes.At(i);
        // Locked per change, so a reader may see the state between two changes of one list.
        std::lock_guard guard(lock_);
        const bool same = record_ && record_->Uid == change.Uid;
        switch (change.Type) {
            case kInserted: {
                std::shared_ptr<TwResource> record = NewRecord(nullptr);
                record->SetPropertyValues(ResourceValues(change.Values));
                // Without a Uid, later changes and removals could not be matched to this record.
                if (record->Uid.IsEmpty()) record->Uid = change.Uid;
                record_ = std::move(record);
                break;
            }
            case kChanged:
                // A change to another record, or with none held, is ignored.
                if (same) {
                    std::shared_ptr<TwResource> record = NewRecord(record_.get());
                    record->SetPropertyValues(ResourceValues(change.Values));
                    record_ = std::move(record);
                }
                break;
            case kRemoved:
                if (same) record_.reset();
                break;
            case kReset:
                record_.reset();
                break;
            default:
                break;
        }
    }
}
