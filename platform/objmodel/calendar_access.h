// The object model's calendar-access interfaces: the service a schedule
// manager opens for a calendar (its time zone, the factory of calendar
// cursors, the factory of empty cursor descriptors, its clone), the manager's
// access to such services, and the parts a calendar cursor offers beside
// XCursor (its position, the object that opened it, a copy of another
// cursor's current row). Each interface is known by one id; an object that
// offers it answers that id's key with the part.
#pragma once

#include "platform/binding/interface_id.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/cursor.h"
#include "platform/objmodel/interface_assign.h"

#include <cstdint>

namespace objmodel {

// Open modes of a calendar cursor.
namespace open_mode {
constexpr int32_t kLoadNothing = 0;  // open and empty; rows are only added
constexpr int32_t kLoadOnce = 1;     // loaded at once, standing on the first row
constexpr int32_t kKeepCurrent = 2;  // loaded and kept up to date, before the first row
// Loaded at once as kLoadOnce, standing on the first row, but every row
// whatever the count: a result larger than one answer of the server is read
// whole in several parts, with 32-bit positions and without group rows.
constexpr int32_t kLoadWhole = 3;
}  // namespace open_mode

class XServiceTimeZone : public virtual binding::XInterface {
public:
    // Every date-time the service's cursors deliver or take is then in that
    // zone.
    virtual void setTimeZone(const binding::UString& timeZone) = 0;
};

class XCalendarAccessFactory : public virtual binding::XInterface {
public:
    // A cursor over the container the descriptor (a cursor-descriptor
    // property set) names, delivering its property names filtered by its
    // filter, opened in mode (open_mode). IllegalArgumentException when the
    // argument is no cursor descriptor.
    virtual binding::Reference<XCursor> openCalendar(const binding::Reference<binding::XPropertyAccessor>& descriptor,
                                                     int32_t mode) = 0;
};

class XCursorDescriptorFactory : public virtual binding::XInterface {
public:
    // A new cursor descriptor as a property set that owns it; changing it
    // changes nothing else.
    virtual binding::Reference<binding::XPropertyAccessor> createCursorDescriptor() = 0;
};

class XServiceClone : public virtual binding::XInterface {
public:
    // A second, independent service over a clone of the same data view.
    virtual binding::Reference<XServiceClone> clone() = 0;
};

class XServiceAccess : public virtual binding::XInterface {
public:
    // A service over the data view of a server; empty when it cannot be
    // reached or the login is refused.
    virtual binding::Reference<XServiceTimeZone> openServiceByUrl(const binding::UString& url,
                                                                  const binding::UString& login,
                                                                  const binding::UString& password) = 0;
    // A service for a calendar descriptor or a server path of the client's
    // configuration; empty for anything else.
    virtual binding::Reference<XServiceTimeZone> openService(
        const binding::Reference<binding::XPropertyAccessor>& calendar) = 0;
};

class XCursorPosition : public virtual binding::XInterface {
public:
    // The index of the current row: -1 before the first row, the row count
    // or more after the last.
    virtual int32_t getPosition() = 0;
    // False when no row has that index; the position is still set.
    virtual bool moveToPosition(int32_t index) = 0;
};

class XCursorOwner : public virtual binding::XInterface {
public:
    // The object that opened the cursor (a service).
    virtual binding::Reference<binding::XInterface> getOwner() = 0;
};

class XItemCopy : public virtual binding::XInterface {
public:
    // Copies the current row of another cursor of the same kind into this
    // cursor's row being edited; nothing while this one is not editing.
    // IllegalArgumentException when other is no such cursor.
    virtual void copyCurrentFrom(const binding::Reference<binding::XInterface>& other) = 0;
};

class XRowBatch : public virtual binding::XInterface {
public:
    // From now on updateRow of a new row keeps the row instead of sending
    // it; rows already kept stay.
    virtual void beginRowBatch() = 0;
    // Sends the rows kept since beginRowBatch in one write, in their order,
    // and sends each new row at once again. The count sent; 0, and no call,
    // without rows. Raises what the write raised: the server may then have
    // stored some of the rows and refused the others. A server that cannot
    // be reached raises RbSystemException, never a refusal: the rows it
    // was sent may be stored.
    virtual int32_t sendRowBatch() = 0;
    // After a sendRowBatch that raised a refusal, sends that write's rows
    // again, each in a write of its own, and forgets them: the count of
    // them the server took. Those refusals are not raised again (the batch's
    // write raised one); 0, and no call, without such rows. A server that
    // cannot be reached raises RbSystemException.
    virtual int32_t sendRefusedRowsSingly() = 0;
};

// The keys, assigned once; the same on every call.
binding::InterfaceKey ServiceTimeZoneKey();
binding::InterfaceKey CalendarAccessFactoryKey();
binding::InterfaceKey CursorDescriptorFactoryKey();
binding::InterfaceKey ServiceCloneKey();
binding::InterfaceKey ServiceAccessKey();
binding::InterfaceKey CursorPositionKey();
binding::InterfaceKey CursorOwnerKey();
binding::InterfaceKey ItemCopyKey();
binding::InterfaceKey RowBatchKey();

// The interface types, registered by name at load. Their stubs refuse
// missing or mistyped arguments (IllegalArgumentException) and targets
// without the interface (RbSystemException), as the cursor's stub does.
const binding::TypeDescription* XServiceTimeZoneType();
const binding::TypeDescription* XCalendarAccessFactoryType();
const binding::TypeDescription* XCursorDescriptorFactoryType();
const binding::TypeDescription* XServiceCloneType();
const binding::TypeDescription* XServiceAccessType();
const binding::TypeDescription* XCursorPositionType();
const binding::TypeDescription* XCursorOwnerType();
const binding::TypeDescription* XItemCopyType();
const binding::TypeDescription* XRowBatchType();

// The name a schedule manager is created by through the service manager.
inline constexpr char16_t kScheduleManagerService[] = u"kelvarn.one.schedule.ScheduleManager";

// The object's interface of that key as a T; empty when the object is null
// or does not offer it.
template <class T>
binding::Reference<T> Query(binding::XInterface* object, binding::InterfaceKey key) {
    binding::Reference<T> out;
    AssignInterface(out, object, key);
    return out;
}

}  // namespace objmodel
