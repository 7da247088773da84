// The remote forms and the value text of the basic, optional and sequence
// types. Values move into and out of anys only through the remote types' own
// setters and getters, never as raw bytes; an any from a peer is checked
// against the descriptor (type, element type, length) before anything is
// built, and whatever does not fit gives the void holder.
#include "core/values/TwValueRox.h"

#include <string>

#include "core/values/TwObjectClass.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/objmodel/property_set_list.h"

namespace {

using binding::Any;
using binding::TypeDescription;

// ---------------------------------------------------------------------------
// Each representation's remote type and its moves into and out of an any.
// "String" and "TwAny" values have their own conversions; their generic
// forms here are never reached.

const TypeDescription* RoxTypeOf(const uint8_t*) { return binding::BooleanType(); }
const TypeDescription* RoxTypeOf(const int16_t*) { return binding::Int16Type(); }
const TypeDescription* RoxTypeOf(const uint16_t*) { return binding::Int16Type(); }
// Announced as signed 32-bit, in step with PutRox and TakeRox below, which cast the unsigned value
// through SetInt32 and GetInt32. Changing one of the three means changing the others.
const TypeDescription* RoxTypeOf(const uint32_t*) { return binding::Int32Type(); }
const TypeDescription* RoxTypeOf(const int32_t*) { return binding::Int32Type(); }
const TypeDescription* RoxTypeOf(const double*) { return binding::DoubleType(); }
const TypeDescription* RoxTypeOf(const tools::Time*) { return objmodel::TimeType(); }
const TypeDescription* RoxTypeOf(const tools::Date*) { return objmodel::DateType(); }
const TypeDescription* RoxTypeOf(const tools::DateTime*) { return objmodel::DateTimeType(); }
const TypeDescription* RoxTypeOf(const binding::UString*) { return binding::StringType(); }
// No remote type of its own. The overload exists because the instantiations further down include
// tools::String and would not compile without it; the same holds for the TwValueHolder overload
// and for the two PutRox and TakeRox stubs.
const TypeDescription* RoxTypeOf(const tools::String*) { return nullptr; }
const TypeDescription* RoxTypeOf(const TwValueHolder*) { return nullptr; }

// Any nonzero byte becomes true, and TakeRox gives back 1 for true, so a stored 7 returns as 1.
void PutRox(Any& out, uint8_t v) { out.SetBool(v != 0); }
void PutRox(Any& out, int16_t v) { out.SetInt16(v); }
void PutRox(Any& out, uint16_t v) { out.SetUInt16(v); }
// The 32-bit pattern: an unsigned value above INT32_MAX comes back intact.
void PutRox(Any& out, uint32_t v) { out.SetInt32(static_cast<int32_t>(v)); }
void PutRox(Any& out, int32_t v) { out.SetInt32(v); }
void PutRox(Any& out, double v) { out.SetDouble(v); }
void PutRox(Any& out, tools::Time v) { out = objmodel::ToAny(v); }
void PutRox(Any& out, tools::Date v) { out = objmodel::ToAny(v); }
void PutRox(Any& out, const tools::DateTime& v) { out = objmodel::ToAny(v); }
void PutRox(Any& out, const binding::UString& v) { out.SetString(v); }
void PutRox(Any& out, const tools::String&) { out.Clear(); }
void PutRox(Any& out, const TwValueHolder&) { out.Clear(); }

// GetBool decides whether the any fits; v is written only after it succeeds, so a refused any
// leaves the caller's value alone.
bool TakeRox(const Any& in, uint8_t& v) {
    bool b = false;
    if (!in.GetBool(b)) return false;
    v = b ? 1 : 0;
    return true;
}
bool TakeRox(const Any& in, int16_t& v) { return in.GetInt16(v); }
bool TakeRox(const Any& in, uint16_t& v) { return in.GetUInt16(v); }
// Undoes the cast in PutRox: 4000000000 travels as -294967296 and the cast back gives 4000000000
// again.
bool TakeRox(const Any& in, uint32_t& v) {
    int32_t w = 0;
    if (!in.GetInt32(w)) return false;
    v = static_cast<uint32_t>(w);
    return true;
}
bool TakeRox(const Any& in, int32_t& v) { return in.GetInt32(v); }
bool TakeRox(const Any& in, double& v) { return in.GetDouble(v); }
bool TakeRox(const Any& in, tools::Time& v) { return objmodel::FromAny(in, v); }
bool TakeRox(const Any& in, tools::Date& v) { return objmodel::FromAny(in, v); }
bool TakeRox(const Any& in, tools::DateTime& v) { return objmodel::FromAny(in, v); }
bool TakeRox(const Any& in, binding::UString& v) { return in.GetString(v); }
bool TakeRox(const Any&, tools::String&) { return false; }
bool TakeRox(const Any&, TwValueHolder&) { return false; }

// A new holder of type with a copy of value; out is replaced only at the end,
// so value may live in out.
void HoldCopy(TwValueHolder& out, const void* value, const TwNamedObject* type) {
    // Built in a local first: assigning to out earlier could destroy the storage that value points
    // to.
    TwValueHolder result;
    result.CreateCopy(value, const_cast<TwNamedObject*>(type));
    out = result;
}

// Appends a "TwAny" holding a copy of value as type; a full list, or a list
// that does not hold "TwAny" values, takes nothing.
void AppendAny(TwValueList& list, const void* value, TwNamedObject* type) {
    // This check is what makes the cast of the new element to TwValueHolder valid.
    if (list.GetElementType() != GetAnyType()) return;
    // The element is first inserted as an empty "TwAny" at the end and then filled in place.
    // InsertDefault gives null when the list takes no more, and the value is then dropped without
    // a report to the caller.
    auto* holder = static_cast<TwValueHolder*>(list.InsertDefault(list.Count()));
    if (holder != nullptr) holder->SetValue(value, type);
}

void AppendString(TwValueList& list, const binding::UString& text) {
    // The text is stored as "String", not as "UString", so it goes through the narrow conversion
    // first.
    const tools::String narrow(binding::Narrow(text));
    AppendAny(list, &narrow, GetStringType());
}

bool IsObjectClass(const TwNamedObject* type) {
    // Registered and generic classes count alike here, because lists of both travel by reference.
    // FillRoxProperty below is stricter and marks only registered classes as objects.
    return type->GetKind() == TwNamedObject::kKindObjectClass ||
           type->GetKind() == TwNamedObject::kKindGenericObjectClass;
}

// The sequence an any holds, or null when it holds something else.
const binding::Sequence* SequenceIn(const Any& any) {
    // The kind must be checked before the cast, since Value() is untyped. The returned pointer
    // refers to the any's own content, so it must not outlive the any or a change to it.
    if (any.Type()->Kind() != binding::TypeClass::Sequence) return nullptr;
    return static_cast<const binding::Sequence*>(any.Value());
}

// Nesting of "TwAny" conversions on this thread: anys from peers may nest
// sequences of anys as deep as their sender likes.
thread_local int t_anyFromRoxDepth = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Basic types.

template <class T>
const TypeDescription* TwValueType<T>::GetRoxType(uint8_t) const {
    // The null pointer only selects the overload for T; it is not dereferenced.
    return RoxTypeOf(static_cast<const T*>(nullptr));
}

template <class T>
void TwValueType<T>::ToRoxAny(Any& out, const void* value, uint8_t, binding::XInterface*) const {
    // A null value means there is nothing to send, and the any is left void rather than holding a
    // default.
    if (value == nullptr) {
        out.Clear();
        return;
    }
    PutRox(out, Of(value));
}

template <class T>
void TwValueType<T>::FromRoxAny(TwValueHolder& out, const Any& any, uint8_t) const {
    // Value-initialised, then filled by TakeRox. A failed take returns the void holder, so this
    // starting value does not reach the caller.
    T value{};
    if (!TakeRox(any, value)) {
        out = TwValueHolder();
        return;
    }
    HoldCopy(out, &value, this);
}

// The three member templates are defined in this source file, so users elsewhere link only against
// the representations instantiated here. A new representation needs its RoxTypeOf, PutRox and
// TakeRox overloads as well as a line in the list.
#define TW_INSTANTIATE_ROX(T)                                                                            \
    template const TypeDescription* TwValueType<T>::GetRoxType(uint8_t) const;                            \
    template void TwValueType<T>::ToRoxAny(Any&, const void*, uint8_t, binding::XInterface*) const;       \
    template void TwValueType<T>::FromRoxAny(TwValueHolder&, const Any&, uint8_t) const;
TW_INSTANTIATE_ROX(uint8_t)
TW_INSTANTIATE_ROX(int16_t)
TW_INSTANTIATE_ROX(uint16_t)
TW_INSTANTIATE_ROX(uint32_t)
TW_INSTANTIATE_ROX(int32_t)
TW_INSTANTIATE_ROX(double)
TW_INSTANTIATE_ROX(tools::Time)
TW_INSTANTIATE_ROX(tools::Date)
TW_INSTANTIATE_ROX(tools::String)
TW_INSTANTIATE_ROX(TwValueHolder)
TW_INSTANTIATE_ROX(binding::UString)
TW_INSTANTIATE_ROX(tools::DateTime)
#undef TW_INSTANTIATE_ROX

const TypeDescription* TwStringType::GetRoxType(uint8_t) const { return nullptr; }

// Widens the narrow text into a remote string, although GetRoxType gives null for this type. A
// single "String" can therefore be sent, while a sequence of them has no element type and is sent
// as a void any.
void TwStringType::ToRoxAny(Any& out, const void* value, uint8_t, binding::XInterface*) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    out.SetString(binding::Wide(Of(value).view()));
}

