/*
 * Gives bound objects their shared behaviour: interface lookup, casts by class record, weak links
 * and disposal, with the type descriptions these need. A cast takes the object's own record and
 * walks the base chain from there. One mutex guards the disposed flag, the listener list and the
 * weak link, and listeners are called with it released. The type descriptions are function
 * statics, constructed on first call, once even when threads race.
 */
#include "platform/binding/remote_object.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/record_type.h"

#include <algorithm>

namespace binding {

namespace {

// Class chains are built in code, but a loop in one must not hang a cast.
constexpr int kMaxClassDepth = 256;

constexpr std::array<MemberAccess<EventObject>, 1> kEventObjectMembers{Member<&EventObject::source>()};

}  // namespace

// The walk starts at this record, so a record matches itself. With C based on B and B on A,
// C.IsA(A) succeeds at depth 2. A match beyond the first 256 records counts as none.
bool ClassRecord::IsA(const ClassRecord* other) const noexcept {
    if (!other) return false;
    const ClassRecord* r = this;
    for (int depth = 0; r && depth < kMaxClassDepth; ++depth, r = r->base) {
        if (r == other) return true;
    }
    return false;
}

const TypeDescription* XComponentType() {
    static detail::Immortal<const InterfaceTypeDescription> type(u"kelvarn.rox.XComponent", keys::kXComponent);
    return type.get();
}

const TypeDescription* XEventListenerType() {
    static detail::Immortal<const InterfaceTypeDescription> type(u"kelvarn.rox.XEventListener",
                                                                 keys::kXEventListener);
    return type.get();
}

const TypeDescription* EventObjectType() {
    static detail::Immortal<const RecordTypeDescription<EventObject, 1>> type(u"kelvarn.rox.EventObject",
                                                                              kEventObjectMembers);
    return type.get();
}

const TypeDescription* XClassTableType() {
    static detail::Immortal<const InterfaceTypeDescription> type(u"kelvarn.rox.XClassTable", keys::kXClassTable);
    return type.get();
}

namespace {

class ClassRecordTypeDescription final : public NativeTypeDescription<const ClassRecord*> {
public:
    ClassRecordTypeDescription() : NativeTypeDescription(TypeClass::Struct, u"kelvarn.rox.ClassRecord") {}
    // Refuse does not return, so neither override needs a return statement.
    bool Marshal(MarshalStream&, const void*) const override { Refuse(); }
    bool Unmarshal(MarshalStream&, void*) const override { Refuse(); }

private:
    // A record is an address in this process; a peer could do nothing with it.
    [[noreturn]] static void Refuse() { throw RbSystemException(u"a class record does not leave its process"); }
};

}  // namespace

const TypeDescription* ClassRecordType() {
    static detail::Immortal<const ClassRecordTypeDescription> type;
    return type.get();
}

const TypeDescription* XElementAccessType() {
    static detail::Immortal<const InterfaceTypeDescription> type(u"kelvarn.rox.XElementAccess",
                                                                 keys::kXElementAccess);
    return type.get();
}

const TypeDescription* XIndexAccessType() {
    static detail::Immortal<const InterfaceTypeDescription> type(u"kelvarn.rox.XIndexAccess", keys::kXIndexAccess);
    return type.get();
}

const ClassRecord* ClassRecordOf(XInterface* object) {
    // RemoteObject::castTo answers null here, because IsA(nullptr) is false; a record comes back
    // just for classes whose override accepts null.
    RemoteObject* self = object ? object->castTo(nullptr) : nullptr;
    return self ? self->GetClassRecord() : nullptr;
}

RemoteObject::~RemoteObject() {
    // Holders of the link may outlive the object, so it is cleared here. The guard ends with the
    // destructor body, before mutex_ itself is destroyed.
    std::lock_guard guard(mutex_);
    if (weakLink_) weakLink_->Clear();
}

Reference<WeakLink> RemoteObject::GetWeakLink() {
    std::lock_guard guard(mutex_);
    if (!weakLink_) weakLink_ = tools::Make<WeakLink>(this);
    return weakLink_;
}

bool RemoteObject::queryInterface(InterfaceKey key, Reference<XInterface>& out) {
    switch (key) {
    case keys::kXInterface:
    case keys::kXComponent:
        // XInterface is a virtual base, so this case and the next store the same pointer. A caller
        // wanting the typed interface must cast further, as QueryInterfaceAs does.
        out.Set(static_cast<XComponent*>(this));
        return true;
    case keys::kXClassTable:
        out.Set(static_cast<XClassTable*>(this));
        return true;
    default:
        out.Clear();
        return false;
    }
}

RemoteObject* RemoteObject::castTo(const ClassRecord* record) {
    const ClassRecord* own = GetClassRecord();
    return own && own->IsA(record) ? this : nullptr;
}

Sequence RemoteObject::GetClasses() {
    Sequence classes(ClassRecordType(), 1);
    classes.Element<const ClassRecord*>(0) = GetClassRecord();
    return classes;
}

const ClassRecord* RemoteObject::StaticClassRecord() {
    // With no creator, Create gives an empty reference and ServiceManager::RegisterClass refuses
    // this record.
    static detail::Immortal<const ClassRecord> record(
        ClassRecord{u"RemoteObject", nullptr, {XInterfaceType(), XComponentType()}, {}});
    return record.get();
}

bool RemoteObject::IsDisposed() const {
    std::lock_guard lock(mutex_);
    return disposed_;
}

void RemoteObject::dispose() {
    std::vector<Reference<XEventListener>> told;
    {
        std::lock_guard lock(mutex_);
        if (disposed_) return;
        disposed_ = true;
        // Flag and list change under one lock, so a listener added concurrently either lands in
        // told or finds disposed_ set and is told by addEventListener. A second dispose may return
        // while the first is still telling.
        told.swap(listeners_);
    }
    OnDispose();
    // Listeners are told outside the lock: they may call back into this object.
    const EventObject event{Reference<XInterface>(static_cast<XComponent*>(this))};
    // event is itself a holder, so the object survives the loop even if a listener drops the last
    // other reference.
    for (const Reference<XEventListener>& l : told) {
        try {
            l->disposing(event);
        } catch (const Exception&) {
            // One failing listener must not keep the rest from letting go.
        }
    }
}

void RemoteObject::addEventListener(const Reference<XEventListener>& listener) {
    if (!listener) return;
    {
        std::lock_guard lock(mutex_);
        if (!disposed_) {
            listeners_.push_back(listener);
            return;
        }
    }
    // The lock is released by now; a listener calling back, say to removeEventListener, would
    // otherwise block on the non-recursive mutex.
    listener->disposing(EventObject{Reference<XInterface>(static_cast<XComponent*>(this))});
}

void RemoteObject::removeEventListener(const Reference<XEventListener>& listener) {
    std::lock_guard lock(mutex_);
    // One entry goes per call. Adding does not look for duplicates, so a listener added twice is
    // told twice and needs two removals.
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

}  // namespace binding
