// The descriptor of a struct class: a registered object class whose
// instances are one plain C++ struct S (see TwStruct.h for how such a struct
// is written), with the property table's rows and the helpers that state
// them. TwStructClass<S> constructs, copies and destroys instances with S's
// own operations and places the rows' members at the offsets of a sample
// instance. A descriptor is made after its parent's and after those of the
// struct classes its properties hold, so it is destroyed before them: their
// default objects and derived types hold values of it.
#pragma once

#include <cassert>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

#include "core/values/TwNamedObject.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwStructSide.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

// One row of a struct's property table, in handle order.
template <class S>
struct TwStructProperty {
    const char16_t* name;
    TwNamedObject* (*type)();
    void* (*member)(S&);  // the member's value storage (in a side block: the block made)
    uint32_t size;        // the member's bytes: must be the type's GetSize
    uint32_t flags;
    // A member of a side block (TwStructSide.h): how the block is reached
    // and where its holder lies; nulls for a member of S itself.
    const TwSideAccess* side = nullptr;
    void* (*holder)(S&) = nullptr;
};

namespace tw_struct_detail {
template <class>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
    using Record = C;
    using Value = V;
};
}  // namespace tw_struct_detail

// The row of member M: TwStructMember<&S::Uid>(u"Uid", &GetUStringType).
// A list member is handed out as its TwValueList, the sequence types' value.
template <auto M>
constexpr auto TwStructMember(const char16_t* name, TwNamedObject* (*type)(), uint32_t flags = 0) {
    using Record = typename tw_struct_detail::MemberOf<decltype(M)>::Record;
    using Value = typename tw_struct_detail::MemberOf<decltype(M)>::Value;
    void* (*member)(Record&) = [](Record& record) -> void* {
        if constexpr (std::is_base_of_v<TwValueList, Value>) {
            return static_cast<TwValueList*>(&(record.*M));
        } else {
            return &(record.*M);
        }
    };
    return TwStructProperty<Record>{name, type, member, static_cast<uint32_t>(sizeof(Value)), flags};
}

// The row of member M of the side block that member H of S holds (a
// TwStructSide<B>): TwStructSideMember<&S::details, &B::Notes>(u"Notes", ...).
template <auto H, auto M>
constexpr auto TwStructSideMember(const char16_t* name, TwNamedObject* (*type)(), uint32_t flags = 0) {
    using Record = typename tw_struct_detail::MemberOf<decltype(H)>::Record;
    using Side = typename tw_struct_detail::MemberOf<decltype(H)>::Value;
    using Block = typename tw_struct_detail::MemberOf<decltype(M)>::Record;
    using Value = typename tw_struct_detail::MemberOf<decltype(M)>::Value;
    static_assert(std::is_same_v<Side, TwStructSide<Block>>);
    void* (*member)(Record&) = [](Record& record) -> void* {
        Block& block = (record.*H).Edit();
        if constexpr (std::is_base_of_v<TwValueList, Value>) {
            return static_cast<TwValueList*>(&(block.*M));
        } else {
            return &(block.*M);
        }
    };
    void* (*holder)(Record&) = [](Record& record) -> void* { return &(record.*H); };
    return TwStructProperty<Record>{name,    type, member, static_cast<uint32_t>(sizeof(Value)), flags,
                                    &kTwStructSideAccess<Block>, holder};
}

template <class S>
using TwStructTable = std::span<const TwStructProperty<S>>;

// Row types of struct members: the class of S, initialised, and []S.
template <class S>
TwNamedObject* TwStructType() {
    TwObjectClass* cls = S::StaticDescriptor();
    cls->EnsureInitialized();
    return cls;
}
template <class S>
TwNamedObject* TwStructSequenceType() {
    return GetSequenceType(TwStructType<S>());
}

template <class S>
class TwStructClass final : public TwObjectClass {
    using Parent = typename S::ParentStruct;
    static_assert(std::is_base_of_v<TwObject, S>);
    static_assert(std::is_void_v<Parent> || std::is_base_of_v<Parent, S>);

public:
    TwStructClass() : TwObjectClass(S::kClassVersion, binding::UString(S::kClassName), kKindObjectClass) {}
    ~TwStructClass() override { DropDefaultObject(); }

