// One open data view of one scheduling server as macros see it: its time
// zone, empty cursor descriptors, a clone, and calendars opened as cursors
// (TwCursor). The service works on the view it was made over, logged in as
// its user; the cursors it opens share that view, so the server's rights
// decide what a macro reads and writes. A descriptor that names no
// calendar opens the user's own, as the user's windows show it.
#pragma once

#include <cstdint>
#include <utility>

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/calendar_access.h"

class TwService final : public binding::RemoteObject,
                        public objmodel::XServiceTimeZone,
                        public objmodel::XCalendarAccessFactory,
                        public objmodel::XCursorDescriptorFactory,
                        public objmodel::XServiceClone {
public:
    explicit TwService(binding::Reference<XRemoteScheduleDataView> dataView);

    // "TwService": no super class, the four interfaces; no creator.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    binding::Sequence GetClasses() override;
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;

    // The view's exceptions pass through.
    void setTimeZone(const binding::UString& timeZone) override;
    // Under the GUI library's global lock, which a whole load (open mode
    // kLoadWhole) lets go of while it waits on the server, so the GUI thread
    // keeps turning. IllegalArgumentException (empty message, position 0)
    // unless descriptor wraps a TwCursorDescriptor.
    binding::Reference<objmodel::XCursor> openCalendar(const binding::Reference<binding::XPropertyAccessor>& descriptor,
                                                       int32_t mode) override;
    binding::Reference<binding::XPropertyAccessor> createCursorDescriptor() override;
    // A new service over the view's clone.
    binding::Reference<objmodel::XServiceClone> clone() override;

    const binding::Reference<XRemoteScheduleDataView>& GetDataView() const { return dataView_; }
    // The uid of the user's own calendar; empty leaves such a descriptor's
    // empty uid to the view.
    void SetOwnCalendarUid(binding::UString uid) { ownCalendarUid_ = std::move(uid); }

private:
    ~TwService() override = default;

    const binding::Reference<XRemoteScheduleDataView> dataView_;
    binding::UString ownCalendarUid_;
};
