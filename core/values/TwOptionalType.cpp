// Invariant: a value of the two inline forms is either unset (the absent
// text, or a zero flag byte over bytes that hold no X) or holds a live X at
// its start; only MakeInline and Clear move it between the two.
#include "core/values/TwOptionalType.h"

#include <cstring>
#include <mutex>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"
#include "platform/binding/any.h"
#include "platform/tools/stream.h"

namespace {

constexpr char16_t kOptionalPrefix[] = u"?";

// The cast accepts a descriptor class derived from the text value type as well, so the text form
// goes by the representation and not by one particular descriptor.
bool IsText(const TwNamedObject* type) { return dynamic_cast<const TwValueType<binding::UString>*>(type) != nullptr; }

bool IsSmallValue(const TwNamedObject* type) {
    const uint32_t size = type->GetSize();
    return type->GetKind() == TwNamedObject::kKindValue && size != 0 && size <= TwOptionalType::kMaxInlineTarget;
}

}  // namespace

// form_ has to stay declared before flagByte_ and size_, since their initializers read it. In the
// flag form a 4-byte X has its flag at byte 4 and takes (4 + 1 + 3) / 4 * 4 = 8 bytes, while an
// 8-byte X has it at byte 8 and takes 16.
TwOptionalType::TwOptionalType(TwNamedObject* target, bool registered)
    : TwNamedObject(binding::UString(kOptionalPrefix) + target->GetName(), kKindOptional, registered),
      target_(target),
      form_(IsText(target) ? Form::kText : IsSmallValue(target) ? Form::kFlag : Form::kPointer),
      flagByte_(form_ == Form::kFlag ? target->GetSize() : 0),
      size_(form_ == Form::kText   ? static_cast<uint32_t>(sizeof(binding::UString))
            : form_ == Form::kFlag ? static_cast<uint32_t>(InlineSize(target->GetSize()))
                                   : static_cast<uint32_t>(sizeof(void*))) {}

// The value must be unset on entry, because an X already there would be overwritten without being
// destroyed. The flag is raised only after construction, so a constructor that throws leaves the
// flag form unset.
void TwOptionalType::MakeInline(void* value, bool forRead) const {
    if (forRead) {
        target_->ConstructForRead(value);
    } else {
        target_->Construct(value);
    }
    // A text made in the storage marks it set by itself.
    if (form_ == Form::kFlag) static_cast<unsigned char*>(value)[flagByte_] = 1;
}

// Reads the current form first, so the storage must already hold a valid optional; raw memory goes
// through Construct instead. Afterwards the storage is a valid unset value that can be filled
// again.
void TwOptionalType::Clear(void* value) const {
    void* pointee = GetPointee(value);
    switch (form_) {
        case Form::kText:
            if (pointee != nullptr) target_->Destruct(pointee);
            binding::UString::MarkAbsent(value);
            return;
        case Form::kFlag:
            if (pointee != nullptr) target_->Destruct(pointee);
            std::memset(value, 0, size_);
            return;
        case Form::kPointer:
            DeleteValue(target_, pointee);
            *static_cast<void**>(value) = nullptr;
            return;
    }
}

// The lookup and the creation happen under one lock, so threads asking at once get the same
// descriptor. That lets the other code compare types by address.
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
    const void* pointee = optional->GetPointee(in.GetValue());
    TwValueHolder result;
    if (pointee != nullptr) result.CreateCopy(pointee, optional->GetTarget());
    out = result;
}

// source must point to an X, not to a ?X, as nothing here can check it. The destination must
// already be constructed, since its present state decides between clearing, assigning in place and
// making a new X.
void AssignOptionalValue(const TwNamedObject* optionalType, const void* source, void* destination) {
    if (optionalType == nullptr || optionalType->GetKind() != TwNamedObject::kKindOptional) return;
    const auto& optional = *static_cast<const TwOptionalType*>(optionalType);
    void* held = optional.GetPointee(destination);
    if (source == nullptr) {
        if (held != nullptr) optional.Clear(destination);
    } else if (held == source) {
        return;
    } else if (held != nullptr) {
        // An X that is already there is assigned to in place, so in the pointer form its address
        // stays the same and nothing is allocated for the optional itself.
        optional.target_->Assign(source, held);
    } else if (optional.form_ == TwOptionalType::Form::kPointer) {
        CreateValue(optional.target_, source, static_cast<void**>(destination));
    } else {
        // A copy that throws leaves the value unset.
        optional.target_->ConstructCopy(destination, source);
        if (optional.form_ == TwOptionalType::Form::kFlag) {
            static_cast<unsigned char*>(destination)[optional.flagByte_] = 1;
        }
    }
}

