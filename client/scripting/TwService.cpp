/*
 * Opens cursors over the one data view the service holds. openCalendar copies the caller's
 * descriptor, fills in the user's own calendar when it names none, and gives the service, the view
 * and the copy to a new TwCursor. createCursorDescriptor makes a property set of the kind
 * openCalendar accepts. The view is fixed at construction and used without a null test, so whoever
 * makes a service must supply one.
 */
#include "client/scripting/TwService.h"

#include "client/scripting/TwCursor.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwCursorDescriptor.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

using binding::Reference;
using binding::XInterface;

TwService::TwService(Reference<XRemoteScheduleDataView> dataView) : dataView_(std::move(dataView)) {}

const binding::ClassRecord* TwService::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwService",
        nullptr,
        {objmodel::XServiceTimeZoneType(), objmodel::XCalendarAccessFactoryType(),
         objmodel::XCursorDescriptorFactoryType(), objmodel::XServiceCloneType()},
        {}});
    return record.get();
}

binding::Sequence TwService::GetClasses() {
    binding::Sequence classes(binding::ClassRecordType(), 1);
    classes.Element<const binding::ClassRecord*>(0) = StaticClassRecord();
    return classes;
}

bool TwService::queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) {
    if (key == objmodel::ServiceTimeZoneKey()) {
        out.Set(static_cast<objmodel::XServiceTimeZone*>(this));
    } else if (key == objmodel::CalendarAccessFactoryKey()) {
        out.Set(static_cast<objmodel::XCalendarAccessFactory*>(this));
    } else if (key == objmodel::CursorDescriptorFactoryKey()) {
        out.Set(static_cast<objmodel::XCursorDescriptorFactory*>(this));
    } else if (key == objmodel::ServiceCloneKey()) {
        out.Set(static_cast<objmodel::XServiceClone*>(this));
    } else {
        return RemoteObject::queryInterface(key, out);
    }
    return true;
}

binding::RemoteObject* TwService::castTo(const binding::ClassRecord* record) {
    return record == nullptr ? this : RemoteObject::castTo(record);
}

void TwService::setTimeZone(const binding::UString& timeZone) { dataView_->setTimeZone(timeZone); }

Reference<objmodel::XCursor> TwService::openCalendar(const Reference<binding::XPropertyAccessor>& descriptor,
                                                     int32_t mode) {
    osl::Guard guard(gui::Application::GetGlobalLock());
    TwPropertySet* wrapper = TwPropertySet::CastTo(descriptor.get());
    TwObject::Ptr copy;
    if (wrapper != nullptr) {
        // Copied under the wrapper's lock: the wrapped object may die with its set.
        osl::Guard wrapperGuard(wrapper->GetLock());
        if (const auto* source = dynamic_cast<const TwCursorDescriptor*>(wrapper->GetWrappedObject())) {
            // Everything after this block uses the clone, so later changes the macro makes to its
            // descriptor do not alter what is being opened.
            copy = source->Clone();
        }
    }
    // One test covers both refusals: an argument that is no TwPropertySet, and a property set
    // around some other kind of object.
    if (!copy) throw binding::IllegalArgumentException(binding::UString(), 0);
    auto& wanted = static_cast<TwCursorDescriptor&>(*copy);
    // An empty uid would open no calendar of a server's user.
    const bool named = (wanted.ContainerUid.IsSet() && !wanted.ContainerUid.Get()->IsEmpty()) ||
                       (wanted.ContainerName.IsSet() && !wanted.ContainerName.Get()->IsEmpty());
    // Only the copy is filled in, never the macro's descriptor. With an own uid of "u1", a
    // descriptor with neither field set gets ContainerUid "u1"; one with an empty uid and the name
    // "Team" counts as named and is left alone.
    if (!named && !ownCalendarUid_.IsEmpty()) wanted.ContainerUid.Set(ownCalendarUid_);
    const Reference<TwCursor> cursor = tools::Make<TwCursor>();
    Reference<objmodel::XCursor> part(static_cast<objmodel::XCursor*>(cursor.get()));
    // The cursor is already held by two references here, so if Open throws it is released and the
    // exception goes on to the macro.
    cursor->Open(Reference<XInterface>(static_cast<objmodel::XServiceTimeZone*>(this)), dataView_,
                 static_cast<const TwCursorDescriptor&>(*copy), mode);
    return part;
}

Reference<binding::XPropertyAccessor> TwService::createCursorDescriptor() {
    Reference<binding::XPropertyAccessor> out;
    // The class's default object is cloned so that edits do not reach the shared default.
    // release() gives the clone up, and the final 1 makes the wrapper its owner.
    TwPropertySet::GetWrapper(out, gui::Application::GetGlobalLock(),
                              GetTwCursorDescriptorClass()->GetDefaultObject()->Clone().release(), 1);
    return out;
}

Reference<objmodel::XServiceClone> TwService::clone() {
    const Reference<TwService> copy = tools::Make<TwService>(dataView_->clone());
    // The constructor takes only the view, so the uid must be carried over; otherwise the copy
    // would no longer fill in descriptors that name no calendar.
    copy->SetOwnCalendarUid(ownCalendarUid_);
    return Reference<objmodel::XServiceClone>(static_cast<objmodel::XServiceClone*>(copy.get()));
}