// Accepts the same remote string that ToRoxAny produces and narrows it; an any without a string
// gives the void holder.
void TwStringType::FromRoxAny(TwValueHolder& out, const Any& any, uint8_t) const {
    binding::UString text;
    if (!any.GetString(text)) {
        out = TwValueHolder();
        return;
    }
    // tools::String keeps at most 64 KiB; a longer text is cut there.
    const tools::String narrow(binding::Narrow(text));
    HoldCopy(out, &narrow, this);
}

const TypeDescription* TwDurationType::GetRoxType(uint8_t) const { return objmodel::DurationType(); }

// The representation is a plain int32_t, so the generic form would send a bare number. This
// override wraps it in the remote duration type instead, and FromRoxAny accepts only what
// DurationFromAny recognises.
void TwDurationType::ToRoxAny(Any& out, const void* value, uint8_t, binding::XInterface*) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    out = objmodel::DurationToAny(Of(value));
}

void TwDurationType::FromRoxAny(TwValueHolder& out, const Any& any, uint8_t) const {
    int32_t seconds = 0;
    if (!objmodel::DurationFromAny(any, seconds)) {
        out = TwValueHolder();
        return;
    }
    HoldCopy(out, &seconds, this);
}

const TypeDescription* TwAnyType::GetRoxType(uint8_t) const { return binding::AnyType(); }

