/*
 * Serves a live TwValueList to peers as an indexed list whose edits land in the list itself. A
 * peer's call takes the context's lock, and the indexed ones then pass LiveList and CheckedIndex
 * before they touch the list. List and wrapper point at each other without owning each other, so
 * ListDestroyed and OnLastRelease each cut the tie under that same lock. WrapList and CopyList
 * hook the wrapper into the general conversion of lists, one for each direction, and are installed
 * during static initialisation.
 */
#include "core/remote/TwPropertySetList.h"

#include "core/remote/TwWrapperContext.h"
#include "core/values/TwSequenceType.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/native_type.h"
#include "platform/binding/property_set.h"

namespace {

constexpr char16_t kDeadText[] = u"Object is dead";
constexpr char16_t kListDiedText[] = u"PropertySetList died";
constexpr char16_t kOutOfBoundsText[] = u"Index out of bounds";

// The target a dead list's count failure carries: the disposed state.
binding::Any DisposedTarget() {
    static binding::detail::Immortal<const binding::NativeTypeDescription<binding::ObjectDisposedException>> type(
        binding::TypeClass::Exception, binding::ObjectDisposedException::kTypeName);
    const binding::ObjectDisposedException disposed;
    return binding::Any(type.get(), &disposed);
}

// The value index of a peer's index, or IndexOutOfBoundsException; the upper
// bound is inclusive for inserts.
uint16_t CheckedIndex(int32_t index, uint16_t count, bool insert) {
    // Computed as a signed int, so an empty list gives the limit -1 and refuses index 0 for reads,
    // while an insert at 0 passes. With 3 elements reads accept 0 to 2 and inserts 0 to 3, where 3
    // appends.
    const int32_t limit = insert ? count : count - 1;
    if (index < 0 || index > limit) throw binding::IndexOutOfBoundsException(kOutOfBoundsText);
    return static_cast<uint16_t>(index);
}

// The reference form of lists of objects that every sequence type uses.
void WrapList(binding::Any& out, TwValueList& list, binding::XInterface* context) {
    binding::Reference<objmodel::XPropertySetList> wrapper;
    TwPropertySetList::GetWrapper(wrapper, context, &list);
    out.SetInterface(binding::Reference<binding::XInterface>(wrapper), objmodel::XPropertySetListType());
}

bool CopyList(const binding::Reference<binding::XInterface>& reference, TwValueList& out) {
    // Only a reference backed by a local wrapper can be copied, since the elements are taken
    // straight from the list behind it; anything else is refused with false.
    TwPropertySetList* wrapper = binding::CastTo<TwPropertySetList>(reference.get());
    if (wrapper == nullptr) return false;
    // Held until Assign is done, so the source list can neither die nor change halfway. GetList
    // takes the same lock again inside, which needs a lock that one thread may enter twice.
    osl::Guard guard(wrapper->GetLock());
    const TwValueList* list = wrapper->GetList();
    // Element types are compared by address, so both lists must share the very same type object. A
    // refusal leaves out untouched.
    if (list == nullptr || list->GetElementType() != out.GetElementType()) return false;
    out.Assign(*list);
    return true;
}

constexpr TwListReferenceForm kListReferenceForm{WrapList, CopyList};

}  // namespace

TwPropertySetList::TwPropertySetList(Key, binding::XInterface* context, TwValueList* list)
    : context_(context), lock_(TwWrapperLockOf(context)), list_(list) {}

void TwPropertySetList::GetWrapper(binding::Reference<objmodel::XPropertySetList>& out, binding::XInterface* context,
                                   TwValueList* list) {
    out.Clear();
    if (list == nullptr) return;
    // Declared before the guard and so released after it: the lock belongs to the context and must
    // outlive the guard.
    const binding::Reference<binding::XInterface> keep(context);
    osl::Guard guard(TwWrapperLockOf(context));
    // Lookup and linking happen under one hold of the lock, so two callers with the same context
    // cannot each make a wrapper. A link of another class counts as none and is replaced below.
    if (auto* existing = dynamic_cast<TwPropertySetList*>(list->GetWrapperLink())) {
        out = existing;
        return;
    }
    // This reference keeps the new wrapper alive until out holds its own, as the list's link does
    // not.
    const binding::Reference<TwPropertySetList> made = tools::Make<TwPropertySetList>(Key{}, context, list);
    list->SetWrapperLink(made.get());
    out = made.get();
}

const binding::ClassRecord* TwPropertySetList::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwPropertySetList", binding::RemoteObject::StaticClassRecord(), {objmodel::XPropertySetListType()}, {}});
    return record.get();
}