    void Construct(void* storage) const override {
        if (storage != nullptr) ::new (storage) S();
    }
    // S's copy: what Construct and Assign give (a copy takes no wrapper), without
    // building defaults first, some of which read the clock.
    void ConstructCopy(void* storage, const void* source) const override {
        ::new (storage) S(*static_cast<const S*>(source));
    }
    void Destruct(void* storage) const override {
        if (storage == nullptr) return;
        S* instance = static_cast<S*>(storage);
        instance->DetachWrapper();
        instance->~S();
    }
    // Every member, properties or not. The wrapper stays: unlinked, it would not learn when the object dies.
    void Assign(const void* source, void* destination) const override {
        *static_cast<S*>(destination) = *static_cast<const S*>(source);
    }
    uint32_t GetSize() const override { return sizeof(S); }
    // A struct that mends what it read (drops an entry it no longer offers,
    // say) does so in its AfterRead, after every read of a whole object.
    void Read(void* value, tools::Stream& stream) const override {
        TwObjectClass::Read(value, stream);
        if constexpr (requires(S& s) { s.AfterRead(); }) static_cast<S*>(value)->AfterRead();
    }
    using TwObjectClass::ObjectFromValue;
    using TwObjectClass::ValueFromObject;
    TwObject* ObjectFromValue(void* value) const override { return static_cast<S*>(value); }
    void* ValueFromObject(TwObject* object) const override {
        assert(dynamic_cast<S*>(object) != nullptr);
        return static_cast<S*>(object);
    }

    void Initialize() override {
        if constexpr (std::is_void_v<Parent>) {
            InitializeRoot();
        } else {
            TwObjectClass* parent = Parent::StaticDescriptor();
            parent->EnsureInitialized();
            InitializeWithParent(parent);
        }
    }

    // The target's instances must be S or derive from it. Offsets count from
    // the TwObject base, which S and every struct derived from it share.
    void DefineProperties(TwObjectClass* target) const override {
        if constexpr (!std::is_void_v<Parent>) Parent::StaticDescriptor()->DefineProperties(target);
        S sample;
        const char* base = reinterpret_cast<const char*>(static_cast<TwObject*>(&sample));
        for (const TwStructProperty<S>& row : S::Properties()) {
            TwNamedObject* type = row.type();
            assert(type != nullptr && type->GetSize() == row.size);
            if (row.side != nullptr) {
                // The sample's block is made by the member's lookup.
                void* holder = row.holder(sample);
                const char* member = static_cast<const char*>(row.member(sample));
                const auto holderOffset = static_cast<uint32_t>(static_cast<const char*>(holder) - base);
                const auto offset = static_cast<uint32_t>(member - static_cast<const char*>(row.side->edit(holder)));
                target->AppendPropertyDescriptor(std::make_unique<TwPropertyDescriptor>(
                    binding::UString(row.name), holderOffset, row.side, offset, type, row.flags));
                continue;
            }
            const auto offset = static_cast<uint32_t>(static_cast<const char*>(row.member(sample)) - base);
            target->AppendPropertyDescriptor(
                std::make_unique<TwPropertyDescriptor>(binding::UString(row.name), offset, type, row.flags));
        }
        if constexpr (requires { S::kTitleProperty; }) {
            target->SetTitleProperty(target->FindProperty(binding::UString(S::kTitleProperty)));
        }
    }
};

// Entry index of any list of object values seen as an S (a TwPropertyValue
// list seen as TwPropertyName entries, say); null when the index is out of
// range or the list's elements are not S objects.
template <class S>
S* TwStructAt(const TwValueList& list, uint16_t index) {
    const uint16_t kind = list.GetElementType()->GetKind();
    if (kind != TwNamedObject::kKindObjectClass && kind != TwNamedObject::kKindGenericObjectClass) return nullptr;
    void* value = list.GetObject(index);
    if (value == nullptr) return nullptr;
    return dynamic_cast<S*>(static_cast<TwObjectClass*>(list.GetElementType())->ObjectFromValue(value));
}