// Sends the held value in its own remote form, without an extra any around it: a "TwAny" holding
// an int16_t leaves as a 16-bit any. The flag and context pass through, because the held value may
// be a list that needs them.
void TwAnyType::ToRoxAny(Any& out, const void* value, uint8_t flag, binding::XInterface* context) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    const TwValueHolder& inner = Of(value);
    inner.GetType()->ToRoxAny(out, inner.GetValue(), flag, context);
}

// Finds the type that matches the any's remote type, lets it build the value, and wraps the result
// in a "TwAny". Sequences of anys come back here through TwSequenceType::FromRoxAny, which is the
// recursion the thread's counter bounds.
void TwAnyType::FromRoxAny(TwValueHolder& out, const Any& any, uint8_t flag) const {
    // Checked before the guard exists, so a refused call does not change the counter. The refusal
    // spreads outwards: the enclosing sequence sees an element of the wrong type and gives up, and
    // so does each "TwAny" around it, so one element nested too deeply voids the entire value.
    if (t_anyFromRoxDepth >= kMaxNesting) {
        out = TwValueHolder();
        return;
    }
    // The destructor lowers the counter on each way out, early returns included. Without it one
    // refused value would leave the thread's counter raised for later conversions.
    struct DepthGuard {
        DepthGuard() { ++t_anyFromRoxDepth; }
        ~DepthGuard() { --t_anyFromRoxDepth; }
    } guard;

    // An any that holds an any is read through to the value it carries.
    const Any* carried = &any;
    // This walk does not recurse, so the thread's counter does not see it and it needs its own
    // limit. An any of type any that carries nothing ends the walk and is converted as it stands.
    for (int level = 0; carried->Type() == binding::AnyType() && carried->Value() != nullptr; ++level) {
        if (level >= kMaxNesting) {
            out = TwValueHolder();
            return;
        }
        carried = static_cast<const Any*>(carried->Value());
    }
    TwValueHolder inner;
    if (const TwNamedObject* type = FindTypeByRoxType(carried->Type())) {
        // The flag goes on unchanged, so object lists inside the any are read in the same form, by
        // reference or by value, as the caller asked for.
        type->FromRoxAny(inner, *carried, flag);
        // A value its own type refused (too deep, too long, mixed) is not
        // passed off as void.
        if (inner.GetType() == GetVoidType() && !carried->IsVoid()) {
            out = TwValueHolder();
            return;
        }
    }
    HoldCopy(out, &inner, this);
}

