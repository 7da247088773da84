/*
 * Lets the value framework handle two desktop structs, ContentType and SortingInfo, through
 * untyped storage. One class serves both: form_, fixed at construction, selects the struct in each
 * operation, so a pointer passed in must refer to the struct that form_ names. Values can be
 * built, copied, compared, streamed and carried in and out of an Any. The two getters at the end
 * each hand out one shared instance.
 */
#include "client/explorer/TwExplorerValueType.h"

#include <new>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/gui/desktop/explorer_content.h"
#include "platform/tools/stream.h"

namespace {

using desktop::ContentType;
using desktop::SortingInfo;

// Texts go through the built-in UString type, so they share its stream format with ReadText.
void WriteText(const binding::UString& text, tools::Stream& stream) { GetUStringType()->Write(&text, stream); }

bool ReadText(binding::UString& text, tools::Stream& stream) {
    // Read into a temporary first, so a stream that fails halfway leaves text as it was.
    binding::UString read;
    GetUStringType()->Read(&read, stream);
    if (!stream.Good()) return false;
    text = std::move(read);
    return true;
}

}  // namespace

TwExplorerValueType::TwExplorerValueType(const char16_t* name, Form form)
    : TwNamedObject(binding::UString(name), kKindValue), form_(form) {}

// The flag plays no part: each form has one type description, which ToRoxAny and FromRoxAny both
// rely on.
const binding::TypeDescription* TwExplorerValueType::GetRoxType(uint8_t) const {
    return form_ == Form::kContentType ? desktop::ContentTypeType() : desktop::SortingInfoType();
}

void TwExplorerValueType::ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface*) const {
    // A null value becomes an empty Any and not a default struct.
    if (value == nullptr) {
        out.Clear();
        return;
    }
    out.Set(GetRoxType(flag), value);
}

void TwExplorerValueType::FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const {
    // The type must be the very description GetRoxType returns; an Any of another type, or one
    // without a value, empties the holder instead of being converted.
    if (any.Type() != GetRoxType(flag) || any.Value() == nullptr) {
        out = TwValueHolder();
        return;
    }
    // This method is const while the holder takes a non-const type, hence the cast; the holder
    // gets a copy of the Any's value.
    out.CreateCopy(any.Value(), const_cast<TwExplorerValueType*>(this));
}

void TwExplorerValueType::Construct(void* storage) const {
    // Null storage is accepted here and in Destruct, whereas ConstructCopy and Assign use their
    // pointers unchecked.
    if (storage == nullptr) return;
    if (form_ == Form::kContentType)
        ::new (storage) ContentType();
    else
        ::new (storage) SortingInfo();
}

// Storage must be raw memory of at least GetSize bytes, since placement new does not destroy
// anything already living there.
void TwExplorerValueType::ConstructCopy(void* storage, const void* source) const {
    if (form_ == Form::kContentType)
        ::new (storage) ContentType(*static_cast<const ContentType*>(source));
    else
        ::new (storage) SortingInfo(*static_cast<const SortingInfo*>(source));
}

void TwExplorerValueType::Destruct(void* storage) const {
    if (storage == nullptr) return;
    if (form_ == Form::kContentType)
        static_cast<ContentType*>(storage)->~ContentType();
    else
        static_cast<SortingInfo*>(storage)->~SortingInfo();
}

// Unlike ConstructCopy, this needs a living object at the destination, because it runs the
// struct's assignment operator.
void TwExplorerValueType::Assign(const void* source, void* destination) const {
    if (form_ == Form::kContentType)
        *static_cast<ContentType*>(destination) = *static_cast<const ContentType*>(source);
    else
        *static_cast<SortingInfo*>(destination) = *static_cast<const SortingInfo*>(source);
}

uint32_t TwExplorerValueType::GetSize() const {
    // Must name the same struct that Construct places for this form, or storage sized by it would
    // be too small or wasted.
    return form_ == Form::kContentType ? sizeof(ContentType) : sizeof(SortingInfo);
}

bool TwExplorerValueType::Equals(const void* a, const void* b) const {
    if (form_ == Form::kContentType) {
        const auto& x = *static_cast<const ContentType*>(a);
        const auto& y = *static_cast<const ContentType*>(b);
        // Both parts have to match: two values with equal Type but different Subtype are unequal.
        return x.Type == y.Type && x.Subtype == y.Subtype;
    }
    const auto& x = *static_cast<const SortingInfo*>(a);
    const auto& y = *static_cast<const SortingInfo*>(b);
    return x.PropertyName == y.PropertyName && x.Ascending == y.Ascending;
}

// The order of the fields is the stream format, and Read must take them in the same order: two
// texts for ContentType, or a text and one byte for SortingInfo.
void TwExplorerValueType::Write(const void* value, tools::Stream& stream) const {
    if (form_ == Form::kContentType) {
        const auto& v = *static_cast<const ContentType*>(value);
        WriteText(v.Type, stream);
        WriteText(v.Subtype, stream);
    } else {
        const auto& v = *static_cast<const SortingInfo*>(value);
        WriteText(v.PropertyName, stream);
        stream.WriteByte(v.Ascending ? 1 : 0);
    }
}

void TwExplorerValueType::Read(void* value, tools::Stream& stream) const {
    if (form_ == Form::kContentType) {
        // Filled aside and moved over only when every field was read. If Type arrives but Subtype
        // fails, the caller's value keeps both of its old parts.
        ContentType read;
        if (ReadText(read.Type, stream) && ReadText(read.Subtype, stream))
            *static_cast<ContentType*>(value) = std::move(read);
    } else {
        SortingInfo read;
        uint8_t ascending = 0;
        if (ReadText(read.PropertyName, stream) && stream.ReadByte(ascending)) {
            // Write emits only 0 or 1, but any other non-zero byte also reads as ascending.
            read.Ascending = ascending != 0;
            *static_cast<SortingInfo*>(value) = std::move(read);
        }
    }
}

TwNamedObject* GetContentTypeType() {
    GetUStringType();  // the built-in types first, so they outlive this one
    static binding::detail::Immortal<TwExplorerValueType> type(u"ContentType",
                                                               TwExplorerValueType::Form::kContentType);
    return type.get();
}

TwNamedObject* GetSortingInfoType() {
    // Called first for the same reason as in GetContentTypeType: the order of first use decides
    // which type outlives the other.
    GetUStringType();
    static binding::detail::Immortal<TwExplorerValueType> type(u"SortingInfo",
                                                               TwExplorerValueType::Form::kSortingInfo);
    return type.get();
}