// Only void and exactly X are converted. For another type, ?X itself included, out shares in
// unchanged, so a caller has to look at the type of the result to know whether it got a ?X.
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

// The storage holds indeterminate bytes here, so the unset form is written directly; Clear would
// take those bytes for a flag or an owned pointer.
void TwOptionalType::Construct(void* storage) const {
    if (storage == nullptr) return;
    switch (form_) {
        case Form::kText: binding::UString::MarkAbsent(storage); return;
        case Form::kFlag: std::memset(storage, 0, size_); return;
        case Form::kPointer: *static_cast<void**>(storage) = nullptr; return;
    }
}

// Leaves the unset form behind rather than dead bytes. TwOptionalMember depends on this: its Reset
// may be followed by Set, or by the destructor, which calls this a second time.
void TwOptionalType::Destruct(void* storage) const {
    if (storage != nullptr) Clear(storage);
}

// Copies the X and not the bytes, since two values of the pointer form must not own the same
// allocation.
void TwOptionalType::Assign(const void* source, void* destination) const {
    if (source == destination) return;
    AssignOptionalValue(this, GetPointee(source), destination);
}

uint32_t TwOptionalType::GetSize() const { return size_; }

bool TwOptionalType::Equals(const void* a, const void* b) const {
    const void* pa = GetPointee(a);
    const void* pb = GetPointee(b);
    // Covers two unset values and also a value compared with itself, which is equal without asking
    // X.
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
    // Without the leading byte the value stays as it was. A nonzero byte of whatever value counts
    // as set.
    if (!stream.ReadByte(set)) return;
    if (set == 0) {
        Clear(value);
        return;
    }
    void* held = GetPointee(value);
    // A held X is read over in place, so after a failure it keeps whatever the read of X left in
    // it.
    if (held != nullptr) {
        target_->Read(held, stream);
        return;
    }
    if (form_ == Form::kPointer) {
        CreateValueForRead(target_, static_cast<void**>(value));
    } else {
        MakeInline(value, true);
    }
    held = GetPointee(value);
    if (held == nullptr) return;
    target_->Read(held, stream);
    // A date, time or date-time made for the read starts unset, and a
    // failed read leaves it so: it then gets its default after all.
    if (!stream.Good() && target_->GetKind() == kKindValue && TwObjectStream::DefaultDependsOnClock(target_)) {
        // The X made for reading is destroyed and replaced by an ordinarily constructed one. The
        // optional therefore stays set, as the leading byte said, although its contents could not
        // be read.
        Clear(value);
        if (form_ == Form::kPointer) {
            CreateValue(target_, nullptr, static_cast<void**>(value));
        } else {
            MakeInline(value, false);
        }
    }
}

bool TwOptionalType::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    const void* pointee = GetPointee(value);
    if ((op & TwMatchOp::kOperatorMask) == TwMatchOp::kSet) {
        // The comparison with the not flag inverts the answer: an unset value gives false for the
        // plain operator and true for the negated one.
        return (pointee != nullptr) != ((op & TwMatchOp::kNot) != 0);
    }
    // Against an operand of type X the optional behaves like its X, and an unset one like a void
    // value. Other operands, ?X included, are matched against the optional as a whole.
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
        // Has to be checked before the assignment below, which takes the converted bytes for an X
        // without looking at their type.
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
    // Only a list of anys can show an unset value, as a default element at its end; a list of
    // another element type stays as it is.
    if (list.GetElementType() == GetAnyType()) list.InsertDefault(list.Count());
}
