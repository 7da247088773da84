// Member access of the remote structs. Whatever a peer sends is checked
// before it lands in a struct: a member of the wrong remote type is ignored,
// a list longer than a value list holds is refused, and a typed value whose
// type name is unknown or whose bytes do not read back becomes void.
#include "core/remote/TwScheduleRoxTypes.h"

#include <array>
#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/marshal.h"
#include "platform/binding/native_type.h"
#include "platform/binding/record_type.h"
#include "platform/binding/sequence.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::Any;
using binding::MemberAccess;
using binding::Sequence;
using binding::TypeDescription;

// ---------------------------------------------------------------------------
// Typed values as a type name and the value's stream form.

void HolderToBytes(const TwValueHolder& holder, Sequence& out) {
    tools::MemoryStream stream;
    stream.SetVersion(kTwStreamVersionCurrent);
    holder.GetType()->Write(holder.GetValue(), stream);
    // A value that cannot be written must not arrive as another one.
    if (!stream.Good()) throw binding::RbSystemException(u"value cannot be written for the peer");
    out = Sequence(binding::ByteType(), stream.GetData(), stream.GetLength());
}

// Reads over the holder's current type; a failed read leaves it void.
void HolderFromBytes(TwValueHolder& holder, const Sequence& bytes) {
    tools::MemoryStream stream(bytes.Data(), static_cast<uint32_t>(bytes.Length()));
    stream.SetVersion(kTwStreamVersionCurrent);
    TwValueHolder fresh;
    fresh.CreateDefault(holder.GetType());
    holder.GetType()->Read(fresh.GetMutableValue(), stream);
    holder = stream.Good() ? fresh : TwValueHolder();
}

// Sequence ("[]") and optional ("?") levels a peer's type name may stack.
constexpr size_t kMaxTypeNesting = 32;

size_t NestingOf(std::u16string_view name) {
    size_t levels = 0;
    for (;;) {
        if (name.starts_with(u"[]")) {
            name.remove_prefix(2);
        } else if (name.starts_with(u"?")) {
            name.remove_prefix(1);
        } else {
            return levels;
        }
        ++levels;
    }
}

// A name from a peer makes a type only over a registered one and within the
// nesting cap, so a peer cannot make the process build types without end.
const std::array<MemberAccess<TwValueHolder>, 2> kAnyMembers{{
    {[](Any& out, const TwValueHolder& h) { out.SetString(h.GetType()->GetName()); },
     [](TwValueHolder& h, const Any& in) {
         binding::UString name;
         if (!in.GetString(name)) return;
         if (NestingOf(name.View()) > kMaxTypeNesting || !h.SetTypeByName(name)) h = TwValueHolder();
     }},
    {[](Any& out, const TwValueHolder& h) {
         Sequence bytes;
         HolderToBytes(h, bytes);
         out.SetSequence(bytes);
     },
     [](TwValueHolder& h, const Any& in) {
         if (const auto* bytes = in.ValueAs<Sequence>(binding::ByteType()->SequenceType())) HolderFromBytes(h, *bytes);
     }},
}};

// ---------------------------------------------------------------------------
// Lists of structs and sequences of their remote type.

template <class E>
Sequence StructsToSequence(const TwValueList& list, const TypeDescription* type) {
    if (list.GetElementType() != E::StaticDescriptor()) {
        throw binding::RbSystemException(u"list of another element type");
    }
    Sequence out(type, list.Count());
    for (uint16_t i = list.Count(); i > 0; --i) {
        out.Element<E>(i - 1) = *static_cast<const E*>(list.GetObject(static_cast<uint16_t>(i - 1)));
    }
    return out;
}

// False, the list unchanged, when the sequence does not fit the list.
template <class E>
bool AppendStructs(TwValueList& list, const Sequence& sequence, const TypeDescription* type) {
    if (list.GetElementType() != E::StaticDescriptor() || sequence.ElementType() != type) return false;
    if (sequence.Length() > static_cast<size_t>(TwValueList::kMaxCount - list.Count())) return false;
    for (size_t i = 0; i < sequence.Length(); ++i) list.Insert(list.Count(), &sequence.Element<E>(i));
    return true;
}

// ---------------------------------------------------------------------------
// Member accessors.

template <class S, auto M>
MemberAccess<S> Text() {
    return {[](Any& out, const S& s) { out.SetString(s.*M); }, [](S& s, const Any& in) { in.GetString(s.*M); }};
}

template <class S, auto M>
MemberAccess<S> Word() {
    return {[](Any& out, const S& s) { out.SetUInt16(s.*M); }, [](S& s, const Any& in) { in.GetUInt16(s.*M); }};
}

template <class S, auto M>
MemberAccess<S> Typed() {
    return {[](Any& out, const S& s) { out.Set(GetTwAnyRoxType(), &(s.*M)); },
            [](S& s, const Any& in) {
                if (const auto* h = in.ValueAs<TwValueHolder>(GetTwAnyRoxType())) s.*M = *h;
            }};
}

