/*
 * Implements one value type class for three page settings, where the form fixed at construction
 * chooses between a 32-bit code and a width and height pair. Values arrive as untyped pointers, so
 * the form alone decides how they are built, compared and streamed. Conversion in both directions
 * relies on the type description that GetRoxType picks.
 */
#include "client/options/TwPrinterValueType.h"

#include <cstring>
#include <new>

#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"
#include "platform/tools/stream.h"

TwPrinterValueType::TwPrinterValueType(const char16_t* name, Form form)
    : TwNamedObject(binding::UString(name), kKindValue), form_(form) {}

const binding::TypeDescription* TwPrinterValueType::GetRoxType(uint8_t) const {
    switch (form_) {
        case Form::kOrientation:
            return objmodel::PaperOrientationType();
        case Form::kFormat:
            return objmodel::PaperFormatType();
        case Form::kSize:
            break;
    }
    return objmodel::SizeType();
}

void TwPrinterValueType::ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface*) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    out.Set(GetRoxType(flag), value);
}

void TwPrinterValueType::FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const {
    // Type descriptions are compared by address and nothing is converted: a value with another
    // description, or with no data, leaves the caller with a fresh holder.
    if (any.Type() != GetRoxType(flag) || any.Value() == nullptr) {
        out = TwValueHolder();
        return;
    }
    out.CreateCopy(any.Value(), const_cast<TwPrinterValueType*>(this));
}

void TwPrinterValueType::Construct(void* storage) const {
    if (storage == nullptr) return;
    if (form_ == Form::kSize)
        ::new (storage) objmodel::Size();
    else
        ::new (storage) int32_t(0);
}

void TwPrinterValueType::Destruct(void*) const {}

void TwPrinterValueType::Assign(const void* source, void* destination) const {
    // The memmove permits source and destination to overlap or be the same storage.
    std::memmove(destination, source, GetSize());
}

uint32_t TwPrinterValueType::GetSize() const {
    return form_ == Form::kSize ? sizeof(objmodel::Size) : sizeof(int32_t);
}

bool TwPrinterValueType::Equals(const void* a, const void* b) const {
    if (form_ == Form::kSize) return *static_cast<const objmodel::Size*>(a) == *static_cast<const objmodel::Size*>(b);
    return *static_cast<const int32_t*>(a) == *static_cast<const int32_t*>(b);
}

void TwPrinterValueType::Write(const void* value, tools::Stream& stream) const {
    if (form_ == Form::kSize) {
        const auto& size = *static_cast<const objmodel::Size*>(value);
        // Width goes before height, the order in which Read takes them back.
        stream.WriteInt32(size.width);
        stream.WriteInt32(size.height);
    } else {
        stream.WriteInt32(*static_cast<const int32_t*>(value));
    }
}

void TwPrinterValueType::Read(void* value, tools::Stream& stream) const {
    if (form_ == Form::kSize) {
        // Both halves go into a local first, so if the width is read and the height fails, the old
        // width is not left beside a new one.
        objmodel::Size size;
        if (stream.ReadInt32(size.width) && stream.ReadInt32(size.height))
            *static_cast<objmodel::Size*>(value) = size;
    } else {
        int32_t code = 0;
        if (stream.ReadInt32(code)) *static_cast<int32_t*>(value) = code;
    }
}
