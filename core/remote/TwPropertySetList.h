// The remote wrapper of a value list of objects: the object-list interface
// over the list itself (never a copy), each element handed out in its remote
// form by reference. One wrapper per list, cached in the list's wrapper link;
// whichever of list and wrapper dies first tells the other. Every access but
// GetElementClass runs under the lock of the context the wrapper was made for.
#pragma once

#include "core/values/TwValueList.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/objmodel/property_set_list.h"
#include "platform/osl/mutex.h"

class TwPropertySetList final : public binding::RemoteObject,
                                public objmodel::XPropertySetList,
                                public TwValueListWrapperLink {
    struct Key {};  // only GetWrapper constructs

public:
    TwPropertySetList(Key, binding::XInterface* context, TwValueList* list);

    // The list's wrapper: the one its link names, else a new one made for
    // context (whose count is raised) and linked. A null list gives an
    // empty reference.
    static void GetWrapper(binding::Reference<objmodel::XPropertySetList>& out, binding::XInterface* context,
                           TwValueList* list);

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // Dead (the list is gone): HasElements is false, GetCount throws
    // WrappedTargetException, the others ObjectDisposedException. Indexes
    // out of range throw IndexOutOfBoundsException.
    const binding::TypeDescription* GetElementClass() override;
    bool HasElements() override;
    int32_t GetCount() override;
    binding::Any GetAt(int32_t index) override;
    binding::Any InsertNewAt(int32_t index) override;
    void RemoveAt(int32_t index) override;
    void RemoveAll() override;

    // The wrapped list, null once it died. Callers hold the wrapper's lock
    // while they use it.
    TwValueList* GetList();
    osl::Lockable& GetLock() const { return lock_; }

    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    static const binding::ClassRecord* StaticClassRecord();
    // The record of what a wrapper offers: "TwPropertySetList" over the
    // base's class, with the object-list interface and the two it extends.
    static const binding::ClassRecord* GetInterfaceClass();
    // The class table: GetInterfaceClass alone.
    binding::Sequence GetClasses() override;

private:
    void ListDestroyed(TwValueList* list) noexcept override;
    // Unlinks under the lock before the wrapper goes; a reference that
    // GetWrapper handed out meanwhile keeps it alive.
    void OnLastRelease() noexcept override;
    // The list, or ObjectDisposedException. Call with lock_ held.
    TwValueList& LiveList();
    binding::Any ElementAny(TwValueList& list, uint16_t index);

    const binding::Reference<binding::XInterface> context_;  // keeps the lock's owner alive
    osl::Lockable& lock_;
    TwValueList* list_;  // guarded by lock_; null once the list died
};