// A list member; a sequence that does not fit leaves the list as it was.
template <class S, auto M, class E, const TypeDescription* (*ElementType)()>
MemberAccess<S> List() {
    return {[](Any& out, const S& s) { out.SetSequence(StructsToSequence<E>(s.*M, ElementType())); },
            [](S& s, const Any& in) {
                const auto* sequence = in.ValueAs<Sequence>(ElementType()->SequenceType());
                if (sequence == nullptr) return;
                TwStructList<E> fresh;
                if (AppendStructs<E>(fresh, *sequence, ElementType())) s.*M = fresh;
            }};
}

template <class T, size_t N>
using StructType = binding::detail::Immortal<const binding::RecordTypeDescription<T, N>>;

// ---------------------------------------------------------------------------
// Marshallers of the struct lists by sequence name.

// False when the name is taken already.
template <class E, const TypeDescription* (*ElementType)()>
bool RegisterListMarshaller(const char16_t* name) {
    return binding::RegisterSequenceMarshaller(
        name,
        [](binding::MarshalStream& stream, const void* list) {
            binding::WriteSequence(stream, StructsToSequence<E>(*static_cast<const TwValueList*>(list), ElementType()));
        },
        [](binding::MarshalStream& stream, void* list) {
            Sequence sequence(ElementType());
            binding::ReadSequence(stream, sequence);
            if (!AppendStructs<E>(*static_cast<TwValueList*>(list), sequence, ElementType())) {
                throw binding::RbSystemException(u"sequence does not fit the list");
            }
        });
}

// The names registered here, so another registrant keeps its own.
constexpr const char16_t* kListNames[] = {
    u"[]kelvarn.schedule.TwPropertyName",  u"[]kelvarn.schedule.TwPropertyInfx",
    u"[]kelvarn.schedule.TwPropertyQuery", u"[]kelvarn.schedule.TwPropertyValue",
    u"[]kelvarn.schedule.TwPropertySetUpdate",
};
constexpr size_t kListCount = std::size(kListNames);
std::mutex g_listLock;
bool g_listRegistered[kListCount] = {};  // guarded by g_listLock

void ReportList(const char16_t* name, const char* what) noexcept {
    try {
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwScheduleRoxTypes",
                        "the list " + binding::Narrow(binding::UString(name)) + " " + what);
    } catch (...) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwScheduleRoxTypes", what);
    }
}

}  // namespace

const TypeDescription* GetTwAnyRoxType() {
    static StructType<TwValueHolder, 2> type(u"kelvarn.schedule.TwAny", kAnyMembers);
    return type.get();
}

const TypeDescription* GetTwPropertyNameRoxType() {
    static const std::array<MemberAccess<TwPropertyName>, 1> members{
        Text<TwPropertyName, &TwPropertyName::PropertyName>()};
    static StructType<TwPropertyName, 1> type(u"kelvarn.schedule.TwPropertyName", members);
    return type.get();
}

const TypeDescription* GetTwPropertyValueRoxType() {
    using S = TwPropertyValue;
    static const std::array<MemberAccess<S>, 2> members{Text<S, &S::PropertyName>(), Typed<S, &S::Value>()};
    static StructType<S, 2> type(u"kelvarn.schedule.TwPropertyValue", members);
    return type.get();
}

const TypeDescription* GetTwPropertyQueryRoxType() {
    using S = TwPropertyQuery;
    static const std::array<MemberAccess<S>, 3> members{Text<S, &S::PropertyName>(), Word<S, &S::Operator>(),
                                                        Typed<S, &S::Value>()};
    static StructType<S, 3> type(u"kelvarn.schedule.TwPropertyQuery", members);
    return type.get();
}

const TypeDescription* GetTwPropertySetQueryRoxType() {
    using S = TwPropertySetQuery;
    static const std::array<MemberAccess<S>, 2> members{
        Word<S, &S::Type>(), List<S, &S::Query, TwPropertyQuery, GetTwPropertyQueryRoxType>()};
    static StructType<S, 2> type(u"kelvarn.schedule.TwPropertySetQuery", members);
    return type.get();
}

const TypeDescription* GetTwPropertySetUpdateRoxType() {
    using S = TwPropertySetUpdate;
    static const std::array<MemberAccess<S>, 3> members{
        Text<S, &S::Uid>(), Word<S, &S::Type>(), List<S, &S::Values, TwPropertyValue, GetTwPropertyValueRoxType>()};
    static StructType<S, 3> type(u"kelvarn.schedule.TwPropertySetUpdate", members);
    return type.get();
}

const TypeDescription* GetTwPropertyInfoRoxType() {
    using S = TwPropertyInfx;
    static const std::array<MemberAccess<S>, 4> members{Text<S, &S::PropertyName>(), Text<S, &S::Type>(),
                                                        Typed<S, &S::Default>(), Word<S, &S::Flags>()};
    static StructType<S, 4> type(u"kelvarn.schedule.TwPropertyInfo", members);
    return type.get();
}