void TwUStringType::AppendToList(TwValueList& list, const void* value, uint8_t) const {
    AppendString(list, Of(value));
}

// With flag 0 the text goes in whole, as for "UString"; with another flag each comma token becomes
// an entry of its own.
void TwSplitUStringType::AppendToList(TwValueList& list, const void* value, uint8_t flag) const {
    if (flag == 0) {
        TwUStringType::AppendToList(list, value, flag);
        return;
    }
    const binding::UString& text = Of(value);
    const uint16_t count = CountCommaTokens(text);
    // An empty text has no tokens but still adds one empty entry, so a value is not lost from the
    // list without trace.
    if (count == 0) {
        AppendString(list, binding::UString());
        return;
    }
    // Tokens are appended from last to first: "a, b, c" adds "c", "b", "a".
    // TwSequenceType::AppendToList walks backwards too, so a sequence of such texts comes out
    // reversed as a whole. The index counts down to 1 and is used less one, because an unsigned
    // counter cannot go below zero to end the loop.
    for (uint16_t i = count; i > 0; --i) {
        binding::UString token;
        GetCommaToken(text, token, static_cast<uint16_t>(i - 1));
        AppendString(list, token);
    }
}

// ---------------------------------------------------------------------------
// Optional types.

const TypeDescription* TwOptionalType::GetRoxType(uint8_t flag) const { return target_->GetRoxType(flag); }

void TwOptionalType::ToRoxAny(Any& out, const void* value, uint8_t flag, binding::XInterface* context) const {
    // An unset optional and a null value are treated alike: both leave as a void any, which
    // FromRoxAny turns back into an unset optional.
    const void* pointee = value != nullptr ? GetPointee(value) : nullptr;
    if (pointee == nullptr) {
        out.Clear();
        return;
    }
    target_->ToRoxAny(out, pointee, flag, context);
}

void TwOptionalType::FromRoxAny(TwValueHolder& out, const Any& any, uint8_t flag) const {
    TwValueHolder result;
    // The result starts as an unset optional and is returned like that for a void any. So "no
    // value" gives a holder of this optional type, whereas a value that does not fit gives the
    // void holder; callers can tell the two apart by the type.
    result.CreateDefault(const_cast<TwOptionalType*>(this));
    if (!any.IsVoid()) {
        TwValueHolder converted;
        target_->FromRoxAny(converted, any, flag);
        // The target type reports a refusal by a holder of another type, the void one, so
        // comparing types is the test for success. It must come before the assignment, which reads
        // the converted value as the target's representation.
        if (converted.GetType() != target_) {
            out = TwValueHolder();
            return;
        }
        AssignOptionalValue(this, converted.GetValue(), result.GetMutableValue());
    }
    out = result;
}

void TwOptionalType::AppendToList(TwValueList& list, const void* value, uint8_t flag) const {
    if (const void* pointee = GetPointee(value)) {
        target_->AppendToList(list, pointee, flag);
        return;
    }
    // An unset optional still takes up a place in a "TwAny" list, as an empty entry; a list of
    // another element type gets nothing.
    if (list.GetElementType() == GetAnyType()) list.InsertDefault(list.Count());
}

// ---------------------------------------------------------------------------
// Sequence types.

const TypeDescription* TwSequenceType::GetRoxType(uint8_t flag) const {
    // Flag 0 presents lists of objects as one interface, the property set list. Other flags, and
    // other element types, use a sequence of the element's remote type, or null when the element
    // has none, as for "String". ToRoxAny and FromRoxAny make the same choice and must stay in
    // step with this.
    if (flag == 0 && IsObjectClass(element_)) return objmodel::XPropertySetListType();
    const TypeDescription* element = element_->GetRoxType(flag);
    return element != nullptr ? element->SequenceType() : nullptr;
}

