// Reads of "TwAny" values recurse through the held types; both forms count
// their depth per thread, so bytes or anys from outside cannot exhaust the
// stack however deeply they nest.
#include "core/values/TwAnyType.h"

#include <new>
#include <string_view>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"
#include "platform/binding/type_description.h"
#include "platform/tools/stream.h"

namespace {

const TwValueHolder& Of(const void* value) { return *static_cast<const TwValueHolder*>(value); }
TwValueHolder& Of(void* value) { return *static_cast<TwValueHolder*>(value); }

// Leading "[]" and "?" levels of a type name.
int DerivedLevels(std::u16string_view name) {
    int levels = 0;
    for (;;) {
        if (name.substr(0, 2) == u"[]") {
            name.remove_prefix(2);
        } else if (name.substr(0, 1) == u"?") {
            name.remove_prefix(1);
        } else {
            return levels;
        }
        ++levels;
    }
}

// Nesting of stream reads and of remote conversions on this thread.
thread_local int t_anyReadDepth = 0;
thread_local int t_anyFromRoxDepth = 0;

class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

}  // namespace

TwAnyType::TwAnyType() : TwNamedObject(binding::UString(u"TwAny"), kKindValue) {}

void TwAnyType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) TwValueHolder();
}

void TwAnyType::ConstructCopy(void* storage, const void* source) const { ::new (storage) TwValueHolder(Of(source)); }

void TwAnyType::Destruct(void* storage) const {
    if (storage != nullptr) Of(storage).~TwValueHolder();
}

void TwAnyType::Assign(const void* source, void* destination) const { Of(destination) = Of(source); }

uint32_t TwAnyType::GetSize() const { return sizeof(TwValueHolder); }

bool TwAnyType::Equals(const void* a, const void* b) const {
    const TwValueHolder& x = Of(a);
    const TwValueHolder& y = Of(b);
    return x.GetType() == y.GetType() && x.GetType()->Equals(x.GetValue(), y.GetValue());
}

void TwAnyType::Write(const void* value, tools::Stream& stream) const {
    const TwValueHolder& held = Of(value);
    WriteUString(stream, held.GetType()->GetName());
    held.GetType()->Write(held.GetValue(), stream);
}

void TwAnyType::Read(void* value, tools::Stream& stream) const {
    TwValueHolder& v = Of(value);
    v = TwValueHolder();
    binding::UString name;
    if (!ReadUString(stream, name)) return;
    if (DerivedLevels(name.View()) > kMaxDerivedLevels || t_anyReadDepth >= kMaxNesting) {
        stream.SetError(tools::StreamError::ReadFailed);
        return;
    }
    TwNamedObject* type = GetTypeByName(name);
    if (type == nullptr) {
        stream.SetError(tools::StreamError::ReadFailed);
        return;
    }
    TwValueHolder read;
    read.CreateDefault(type);
    DepthGuard guard(t_anyReadDepth);
    type->Read(read.GetMutableValue(), stream);
    // A value the stream could not deliver in full is dropped at every level.
    if (stream.Good()) v = read;
}

const binding::TypeDescription* TwAnyType::GetRoxType(uint8_t) const { return binding::AnyType(); }

void TwAnyType::ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    const TwValueHolder& inner = Of(value);
    inner.GetType()->ToRoxAny(out, inner.GetValue(), flag, context);
}

void TwAnyType::FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const {
    if (t_anyFromRoxDepth >= kMaxNesting) {
        out = TwValueHolder();
        return;
    }
    DepthGuard guard(t_anyFromRoxDepth);

    // An any that holds an any is read through to the value it carries.
    const binding::Any* carried = &any;
    for (int level = 0; carried->Type() == binding::AnyType() && carried->Value() != nullptr; ++level) {
        if (level >= kMaxNesting) {
            out = TwValueHolder();
            return;
        }
        carried = static_cast<const binding::Any*>(carried->Value());
    }
    TwValueHolder inner;
    if (const TwNamedObject* type = FindTypeByRoxType(carried->Type())) {
        type->FromRoxAny(inner, *carried, flag);
        // A value its own type refused (too deep, too long, mixed) is not
        // passed off as void.
        if (inner.GetType() == GetVoidType() && !carried->IsVoid()) {
            out = TwValueHolder();
            return;
        }
    }
    out.CreateCopy(&inner, const_cast<TwAnyType*>(this));
}
