// Struct type descriptions of plain C++ records, their members given as a
// table of pointers to members in wire order. A member that is a type
// description travels as the type's name.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/native_type.h"
#include "platform/binding/sequence.h"

#include <array>
#include <cstddef>

namespace binding {

// Both entries are plain function pointers that hide the member's own type, so members of
// different types fit one uniform table, and that table can be a compile-time constant.
template <class T>
struct MemberAccess {
    void (*get)(Any& out, const T& record);
    void (*set)(T& record, const Any& in);
};

namespace detail {

inline void PutMember(Any& out, const UString& v) { out.SetString(v); }
inline void PutMember(Any& out, bool v) { out.SetBool(v); }
inline void PutMember(Any& out, int16_t v) { out.SetInt16(v); }
inline void PutMember(Any& out, uint16_t v) { out.SetUInt16(v); }
inline void PutMember(Any& out, int32_t v) { out.SetInt32(v); }
inline void PutMember(Any& out, double v) { out.SetDouble(v); }
inline void PutMember(Any& out, const Any& v) { out = v; }
inline void PutMember(Any& out, const Reference<XInterface>& v) { out.SetInterface(v); }
inline void PutMember(Any& out, const Sequence& v) { out.SetSequence(v); }
// A null description travels as an empty string, which the matching TakeMember turns back into
// null.
inline void PutMember(Any& out, const TypeDescription* v) { out.SetString(v ? v->Name() : UString()); }

// These overloads return nothing, so a caller of SetMember does not learn whether the value had
// the member's type.
inline void TakeMember(const Any& in, UString& v) { in.GetString(v); }
inline void TakeMember(const Any& in, bool& v) { in.GetBool(v); }
inline void TakeMember(const Any& in, int16_t& v) { in.GetInt16(v); }
inline void TakeMember(const Any& in, uint16_t& v) { in.GetUInt16(v); }
inline void TakeMember(const Any& in, int32_t& v) { in.GetInt32(v); }
inline void TakeMember(const Any& in, double& v) { in.GetDouble(v); }
inline void TakeMember(const Any& in, Any& v) { v = in; }
inline void TakeMember(const Any& in, Reference<XInterface>& v) { in.GetInterface(v); }
// Only a sequence of the member's own element type: a peer may send another.
inline void TakeMember(const Any& in, Sequence& v) {
    // The expected type is read from the sequence already in the record, so a record must
    // construct such a member with its element type. A default Sequence has void elements and
    // would ask for a sequence of void.
    if (const Sequence* s = in.ValueAs<Sequence>(v.ElementType()->SequenceType())) v = *s;
}
inline void TakeMember(const Any& in, const TypeDescription*& v) {
    UString name;
    if (in.GetString(name)) v = name.IsEmpty() ? nullptr : FindType(name);
}

template <class>
struct MemberOf;
// Finds the class a member pointer belongs to: &EventObject::source yields EventObject. The
// general template has no body, so other arguments fail to compile.
template <class C, class V>
struct MemberOf<V C::*> {
    using Record = C;
};

}  // namespace detail

// The accessors of one member: Member<&Record::field>().
template <auto M>
constexpr MemberAccess<typename detail::MemberOf<decltype(M)>::Record> Member() {
    using Record = typename detail::MemberOf<decltype(M)>::Record;
    // The lambdas capture nothing, since M is a template argument, and so convert to function
    // pointers. The type of r.*M picks the overload, so a new member type needs both a PutMember
    // and a TakeMember.
    return {[](Any& out, const Record& r) { detail::PutMember(out, r.*M); },
            [](Record& r, const Any& in) { detail::TakeMember(in, r.*M); }};
}

template <class T, size_t N>
class RecordTypeDescription : public NativeTypeDescription<T> {
public:
    RecordTypeDescription(UString name, const std::array<MemberAccess<T>, N>& members)
        : NativeTypeDescription<T>(TypeClass::Struct, std::move(name)), members_(members) {}

    uint32_t MemberCount() const noexcept override { return static_cast<uint32_t>(N); }
    void GetMember(Any& out, const void* value, uint32_t member) const override {
        // The cast is unchecked: value must point to a live T. With N = 1, member 0 reaches the
        // table and member 1 clears out; SetMember ignores such an index.
        if (member < N)
            members_[member].get(out, *static_cast<const T*>(value));
        else
            out.Clear();
    }
    void SetMember(void* value, uint32_t member, const Any& in) const override {
        if (member < N) members_[member].set(*static_cast<T*>(value), in);
    }

private:
    const std::array<MemberAccess<T>, N> members_;
};

}  // namespace binding
