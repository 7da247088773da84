#include "core/values/TwOptionalType.h"

#include <mutex>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/tools/stream.h"

namespace {

constexpr char16_t kOptionalPrefix[] = u"?";

}  // namespace

TwOptionalType::TwOptionalType(TwNamedObject* target, bool registered)
    : TwNamedObject(binding::UString(kOptionalPrefix) + target->GetName(), kKindOptional, registered),
      target_(target) {}

TwNamedObject* GetOptionalType(TwNamedObject* type) {
    if (type == nullptr) return nullptr;
    std::lock_guard guard(TwTypeRegistry::Lock());
    if (!type->optionalType_) {
        // Only the registered descriptor of a name gives its derived type a
        // registry entry; a name taken by another descriptor is never adopted,
        // so ?X always has X as its target.
        const bool registered = FindNamedObject(type->GetName()) == type;
        type->optionalType_.reset(new TwOptionalType(type, registered));
    }
    return type->optionalType_.get();
}

void UnwrapOptional(const TwValueHolder& in, TwValueHolder& out) {
    const TwNamedObject* type = in.GetType();
    if (type->GetKind() != TwNamedObject::kKindOptional) {
        out = in;
        return;
    }
    const auto* optional = static_cast<const TwOptionalType*>(type);
    const void* pointee = TwOptionalType::GetPointee(in.GetValue());
    TwValueHolder result;
    if (pointee != nullptr) result.CreateCopy(pointee, optional->GetTarget());
    out = result;
}

void AssignOptionalValue(const TwNamedObject* optionalType, const void* source, void* destination) {
    if (optionalType == nullptr || optionalType->GetKind() != TwNamedObject::kKindOptional) return;
    const TwNamedObject* target = static_cast<const TwOptionalType*>(optionalType)->GetTarget();
    void*& held = *static_cast<void**>(destination);
    if (source == nullptr) {
        if (held != nullptr) {
            DeleteValue(target, held);
            held = nullptr;
        }
    } else if (held == nullptr) {
        CreateValue(target, source, &held);
    } else if (held != source) {
        target->Assign(source, held);
    }
}

void TwOptionalType::Convert(TwValueHolder& out, const TwValueHolder& in) const {
    TwNamedObject* self = const_cast<TwOptionalType*>(this);
    TwValueHolder result;
    if (in.GetType() == GetVoidType()) {
        result.CreateDefault(self);
    } else if (in.GetType() == target_) {
        result.CreateDefault(self);
        AssignOptionalValue(this, in.GetValue(), result.GetMutableValue());
    } else {
        result = in;
    }
    out = result;
}

void TwOptionalType::Construct(void* storage) const {
    if (storage != nullptr) *static_cast<void**>(storage) = nullptr;
}

void TwOptionalType::Destruct(void* storage) const {
    if (storage == nullptr) return;
    DeleteValue(target_, GetPointee(storage));
    *static_cast<void**>(storage) = nullptr;
}

void TwOptionalType::Assign(const void* source, void* destination) const {
    if (source == destination) return;
    AssignOptionalValue(this, GetPointee(source), destination);
}

uint32_t TwOptionalType::GetSize() const { return sizeof(void*); }

bool TwOptionalType::Equals(const void* a, const void* b) const {
    const void* pa = GetPointee(a);
    const void* pb = GetPointee(b);
    if (pa == pb) return true;
    if (pa == nullptr || pb == nullptr) return false;
    return target_->Equals(pa, pb);
}

void TwOptionalType::Write(const void* value, tools::Stream& stream) const {
    const void* pointee = GetPointee(value);
    stream.WriteByte(pointee != nullptr ? 1 : 0);
    if (pointee != nullptr) target_->Write(pointee, stream);
}

void TwOptionalType::Read(void* value, tools::Stream& stream) const {
    uint8_t set = 0;
    if (!stream.ReadByte(set)) return;
    void*& held = *static_cast<void**>(value);
    if (set != 0) {
        if (held != nullptr) {
            target_->Read(held, stream);
            return;
        }
        CreateValueForRead(target_, &held);
        if (held == nullptr) return;
        target_->Read(held, stream);
        // A date, time or date-time made for the read starts unset, and a
        // failed read leaves it so: it then gets its default after all.
        if (!stream.Good() && target_->GetKind() == kKindValue && TwObjectStream::DefaultDependsOnClock(target_)) {
            DeleteValue(target_, held);
            held = nullptr;
            CreateValue(target_, nullptr, &held);
        }
    } else if (held != nullptr) {
        DeleteValue(target_, held);
        held = nullptr;
    }
}

bool TwOptionalType::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    const void* pointee = GetPointee(value);
    if ((op & TwMatchOp::kOperatorMask) == TwMatchOp::kSet) {
        return (pointee != nullptr) != ((op & TwMatchOp::kNot) != 0);
    }
    if (operand.GetType() == target_) {
        if (pointee != nullptr) return target_->Match(pointee, op, operand);
        return GetVoidType()->Match(nullptr, op, operand);
    }
    return MatchDefault(this, value, op, operand);
}

const binding::TypeDescription* TwOptionalType::GetRoxType(uint8_t flag) const { return target_->GetRoxType(flag); }

void TwOptionalType::ToRoxAny(binding::Any& out, const void* value, uint8_t flag,
                              binding::XInterface* context) const {
    const void* pointee = value != nullptr ? GetPointee(value) : nullptr;
    if (pointee == nullptr) {
        out.Clear();
        return;
    }
    target_->ToRoxAny(out, pointee, flag, context);
}

void TwOptionalType::FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const {
    TwValueHolder result;
    result.CreateDefault(const_cast<TwOptionalType*>(this));
    if (!any.IsVoid()) {
        TwValueHolder converted;
        target_->FromRoxAny(converted, any, flag);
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
    if (list.GetElementType() == GetAnyType()) list.InsertDefault(list.Count());
}
