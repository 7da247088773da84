/*
 * Gives type descriptors their shared default behaviour and runs the life of a value in an untyped
 * block. A descriptor leaves the registry first thing on destruction, before the sequence and
 * optional types it owns go. CreateValue takes the size from the type, allocates a block and lets
 * the type build in it; DeleteValue undoes both steps in reverse. The match, list and
 * remote-property helpers work through the type's identity, kind and virtual methods.
 */
#include "core/values/TwNamedObject.h"

#include <cstddef>
#include <mutex>
#include <new>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueBlock.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"

TwNamedObject::TwNamedObject(const binding::UString& name, uint16_t kind)
    : TwNamedObject(name, kind, kind != kKindGenericObjectClass) {}

TwNamedObject::TwNamedObject(const binding::UString& name, uint16_t kind, bool registered)
    : name_(name), kind_(kind) {
    // The kind is tested again because a derived class can call this constructor directly with
    // registered set.
    if (registered && kind != kKindGenericObjectClass) TwTypeRegistry::Insert(this);
}

TwNamedObject::~TwNamedObject() {
    TwTypeRegistry::Remove(this);
    std::unique_ptr<TwNamedObject> sequence;
    std::unique_ptr<TwNamedObject> optional;
    {
        // The owned types are only moved out under the lock. Destroying them in this block would
        // re-enter this destructor, which takes the registry lock, while it is still held.
        std::lock_guard guard(TwTypeRegistry::Lock());
        sequence = std::move(sequenceType_);
        optional = std::move(optionalType_);
    }
    // Each derived type removes its own entry and its own derived types.
    sequence.reset();
    optional.reset();
}

const binding::TypeDescription* TwNamedObject::GetRoxType(uint8_t) const { return nullptr; }

void TwNamedObject::ToRoxAny(binding::Any& out, const void*, uint8_t, binding::XInterface*) const { out.Clear(); }

void TwNamedObject::FromRoxAny(TwValueHolder& out, const binding::Any&, uint8_t) const { out = TwValueHolder(); }

void TwNamedObject::Convert(TwValueHolder& out, const TwValueHolder& in) const {
    if (in.GetType()->GetKind() == kKindOptional) {
        UnwrapOptional(in, out);
    } else {
        // Other values pass through unchanged, even of a foreign type, which is why TwObject
        // compares the result's type before assigning it.
        out = in;
    }
}

bool TwNamedObject::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    return MatchDefault(this, value, op, operand);
}

void TwNamedObject::AppendToList(TwValueList& list, const void* value, uint8_t) const {
    AppendToListDefault(this, list, value);
}

void TwNamedObject::ConstructCopy(void* storage, const void* source) const {
    // Assign copies over an existing value, so a default must stand here first. If the copy
    // throws, that default is destroyed here, because CreateValue then frees only the raw block.
    Construct(storage);
    try {
        Assign(source, storage);
    } catch (...) {
        Destruct(storage);
        throw;
    }
}

void CreateValue(const TwNamedObject* type, const void* source, void** storage) {
    *storage = nullptr;
    const uint32_t size = type->GetSize();
    if (size == 0) return;
    void* block = NewTwValueBlock(size);
    try {
        if (source != nullptr) {
            type->ConstructCopy(block, source);
        } else {
            type->Construct(block);
        }
    } catch (...) {
        FreeTwValueBlock(block);
        throw;
    }
    *storage = block;
}

void CreateValueForRead(const TwNamedObject* type, void** storage) {
    *storage = nullptr;
    const uint32_t size = type->GetSize();
    if (size == 0) return;
    void* block = NewTwValueBlock(size);
    try {
        type->ConstructForRead(block);
    } catch (...) {
        FreeTwValueBlock(block);
        throw;
    }
    *storage = block;
}

void DeleteValue(const TwNamedObject* type, void* storage) {
    if (storage == nullptr) return;
    type->Destruct(storage);
    FreeTwValueBlock(storage);
}

TwNamedObject* GetNonOptionalType(const TwValueHolder& holder) {
    TwNamedObject* type = holder.GetType();
    while (type->GetKind() == TwNamedObject::kKindOptional) type = static_cast<TwOptionalType*>(type)->GetTarget();
    return type;
}

bool MatchDefault(const TwNamedObject* type, const void* value, uint16_t op, const TwValueHolder& operand) {
    const bool negate = (op & TwMatchOp::kNot) != 0;
    switch (op & TwMatchOp::kOperatorMask) {
        case TwMatchOp::kEqual:
            // Another type fails before negation is applied: kNot | kEqual (0x4002) gives true for
            // an operand of this type with a different value, but false for an operand of another
            // type.
            if (operand.GetType() != type) return false;
            return type->Equals(value, operand.GetValue()) != negate;
        case TwMatchOp::kGreater:
        case TwMatchOp::kGreaterOrEqual:
            // A void operand ranks below every value, so the value itself is not read.
            return operand.GetType() == GetVoidType() && !negate;
        default:
            return false;
    }
}

void AppendToListDefault(const TwNamedObject* type, TwValueList& list, const void* value) {
    if (list.GetElementType() != GetAnyType()) return;
    auto* holder = static_cast<TwValueHolder*>(list.InsertDefault(list.Count()));
    if (holder != nullptr) holder->SetValue(value, const_cast<TwNamedObject*>(type));
}

void FillRoxProperty(const TwNamedObject* type, binding::Property& out, uint8_t flag) {
    out.handle = -1;
    out.attributes = TwRoxAttribute::kDefault;
    if (type->GetKind() == TwNamedObject::kKindOptional) {
        out.attributes |= TwRoxAttribute::kOptional;
        type = static_cast<const TwOptionalType*>(type)->GetTarget();
    }
    const TwNamedObject* object = type;
    // The object flag looks through a sequence to its element, while the remote type stays the
    // sequence's own: an optional sequence of kind 1 elements gets 0x0002 | 0x0001 | 0x0010 =
    // 0x0013.
    if (type->GetKind() == TwNamedObject::kKindSequence) {
        object = static_cast<const TwSequenceType*>(type)->GetElementType();
    }
    if (object->GetKind() == TwNamedObject::kKindObjectClass) out.attributes |= TwRoxAttribute::kObject;
    out.type = type->GetRoxType(flag);
}