const binding::ClassRecord* TwPropertySetList::GetInterfaceClass() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwPropertySetList",
        binding::RemoteObject::StaticClassRecord(),
        {objmodel::XPropertySetListType(), binding::XIndexAccessType(), binding::XElementAccessType()},
        {}});
    return record.get();
}

binding::Sequence TwPropertySetList::GetClasses() {
    binding::Sequence classes(binding::ClassRecordType(), 1);
    classes.Element<const binding::ClassRecord*>(0) = GetInterfaceClass();
    return classes;
}

// The two interfaces the list interface extends are answered by it.
bool TwPropertySetList::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    // All three keys get the same pointer, because the object-list interface derives from the
    // other two.
    if (key == objmodel::PropertySetListKey() || key == binding::keys::kXIndexAccess ||
        key == binding::keys::kXElementAccess) {
        out.Set(static_cast<objmodel::XPropertySetList*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

TwValueList* TwPropertySetList::GetList() {
    osl::Guard guard(lock_);
    return list_;
}

TwValueList& TwPropertySetList::LiveList() {
    if (list_ == nullptr) throw binding::ObjectDisposedException(kDeadText);
    return *list_;
}

// Converts through the list's element type, with mode 0 for the reference form. Passing on this
// wrapper's context puts the element under the same context as its list. Callers hold lock_ and
// have checked the index.
binding::Any TwPropertySetList::ElementAny(TwValueList& list, uint16_t index) {
    binding::Any element;
    list.GetElementType()->ToRoxAny(element, list.GetObject(index), 0, context_.get());
    return element;
}

const binding::TypeDescription* TwPropertySetList::GetElementClass() { return binding::XPropertyAccessorType(); }

bool TwPropertySetList::HasElements() {
    osl::Guard guard(lock_);
    return list_ != nullptr && list_->Count() != 0;
}

int32_t TwPropertySetList::GetCount() {
    osl::Guard guard(lock_);
    // Unlike the other calls, which throw the disposed exception directly through LiveList, the
    // count wraps it as the target of a WrappedTargetException.
    if (list_ == nullptr) throw binding::WrappedTargetException(kListDiedText, {}, DisposedTarget());
    return list_->Count();
}

binding::Any TwPropertySetList::GetAt(int32_t index) {
    osl::Guard guard(lock_);
    TwValueList& list = LiveList();
    return ElementAny(list, CheckedIndex(index, list.Count(), false));
}

binding::Any TwPropertySetList::InsertNewAt(int32_t index) {
    osl::Guard guard(lock_);
    TwValueList& list = LiveList();
    const uint16_t at = CheckedIndex(index, list.Count(), true);
    // InsertDefault can refuse even an index in range; peers then see the same error as for a bad
    // index.
    if (list.InsertDefault(at) == nullptr) throw binding::IndexOutOfBoundsException(kOutOfBoundsText);
    // Still under the lock of the insert, so the index surely names the new element.
    return ElementAny(list, at);
}

void TwPropertySetList::RemoveAt(int32_t index) {
    osl::Guard guard(lock_);
    TwValueList& list = LiveList();
    list.Remove(CheckedIndex(index, list.Count(), false));
}

void TwPropertySetList::RemoveAll() {
    osl::Guard guard(lock_);
    LiveList().Clear();
}

void TwPropertySetList::ListDestroyed(TwValueList* list) noexcept {
    binding::Reference<objmodel::XPropertySetList> self;
    {
        osl::Guard guard(lock_);
        // A call for a list this wrapper no longer holds does nothing, so dispose runs at most
        // once from here.
        if (list_ != list) return;
        list_ = nullptr;
        // Held across dispose: a last release elsewhere must wait for it.
        self = this;
    }
    // Runs after the guard's block has ended, so listeners are called without this function
    // holding the lock. The function is noexcept, and an exception that escaped would end the
    // process.
    try {
        dispose();
    } catch (...) {
        // The list is going away whatever its listeners do.
    }
}

void TwPropertySetList::OnLastRelease() noexcept {
    {
        osl::Guard guard(lock_);
        // Between the count reaching zero and the lock being taken, GetWrapper may have found the
        // link and handed out a new reference. The wrapper then lives on, and the next last
        // release comes back here.
        if (RefCount() > 0) return;
        // The link is cleared only while it still names this wrapper, so that one belonging to a
        // different wrapper stays.
        if (list_ != nullptr && list_->GetWrapperLink() == this) list_->SetWrapperLink(nullptr);
        list_ = nullptr;
    }
    // Must come after the guard's block: deleting releases context_, which may be the last thing
    // keeping the lock alive, and the guard still has to unlock it.
    delete this;
}

namespace {
// Lists of objects convert by reference through this wrapper from load on.
[[maybe_unused]] const bool kFormInstalled = (SetTwListReferenceForm(&kListReferenceForm), true);
}  // namespace