namespace {

template <class E>
void PutList(Any& out, const TwValueList& list, const TypeDescription* type) {
    out.SetSequence(StructsToSequence<E>(list, type));
}

template <class E>
bool TakeList(const Any& in, TwValueList& list, const TypeDescription* type) {
    const auto* sequence = in.ValueAs<Sequence>(type->SequenceType());
    return sequence != nullptr && AppendStructs<E>(list, *sequence, type);
}

}  // namespace

void ListToAny(Any& out, const TwPropertyNameList& list) {
    PutList<TwPropertyName>(out, list, GetTwPropertyNameRoxType());
}
void ListToAny(Any& out, const TwPropertyValueList& list) {
    PutList<TwPropertyValue>(out, list, GetTwPropertyValueRoxType());
}
void ListToAny(Any& out, const TwPropertyQueryList& list) {
    PutList<TwPropertyQuery>(out, list, GetTwPropertyQueryRoxType());
}
void ListToAny(Any& out, const TwPropertySetUpdateList& list) {
    PutList<TwPropertySetUpdate>(out, list, GetTwPropertySetUpdateRoxType());
}
void ListToAny(Any& out, const TwPropertyInfxList& list) {
    PutList<TwPropertyInfx>(out, list, GetTwPropertyInfoRoxType());
}
bool ListFromAny(const Any& in, TwPropertyNameList& list) {
    return TakeList<TwPropertyName>(in, list, GetTwPropertyNameRoxType());
}
bool ListFromAny(const Any& in, TwPropertyValueList& list) {
    return TakeList<TwPropertyValue>(in, list, GetTwPropertyValueRoxType());
}
bool ListFromAny(const Any& in, TwPropertyQueryList& list) {
    return TakeList<TwPropertyQuery>(in, list, GetTwPropertyQueryRoxType());
}
bool ListFromAny(const Any& in, TwPropertySetUpdateList& list) {
    return TakeList<TwPropertySetUpdate>(in, list, GetTwPropertySetUpdateRoxType());
}
bool ListFromAny(const Any& in, TwPropertyInfxList& list) {
    return TakeList<TwPropertyInfx>(in, list, GetTwPropertyInfoRoxType());
}

const TypeDescription* GetPropertyNameSeqRoxType() { return GetTwPropertyNameRoxType()->SequenceType(); }
const TypeDescription* GetPropertyInfxSeqRoxType() { return GetTwPropertyInfoRoxType()->SequenceType(); }
const TypeDescription* GetPropertyQuerySeqRoxType() { return GetTwPropertyQueryRoxType()->SequenceType(); }
const TypeDescription* GetPropertyValueSeqRoxType() { return GetTwPropertyValueRoxType()->SequenceType(); }
const TypeDescription* GetPropertySetUpdateSeqRoxType() { return GetTwPropertySetUpdateRoxType()->SequenceType(); }

void RegisterStructListMarshallers() {
    using Register = bool (*)(const char16_t*);
    static constexpr Register kRegister[kListCount] = {
        RegisterListMarshaller<TwPropertyName, GetTwPropertyNameRoxType>,
        RegisterListMarshaller<TwPropertyInfx, GetTwPropertyInfoRoxType>,
        RegisterListMarshaller<TwPropertyQuery, GetTwPropertyQueryRoxType>,
        RegisterListMarshaller<TwPropertyValue, GetTwPropertyValueRoxType>,
        RegisterListMarshaller<TwPropertySetUpdate, GetTwPropertySetUpdateRoxType>,
    };
    std::lock_guard<std::mutex> hold(g_listLock);
    for (size_t i = 0; i < kListCount; ++i) {
        if (g_listRegistered[i]) continue;
        g_listRegistered[i] = kRegister[i](kListNames[i]);
        if (!g_listRegistered[i]) ReportList(kListNames[i], "is marshalled by another registrant");
    }
}

void UnregisterStructListMarshallers() noexcept {
    std::lock_guard<std::mutex> hold(g_listLock);
    for (size_t i = 0; i < kListCount; ++i) {
        if (g_listRegistered[i] && !binding::UnregisterSequenceMarshaller(kListNames[i])) {
            ReportList(kListNames[i], "was gone");
        }
        g_listRegistered[i] = false;
    }
}

const TypeDescription* GetAccessDeniedExceptionRoxType() {
    static binding::detail::Immortal<const binding::NativeTypeDescription<binding::AccessDeniedException>> type(
        binding::TypeClass::Exception, binding::AccessDeniedException::kTypeName);
    return type.get();
}

const TypeDescription* GetContainerNotExistsExceptionRoxType() {
    static binding::detail::Immortal<const binding::NativeTypeDescription<binding::ContainerNotExistsException>>
        type(binding::TypeClass::Exception, binding::ContainerNotExistsException::kTypeName);
    return type.get();
}
