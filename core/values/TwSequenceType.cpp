/*
 * Treats a list of one element type as a value in its own right: copying and comparing go to
 * TwValueList, while streaming and remote conversion hand each item to the element type.
 * Conversion to and from remote values takes one of two paths. With flag 0, lists of objects
 * travel by reference through an installed pair of functions; all others are copied into a remote
 * sequence. GetRoxType, ToRoxAny and FromRoxAny must choose the path by the same test, or the
 * announced type and the delivered value would differ.
 */
#include "core/values/TwSequenceType.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/property_set_list.h"
#include "platform/tools/stream.h"

namespace {

constexpr char16_t kSequencePrefix[] = u"[]";

const TwValueList& ListOf(const void* value) { return *static_cast<const TwValueList*>(value); }
TwValueList& ListOf(void* value) { return *static_cast<TwValueList*>(value); }

// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// filled-in form behind it.
std::atomic<const TwListReferenceForm*> g_listReferenceForm{nullptr};

// Generic classes count here, whereas JoinObjectTitles accepts registered object classes only.
bool IsObjectClass(const TwNamedObject* type) {
    return type->GetKind() == TwNamedObject::kKindObjectClass ||
           type->GetKind() == TwNamedObject::kKindGenericObjectClass;
}

// The sequence an any holds, or null when it holds something else.
const binding::Sequence* SequenceIn(const binding::Any& any) {
    if (any.Type()->Kind() != binding::TypeClass::Sequence) return nullptr;
    return static_cast<const binding::Sequence*>(any.Value());
}

}  // namespace

// The name is built from the element's, so a list of "UString" is "[]UString" and a list of those
// is "[][]UString".
TwSequenceType::TwSequenceType(TwNamedObject* element, bool registered)
    : TwNamedObject(binding::UString(kSequencePrefix) + element->GetName(), kKindSequence, registered),
      element_(element) {}

// The lock spans both the check and the creation, so threads asking for the same type at once get
// one descriptor. Callers must not delete the result, as the element type keeps it.
TwNamedObject* GetSequenceType(TwNamedObject* type) {
    if (type == nullptr) return nullptr;
    std::lock_guard guard(TwTypeRegistry::Lock());
    if (!type->sequenceType_) {
        // As for ?X: a registry entry only below a registered descriptor.
        const bool registered = FindNamedObject(type->GetName()) == type;
        // Uses plain new because the constructor is private and open to this friend function, not
        // to std::make_unique.
        type->sequenceType_.reset(new TwSequenceType(type, registered));
    }
    return type->sequenceType_.get();
}

// Builds the list in place in storage the caller provides, which must have room for GetSize()
// bytes; Destruct ends the list without freeing that storage.
void TwSequenceType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) TwValueList(element_);
}

void TwSequenceType::Destruct(void* storage) const {
    if (storage != nullptr) ListOf(storage).~TwValueList();
}

void TwSequenceType::Assign(const void* source, void* destination) const {
    ListOf(destination).Assign(ListOf(source));
}

uint32_t TwSequenceType::GetSize() const { return sizeof(TwValueList); }

bool TwSequenceType::Equals(const void* a, const void* b) const { return ListOf(a).Equals(ListOf(b)); }

void TwSequenceType::Write(const void* value, tools::Stream& stream) const {
    const TwValueList& list = ListOf(value);
    stream.WriteUInt16(list.Count());
    // A stream error ends the loop early, so the count already written can then exceed the
    // elements that follow it.
    for (uint16_t i = 0; i < list.Count() && stream.Good(); ++i) element_->Write(list.GetObject(i), stream);
}

void TwSequenceType::Read(void* value, tools::Stream& stream) const {
    TwValueList& list = ListOf(value);
    // Emptied before the count is read, so a stream that fails at once leaves an empty list and
    // not the former elements.
    list.Clear();
    uint16_t count = 0;
    if (!stream.ReadUInt16(count)) return;
    // Every element but void takes at least one byte, so the data bounds the
    // count; lists nested in lists could otherwise multiply void elements
    // from a few bytes into gigabytes.
    if (element_ == GetVoidType()) {
        if (count > kMaxVoidElements) {
            stream.SetError(tools::StreamError::ReadFailed);
            return;
        }
    } else if (count > stream.Remaining()) {
        stream.SetError(tools::StreamError::EndOfData);
        return;
    }
    // The count is backed by the data: the elements share one block.
    list.Reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t at = list.Count();
        void* element = list.InsertForRead(at);
        // A null element alone is no failure, since an element type may have no storage. Only when
        // the count has not grown either was the slot refused.
        if (element == nullptr && list.Count() == at) return;
        element_->Read(element, stream);
        if (!stream.Good()) {
            // The slot was added before its content was read, so the half-read element is taken
            // out again. If the third of five elements fails, the list ends with two.
            list.Remove(at);
            return;
        }
    }
}

const binding::TypeDescription* TwSequenceType::GetRoxType(uint8_t flag) const {
    if (flag == 0 && IsObjectClass(element_)) return objmodel::XPropertySetListType();
    const binding::TypeDescription* element = element_->GetRoxType(flag);
    // An element type without a remote type makes the list have none either; ToRoxAny then clears
    // its output and FromRoxAny gives the void holder.
    return element != nullptr ? element->SequenceType() : nullptr;
}