void TwSequenceType::ToRoxAny(Any& out, const void* value, uint8_t flag, binding::XInterface* context) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    // The wrapper presents the list itself, so it needs the list writable.
    TwValueList& list = *static_cast<TwValueList*>(const_cast<void*>(value));
    // Generic classes go by reference too, so the any always has the type
    // that GetRoxType announces.
    if (flag == 0 && IsObjectClass(element_)) {
        // Cleared first, so the any stays void when no reference form is installed or it cannot
        // wrap.
        out.Clear();
        const TwListReferenceForm* form = GetTwListReferenceForm();
        if (form != nullptr && form->wrap != nullptr) form->wrap(out, list, context);
        return;
    }
    // Without a remote element type no sequence can be built, so the list leaves as a void any.
    const TypeDescription* element = element_->GetRoxType(flag);
    if (element == nullptr) {
        out.Clear();
        return;
    }
    // The sequence is created at its full length with default elements, and each is then filled by
    // index. The order in which the loop runs therefore does not affect the order of the result.
    binding::Sequence sequence(element, list.Count());
    for (uint16_t i = list.Count(); i > 0; --i) {
        const uint16_t at = static_cast<uint16_t>(i - 1);
        Any converted;
        element_->ToRoxAny(converted, list.GetObject(at), flag, context);
        // In a sequence of anys the slot is itself an any and takes the converted one whole, type
        // included. Other slots hold the bare value, which Get copies out only if it fits the
        // element type.
        if (element == binding::AnyType()) {
            sequence.Element<Any>(at) = std::move(converted);
        } else {
            // An element without a value (an unset optional) keeps the
            // remote type's default.
            converted.Get(element, sequence.At(at));
        }
    }
    out.SetSequence(sequence);
}

void TwSequenceType::FromRoxAny(TwValueHolder& out, const Any& any, uint8_t flag) const {
    // Void from the start, so each early return below already reports a refusal, including those
    // inside ListFromWrapper.
    out = TwValueHolder();
    if (flag == 0 && IsObjectClass(element_)) {
        ListFromWrapper(out, any);
        return;
    }
    const binding::Sequence* sequence = SequenceIn(any);
    const TypeDescription* element = element_->GetRoxType(flag);
    // Element types must be the same descriptor, with no widening: a sequence of 16-bit numbers is
    // refused for a list of 32-bit ones.
    if (sequence == nullptr || element == nullptr || sequence->ElementType() != element) return;
    // Checked before anything is converted, so an oversized sequence from a peer costs no work and
    // is refused rather than cut.
    if (sequence->Length() > TwValueList::kMaxCount) return;

    TwValueHolder result;
    result.CreateDefault(const_cast<TwSequenceType*>(this));
    auto& list = *static_cast<TwValueList*>(result.GetMutableValue());
    for (size_t i = 0; i < sequence->Length(); ++i) {
        // Each element passes through its own type's conversion and checks. An any slot is handed
        // over directly, while a bare slot is first given its type by wrapping it in an any.
        TwValueHolder converted;
        if (element == binding::AnyType()) {
            element_->FromRoxAny(converted, sequence->Element<Any>(i), flag);
        } else {
            element_->FromRoxAny(converted, Any(element, sequence->At(i)), flag);
        }
        // One element that does not fit refuses the entire list. The partly filled result is local
        // and is dropped, so the caller sees either a complete list or the void holder.
        if (converted.GetType() != element_) return;
        if (list.Insert(list.Count(), converted.GetValue()) == nullptr) return;
    }
    out = result;
}

// Writes out only on success. FromRoxAny has already made it void, and another caller would have
// to do the same.
void TwSequenceType::ListFromWrapper(TwValueHolder& out, const Any& any) const {
    binding::Reference<binding::XInterface> reference;
    // Both tests are needed: the type must be exactly the property set list, and the any must
    // really yield an interface.
    if (any.Type() != objmodel::XPropertySetListType() || !any.GetInterface(reference)) return;
    // Only a local list wrapper has a list to copy; a peer's list stays with
    // the peer.
    const TwListReferenceForm* form = GetTwListReferenceForm();
    if (form == nullptr || form->copy == nullptr) return;
    TwValueHolder result;
    result.CreateDefault(const_cast<TwSequenceType*>(this));
    // The copy goes into a fresh list, so a failure halfway leaves nothing partial in out.
    if (!form->copy(reference, *static_cast<TwValueList*>(result.GetMutableValue()))) return;
    out = result;
}

// With a flag, each element adds its own entries, last element first. With flag 0 the list adds a
// single "UString" entry with the joined titles, which is empty text for lists without titles.
void TwSequenceType::AppendToList(TwValueList& list, const void* value, uint8_t flag) const {
    const auto& values = *static_cast<const TwValueList*>(value);
    if (flag != 0) {
        for (uint16_t i = values.Count(); i > 0; --i) element_->AppendToList(list, values.GetObject(i - 1), flag);
        return;
    }
    binding::UString titles;
    JoinObjectTitles(this, values, titles);
    AppendAny(list, &titles, GetUStringType());
}

