// The base of every object the binding hands out: a reference count (the
// tools layer's, behind acquire and release), the identity and component
// interfaces (dispose, event listeners), and class records for casting an
// interface back to its implementation.
// A derived class answers its own interface keys and class records and passes
// everything else to this base.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"
#include "platform/binding/weak_reference.h"
#include "platform/tools/ref.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace binding {

// A run-time class: its name, its super-class record, the interface types it
// implements and, when it can be made by record, a creator.
struct ClassRecord {
    UString name;
    const ClassRecord* base = nullptr;
    std::vector<const TypeDescription*> interfaces;
    std::function<Reference<XInterface>()> creator;

    // True when this record or one of its ancestors is other.
    bool IsA(const ClassRecord* other) const noexcept;
    // A new instance, or empty when the class has no creator.
    Reference<XInterface> Create() const { return creator ? creator() : Reference<XInterface>(); }
};

struct EventObject {
    Reference<XInterface> source;
};

class XEventListener : public virtual XInterface {
public:
    // The source is going away; drop references to it.
    virtual void disposing(const EventObject& event) = 0;
};

class XComponent : public virtual XInterface {
public:
    virtual void dispose() = 0;
    virtual void addEventListener(const Reference<XEventListener>& listener) = 0;
    virtual void removeEventListener(const Reference<XEventListener>& listener) = 0;
};

// The class table: the records of the classes an object implements, as a
// sequence of ClassRecordType() elements.
class XClassTable : public virtual XInterface {
public:
    virtual Sequence GetClasses() = 0;
};

const TypeDescription* XComponentType();
const TypeDescription* XEventListenerType();
const TypeDescription* EventObjectType();
const TypeDescription* XClassTableType();
// Values are const ClassRecord*. A record belongs to its process: writing
// one to the wire, or reading one, throws RbSystemException.
const TypeDescription* ClassRecordType();
// The two interfaces an object list extends (element class and emptiness;
// count and elements by index); their operations are the list's own.
const TypeDescription* XElementAccessType();
const TypeDescription* XIndexAccessType();

// Objects live in References: the first Reference makes the count 1 and the
// last release deletes the object (see OnLastRelease). Objects with static
// storage override OnLastRelease to do nothing.
class RemoteObject : public XComponent, public XClassTable, protected tools::RefCounted {
public:
    void acquire() noexcept override { RefCounted::Acquire(); }
    void release() noexcept override { RefCounted::Release(); }
    // Answers kXInterface, kXComponent and kXClassTable.
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override;
    // This object when GetClassRecord() is record or descends from it; null
    // for a null record (a class that answers one overrides this, see
    // ClassRecordOf).
    RemoteObject* castTo(const ClassRecord* record) override;
    // The object's own class record alone; a class that offers others
    // overrides this.
    Sequence GetClasses() override;

    // Tells every event listener once, then forgets them; later calls do
    // nothing. A listener that throws a binding exception does not keep the
    // others from being told.
    void dispose() override;
    // After dispose the listener is told at once instead.
    void addEventListener(const Reference<XEventListener>& listener) override;
    void removeEventListener(const Reference<XEventListener>& listener) override;

    // The holders now; 0 before the first reference.
    int32_t RefCount() const noexcept { return static_cast<int32_t>(HolderCount()); }
    bool IsDisposed() const;

    // The link weak references to this object share, made on first use;
    // the object clears it when it dies.
    Reference<WeakLink> GetWeakLink();

    // The record of the object's class; derived classes give their own.
    virtual const ClassRecord* GetClassRecord() const noexcept { return StaticClassRecord(); }
    static const ClassRecord* StaticClassRecord();

protected:
    RemoteObject() = default;
    RemoteObject(const RemoteObject&) = delete;
    RemoteObject& operator=(const RemoteObject&) = delete;
    ~RemoteObject() override;

    // Called by dispose before the listeners are told.
    virtual void OnDispose() {}

private:
    friend class WeakLink;

    mutable std::mutex mutex_;
    bool disposed_ = false;                            // guarded by mutex_
    Reference<WeakLink> weakLink_;                     // guarded by mutex_
    std::vector<Reference<XEventListener>> listeners_;  // guarded by mutex_
};

// What a cast without a record answers: the class record of the object
// behind an interface when its class answers such a cast by giving itself,
// else null.
const ClassRecord* ClassRecordOf(XInterface* object);

// The object behind an interface as a T, when its class record is
// T::StaticClassRecord() or one that descends from it; else null.
template <class T>
T* CastTo(XInterface* object) {
    if (!object) return nullptr;
    return static_cast<T*>(object->castTo(T::StaticClassRecord()));
}

}  // namespace binding
