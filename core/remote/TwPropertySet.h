// The remote wrapper of a typed object: the binding's property interfaces
// (accessor, catalogue, batch) over the object itself, values converted by
// the property types' own remote forms. One wrapper per object, cached in
// the object; whichever of object and wrapper dies first tells the other,
// and a wrapper whose object is gone answers ObjectDisposedException
// "Object died before wrapper". Every access to the object runs under the
// lock of the context the wrapper was made for (TwWrapperContext).
#pragma once

#include <cstdint>

#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/listener_map.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/object_copy.h"
#include "platform/osl/mutex.h"

class TwPropertySet final : public binding::RemoteObject,
                            public binding::XPropertyAccessor,
                            public binding::XPropertyCatalog,
                            public binding::XPropertyBatch,
                            public objmodel::XObjectCopy,
                            public TwObjectWrapperLink {
    struct Key {};  // only GetWrapper constructs

public:
    TwPropertySet(Key, binding::Reference<binding::XInterface> context, TwObject* object, bool owner);

    // The object's wrapper: the one its cache names, else a new one made for
    // context (whose count is raised) and cached. With owner set a new
    // wrapper owns the object and deletes it when it dies; an existing
    // wrapper keeps what it was made with. A null object gives an empty
    // reference.
    static void GetWrapper(binding::Reference<binding::XPropertyAccessor>& out, binding::XInterface* context,
                           TwObject* object, uint8_t owner = 0);
    // The same under a lock the caller keeps alive longer than the wrapper.
    static void GetWrapper(binding::Reference<binding::XPropertyAccessor>& out, osl::Lockable& lock,
                           TwObject* object, uint8_t owner = 0);
    // Every property of object by value, through its wrapper under lock.
    static binding::Sequence ReadValues(osl::Lockable& lock, TwObject* object);
    // Sets the named values on object by value, through its wrapper under lock.
    static void WriteValues(osl::Lockable& lock, TwObject* object, const binding::Sequence& values);

    // The class record "TwPropertySet": casting an interface to it gives the
    // local wrapper behind the interface. Its creator makes a wrapper of no
    // object, dead from the start.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }
    // The local wrapper behind an interface, or null.
    static TwPropertySet* CastTo(binding::XInterface* object);
    // A null record gives this wrapper, so that binding::ClassRecordOf answers
    // GetStaticClassInfo; any other record is the base's cast.
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;

    // The record of what a wrapper offers: "TwPropertySet" over the base's
    // class, with XObjectCopy, XPropertyAccessor, XPropertyCatalog and
    // XPropertyBatch in this order.
    static const binding::ClassRecord* GetInterfaceClass();
    // The class table: GetInterfaceClass alone.
    binding::Sequence GetClasses() override;

    // The wrapped object, null once it died. Callers hold GetLock() while
    // they use it.
    TwObject* GetWrappedObject();
    osl::Lockable& GetLock() const { return lock_; }

    // Every property as a binding::PropertyValue record, in handle order:
    // name, handle -1, remote type and attributes, and (hidden properties
    // aside) the value converted with mode (0 by reference, 1 by value).
    // Empty once the object died.
    void GetPropertyValues(binding::Sequence& out, uint8_t mode);
    // Sets the named values of a sequence of binding::PropertyValue records,
    // the earlier of two records for one name winning; unknown names and
    // values the property's type refuses are skipped. Listeners hear of each
    // property that changed once, highest handle first, after all are set.
    // The server's own callers write hidden properties too; SetValues, which
    // peers reach, never does.
    void SetPropertyValues(const binding::Sequence& values, uint8_t mode);

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // Hidden properties read as the void any and ignore writes. A value the
    // property's type refuses throws IllegalArgumentException; an unknown
    // name UnknownPropertyException.
    binding::Reference<binding::XPropertyCatalog> GetInfo() override;
    void SetPropertyValue(const binding::UString& name, const binding::Any& value) override;
    binding::Any GetPropertyValue(const binding::UString& name) override;
    void AddChangeListener(const binding::UString& name,
                           const binding::Reference<binding::XPropertyChangeListener>& listener) override;
    void RemoveChangeListener(const binding::UString& name,
                              const binding::Reference<binding::XPropertyChangeListener>& listener) override;
    void AddVetoListener(const binding::UString&,
                         const binding::Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const binding::UString&,
                            const binding::Reference<binding::XVetoableChangeListener>&) override {}

    // Sorts a sequence of binding::Property records by name in place, as
    // wrappers that add descriptions of their own do after the base's; a
    // sequence of anything else stays as it is.
    static void SortPropertiesByName(binding::Sequence& properties);

    // The descriptions sorted by name, each with its handle.
    binding::Sequence GetProperties() override;
    binding::Property GetPropertyByName(const binding::UString& name) override;
    bool HasPropertyByName(const binding::UString& name) override;

    binding::Sequence GetValues() override;
    void SetValues(const binding::Sequence& values) override;

    // A wrapper over an independent copy of the object, which it owns; the
    // copy is reachable only through it. ObjectDisposedException once the
    // object died.
    binding::Reference<objmodel::XObjectCopy> CreateCopy() override;

    // A batch of changes made to the object directly: BeginChange keeps a
    // copy of it, EndChange tells the listeners of every property that
    // differs from that copy, once each, highest handle first, with its value
    // before and now. Calls do not nest; callers hold GetLock() across both.
    void BeginChange();
    void EndChange();
    // Stores value into property handle of the object and tells the
    // listeners when it differed. Callers hold GetLock().
    void ChangePropertyValue(uint16_t handle, const TwValueHolder& value);

private:
    void SetRecords(const binding::Sequence& values, uint8_t mode, bool skipHidden);

    void ObjectDestroyed(TwObject* object) noexcept override;
    void OnLastRelease() noexcept override;

    // Each needs lock_ held.
    TwObject& LiveObject();
    uint16_t ResolveHandle(TwObject& object, const binding::UString& name);
    binding::Any ValueToAny(const TwNamedObject* type, const void* value, uint8_t mode);
    // Listeners of the property, then those of every property.
    void Notify(const TwPropertyDescriptor& d, const TwValueHolder& before, const void* after);

    const binding::Reference<binding::XInterface> context_;  // keeps the lock's owner alive
    osl::Lockable& lock_;
    TwObject* object_;  // guarded by lock_; null once the object died
    const bool owner_;
    TwObject::Ptr snapshot_;  // guarded by lock_; set between BeginChange and EndChange
    binding::ListenerMap listeners_;
};