// ---------------------------------------------------------------------------
// Holders, property descriptions and texts.

void TwValueHolder::ToRoxAny(Any& out) const { GetType()->ToRoxAny(out, GetValue(), 0, nullptr); }

// Lets the any's own remote type choose the value type and gives the value directly, not wrapped
// in a "TwAny" as TwAnyType::FromRoxAny does. A remote type without a registered match gives the
// void holder.
void HolderFromRoxAny(TwValueHolder& out, const Any& any) {
    const TwNamedObject* type = FindTypeByRoxType(any.Type());
    if (type == nullptr) {
        out = TwValueHolder();
        return;
    }
    type->FromRoxAny(out, any, 0);
}

// The optional is unwrapped first, then the sequence, so an optional list of registered objects
// gets kDefault, kOptional and kObject: 0x0002 | 0x0001 | 0x0010 = 0x0013.
void FillRoxProperty(const TwNamedObject* type, binding::Property& out, uint8_t flag) {
    out.handle = -1;
    out.attributes = TwRoxAttribute::kDefault;
    if (type->GetKind() == TwNamedObject::kKindOptional) {
        out.attributes |= TwRoxAttribute::kOptional;
        type = static_cast<const TwOptionalType*>(type)->GetTarget();
    }
    // Kept apart from type: the element decides only the object mark, while the remote type below
    // is still that of the sequence itself.
    const TwNamedObject* object = type;
    if (type->GetKind() == TwNamedObject::kKindSequence) {
        object = static_cast<const TwSequenceType*>(type)->GetElementType();
    }
    if (object->GetKind() == TwNamedObject::kKindObjectClass) out.attributes |= TwRoxAttribute::kObject;
    out.type = type->GetRoxType(flag);
}

void JoinObjectTitles(const TwNamedObject* sequenceType, const TwValueList& list, binding::UString& out) {
    // Emptied before the checks, so each early return leaves an empty text and not the caller's
    // old one.
    out = binding::UString();
    if (sequenceType == nullptr || sequenceType->GetKind() != TwNamedObject::kKindSequence) return;
    const TwNamedObject* element = static_cast<const TwSequenceType*>(sequenceType)->GetElementType();
    // The list's own element type is compared too, because the objects are about to be read
    // through this class's descriptors.
    if (element->GetKind() != TwNamedObject::kKindObjectClass || list.GetElementType() != element) return;
    const auto* cls = static_cast<const TwObjectClass*>(element);
    const TwPropertyDescriptor* title = cls->GetPropertyDescriptor(cls->GetTitleProperty());
    // The loop reads the member as a UString without a further check, so a title property of
    // another type must be turned away here.
    if (title == nullptr || title->GetType() != GetUStringType()) return;
    std::u16string text;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwObject* object = cls->ObjectFromValue(static_cast<const void*>(list.GetObject(i)));
        // The test looks at the text so far, not at the index: titles "", "A" give "A", while "A",
        // "", "B" give "A, , B".
        if (!text.empty()) text += u", ";
        text += static_cast<const binding::UString*>(title->MemberOf(*object))->View();
    }
    out = binding::UString(std::move(text));
}

uint16_t CountCommaTokens(const binding::UString& text) {
    // Counts above 65535 are held at that value so they do not wrap: 65536 tokens would otherwise
    // become 0 and look like an empty text. Tokens beyond the limit are not reached by a split.
    const int32_t count = text.TokenCount(u',');
    return count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count);
}

void GetCommaToken(const binding::UString& text, binding::UString& out, uint16_t index) {
    // Held in a named variable because token is only a view into it.
    const binding::UString piece = text.Token(index, u',');
    const std::u16string_view token = piece.View();
    const size_t first = token.find_first_not_of(u' ');
    // A token of blanks alone, or an empty one as between two commas, gives an empty text; without
    // this return the length below would be computed from npos.
    if (first == std::u16string_view::npos) {
        out = binding::UString();
        return;
    }
    const size_t last = token.find_last_not_of(u' ');
    // Both ends are inclusive, hence the plus one: for " b c " first is 1 and last is 3, giving
    // the 3 characters "b c". Only the space character is trimmed, not tabs.
    out = binding::UString(token.substr(first, last - first + 1));
}
