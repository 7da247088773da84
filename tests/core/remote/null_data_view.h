// A data view that answers every operation with nothing: tests and fuzz
// targets derive from it and override the operations they look at. I is the
// view interface it implements (one derived from XRemoteScheduleDataView).
#pragma once

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"

namespace remote_test {

template <class I>
class NullDataViewOf : public binding::RemoteObject, public I {
public:
    using UString = binding::UString;

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXRemoteScheduleDataView()) {
            out.Set(static_cast<XRemoteScheduleDataView*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    void login(const UString&, const UString&) override {}
    void loginByUid(const UString&, const UString&) override {}
    void reflectType(const UString&, const UString&, TwPropertyInfxList&) override {}
    void setTimeZone(const UString&) override {}
    // Both conversions return the time unchanged, as if the two zones were the same.
    tools::DateTime convertFromTimeZone(const UString&, const tools::DateTime& dt) override { return dt; }
    tools::DateTime convertToTimeZone(const UString&, const tools::DateTime& dt) override { return dt; }
    // Locks are refused, so code that needs one takes its failure path unless a test overrides
    // this.
    bool lockObject(const UString&, const UString&, const UString&) override { return false; }
    void unlockObject(const UString&, const UString&, const UString&) override {}
    bool lockContainer(const UString&, const UString&) override { return false; }
    void unlockContainer(const UString&, const UString&) override {}
    uint16_t getAccessMode(const UString&, const UString&) override { return 0; }
    void updateContainer(const UString&, const UString&, const TwPropertySetUpdateList&) override {}
    void createFromTemplate(const UString&, const UString&, const UString&, const UString&, const UString&,
                            const TwPropertyValueList&) override {}
    // The listener is not kept, so no updates ever reach it from here.
    int32_t createQuery(const UString&, const UString&, const TwPropertySetQuery&, const TwPropertyNameList&,
                        const binding::Reference<XQueryListener>&) override {
        return -1;
    }
    void coreReleaseQuery(int32_t) override {}
    // The result list is neither filled nor cleared; entries the caller had in it stay.
    void query(TwPropertySetUpdateList&, const UString&, const UString&, const TwPropertySetQuery&,
               const TwPropertyNameList&) override {}
    void removeRecurrency(const UString&, const UString&, const UString&, const UString&) override {}
    // Gives an empty reference, so a caller must check before using the clone.
    binding::Reference<XRemoteScheduleDataView> clone() override { return {}; }
    binding::Sequence getOptions() override { return binding::Sequence(binding::PropertyValueType()); }
    void setOptions(const binding::Sequence&) override {}
};

using NullDataView = NullDataViewOf<XRemoteScheduleDataView>;

}  // namespace remote_test
