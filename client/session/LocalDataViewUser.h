// The logged-in user's own resource record as a local data view keeps it:
// read once when it opens, then followed through a live query over
// "Rights.Resources" on the view it was opened on. The record is dropped
// when it leaves the query (removed, or the query is reset), so a holder of
// the local data view never sees a deleted user. The user's Password is
// never read: the query names every property of TwResource but that one.
//
// Records arrive on the server's notification threads; the record is kept
// as an immutable snapshot behind lock_, so readers get a copy that stays
// valid whatever arrives later.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/items/TwResource.h"
#include "core/remote/XQueryListener.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/ustring.h"

class LocalDataViewUser final : public binding::RemoteObject, public XQueryListener {
public:
    static constexpr const char16_t* kContainerPath = u"Rights.Resources";

    // Every property name of TwResource but "Password".
    static TwPropertyNameList UserPropertyNames();

    // Reads the record whose property (Login or Uid) equals value on view,
    // then opens the live query there. Exceptions of view reach the caller;
    // a failed live query leaves the record read.
    void Open(const binding::Reference<XRemoteScheduleDataView>& view, const binding::UString& property,
              const binding::UString& value);
    // Releases the live query; a view that no longer answers is let go.
    void Close() noexcept;

    // The record, or null when none is held.
    std::shared_ptr<const TwResource> Get() const;
    // Waits until more than seen lists have arrived; returns the count.
    uint32_t WaitForUpdates(uint32_t seen) const;

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    void updateQuery(const TwPropertySetUpdateList& changes) override;
    void disposing(const binding::EventObject&) override {}

private:
    void Apply(const TwPropertySetUpdateList& changes);

    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    std::shared_ptr<const TwResource> record_;          // guarded by lock_
    uint32_t updates_ = 0;                              // guarded by lock_
    binding::Reference<XRemoteScheduleDataView> view_;  // guarded by lock_
    int32_t handle_ = -1;                               // guarded by lock_
};