void TwSequenceType::ToRoxAny(binding::Any& out, const void* value, uint8_t flag,
                              binding::XInterface* context) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    // The wrapper presents the list itself, so it needs the list writable.
    TwValueList& list = *static_cast<TwValueList*>(const_cast<void*>(value));
    // Generic classes go by reference too, so the any always has the type
    // that GetRoxType announces.
    if (flag == 0 && IsObjectClass(element_)) {
        out.Clear();
        const TwListReferenceForm* form = GetTwListReferenceForm();
        if (form != nullptr && form->wrap != nullptr) form->wrap(out, list, context);
        return;
    }
    const binding::TypeDescription* element = element_->GetRoxType(flag);
    if (element == nullptr) {
        out.Clear();
        return;
    }
    binding::Sequence sequence(element, list.Count());
    // The counter runs from Count() down to 1 and the index is one less, so the unsigned value
    // never wraps: three elements are visited as 2, 1, 0.
    for (uint16_t i = list.Count(); i > 0; --i) {
        const uint16_t at = static_cast<uint16_t>(i - 1);
        binding::Any converted;
        element_->ToRoxAny(converted, list.GetObject(at), flag, context);
        // A sequence of anys stores the converted any itself; for other element types the value is
        // unpacked from it into the slot.
        if (element == binding::AnyType()) {
            sequence.Element<binding::Any>(at) = std::move(converted);
        } else {
            // An element without a value (an unset optional) keeps the
            // remote type's default.
            converted.Get(element, sequence.At(at));
        }
    }
    out.SetSequence(sequence);
}

void TwSequenceType::FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const {
    // Cleared first and set only at the very end, so each early return leaves the void holder and
    // a partly converted list is never handed out.
    out = TwValueHolder();
    if (flag == 0 && IsObjectClass(element_)) {
        ListFromWrapper(out, any);
        return;
    }
    const binding::Sequence* sequence = SequenceIn(any);
    const binding::TypeDescription* element = element_->GetRoxType(flag);
    if (sequence == nullptr || element == nullptr || sequence->ElementType() != element) return;
    // Checked before anything is converted, because the list counts in 16 bits while the sequence
    // length may be larger.
    if (sequence->Length() > TwValueList::kMaxCount) return;

    TwValueHolder result;
    result.CreateDefault(const_cast<TwSequenceType*>(this));
    auto& list = *static_cast<TwValueList*>(result.GetMutableValue());
    for (size_t i = 0; i < sequence->Length(); ++i) {
        TwValueHolder converted;
        if (element == binding::AnyType()) {
            element_->FromRoxAny(converted, sequence->Element<binding::Any>(i), flag);
        } else {
            element_->FromRoxAny(converted, binding::Any(element, sequence->At(i)), flag);
        }
        // One refused element discards the whole result; skipping it would shift the positions of
        // those after it.
        if (converted.GetType() != element_) return;
        if (list.Insert(list.Count(), converted.GetValue()) == nullptr) return;
    }
    out = result;
}

void TwSequenceType::ListFromWrapper(TwValueHolder& out, const binding::Any& any) const {
    binding::Reference<binding::XInterface> reference;
    if (any.Type() != objmodel::XPropertySetListType() || !any.GetInterface(reference)) return;
    // Only a local list wrapper has a list to copy; a peer's list stays with
    // the peer.
    const TwListReferenceForm* form = GetTwListReferenceForm();
    if (form == nullptr || form->copy == nullptr) return;
    TwValueHolder result;
    result.CreateDefault(const_cast<TwSequenceType*>(this));
    // The copy goes into a separate holder, so a refused interface leaves out as the caller
    // cleared it.
    if (!form->copy(reference, *static_cast<TwValueList*>(result.GetMutableValue()))) return;
    out = result;
}

void TwSequenceType::AppendToList(TwValueList& list, const void* value, uint8_t flag) const {
    const auto& values = ListOf(value);
    if (flag != 0) {
        // Passing the call on lets a nested list unfold in turn: with elements [a, b] and [c], the
        // order handed on is c, b, a.
        for (uint16_t i = values.Count(); i > 0; --i) element_->AppendToList(list, values.GetObject(i - 1), flag);
        return;
    }
    binding::UString titles;
    // A list whose elements are not registered objects still adds one entry here, an empty text.
    JoinObjectTitles(this, values, titles);
    AppendToListDefault(GetUStringType(), list, &titles);
}

void SetTwListReferenceForm(const TwListReferenceForm* form) {
    g_listReferenceForm.store(form, std::memory_order_release);
}

const TwListReferenceForm* GetTwListReferenceForm() { return g_listReferenceForm.load(std::memory_order_acquire); }

void JoinObjectTitles(const TwNamedObject* sequenceType, const TwValueList& list, binding::UString& out) {
    out = binding::UString();
    if (sequenceType == nullptr || sequenceType->GetKind() != TwNamedObject::kKindSequence) return;
    const TwNamedObject* element = static_cast<const TwSequenceType*>(sequenceType)->GetElementType();
    if (element->GetKind() != TwNamedObject::kKindObjectClass || list.GetElementType() != element) return;
    const auto* cls = static_cast<const TwObjectClass*>(element);
    const TwPropertyDescriptor* title = cls->GetPropertyDescriptor(cls->GetTitleProperty());
    // The titles are read below by casting the member to a UString, so a title property of another
    // type must be turned away here.
    if (title == nullptr || title->GetType() != GetUStringType()) return;
    std::u16string text;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwObject* object = cls->ObjectFromValue(static_cast<const void*>(list.GetObject(i)));
        // Tests the text so far, not the index: titles "", "A", "B" give "A, B", whereas "A", "",
        // "B" give "A, , B".
        if (!text.empty()) text += u", ";
        text += static_cast<const binding::UString*>(title->MemberOf(*object))->View();
    }
    out = binding::UString(std::move(text));
}
