// Invariant: a body with more than one holder is never written; the last
// release deletes the value and the body exactly once (the body's count is
// tools::RefCounted). The void body is held once from the start and never
// released, so it is never freed. A batch's block counts one reference for
// each of its slots until the batch moves on from it, then one for each body
// still alive in it; the last one frees it.
#include "core/values/TwValueHolder.h"

#include <atomic>
#include <new>
#include <utility>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/tools/memory_stream.h"

namespace {

template <class T>
void InsertAs(TwValueHolder& holder, TwNamedObject* type, const T& value) {
    holder.SetValue(&value, type);
}

template <class T>
bool ExtractAs(const TwValueHolder& holder, TwNamedObject* type, T& out) {
    if (holder.GetType() != type) return false;
    type->Assign(holder.GetValue(), &out);
    return true;
}

// Holds a copy of list as []element when its elements are of that type.
void InsertListOf(TwValueHolder& holder, const TwValueList& list, TwNamedObject* element) {
    if (list.GetElementType() != element) return;
    holder.SetValue(&list, GetSequenceType(element));
}

}  // namespace

TwValueHolder::Body::~Body() { DropValue(); }

struct TwValueHolder::BatchBody final : Body {
    BatchBody(TwNamedObject* t, BodyBlock* b) noexcept : Body(t, HeldByMaker()), block(b) {}
    // Its room goes back to the block instead of the heap.
    void OnLastRelease() noexcept override;

    BodyBlock* block;
};

struct TwValueHolder::BodyBlock {
    static constexpr uint32_t kBodies = 64;

    static BodyBlock* New() {
        auto* block = new BodyBlock;
        block->refs.store(kBodies + 1, std::memory_order_relaxed);  // each slot, and the batch
        return block;
    }
    // Gives back n references; the last frees the block.
    static void Release(BodyBlock* block, uint32_t n) noexcept {
        if (block->refs.fetch_sub(n, std::memory_order_acq_rel) == n) delete block;
    }
    // The batch moves on: the slots it did not use go with its own reference.
    static void Leave(BodyBlock* block) noexcept { Release(block, kBodies - block->used + 1); }

    std::atomic<uint32_t> refs;
    uint32_t used = 0;
    alignas(BatchBody) unsigned char slots[kBodies][sizeof(BatchBody)];
};

void TwValueHolder::BatchBody::OnLastRelease() noexcept {
    BodyBlock* const from = block;
    this->~BatchBody();
    BodyBlock::Release(from, 1);
}

TwValueHolder::BodyBatch::~BodyBatch() {
    if (block_ != nullptr) BodyBlock::Leave(block_);
}

tools::Ref<TwValueHolder::Body> TwValueHolder::BodyBatch::Make(TwNamedObject* type) {
    if (block_ == nullptr || block_->used == BodyBlock::kBodies) {
        BodyBlock* fresh = BodyBlock::New();
        if (block_ != nullptr) BodyBlock::Leave(block_);
        block_ = fresh;
    }
    void* slot = block_->slots[block_->used++];
    return tools::Ref<Body>::AdoptFirst(::new (slot) BatchBody(type != nullptr ? type : GetVoidType(), block_));
}

void TwValueHolder::Body::MakeValue(const void* source, bool forRead) {
    // Only plain values: objects, lists and optionals keep blocks of their
    // own, which their code may hand on.
    const bool plain = type->GetKind() == TwNamedObject::kKindValue;
    const uint32_t size = plain ? type->GetSize() : 0;
    if (!plain || size > sizeof room) {
        if (forRead) {
            CreateValueForRead(type, &value);
        } else {
            CreateValue(type, source, &value);
        }
        return;
    }
    if (size == 0) return;
    if (forRead) {
        type->ConstructForRead(room);
    } else if (source != nullptr) {
        type->ConstructCopy(room, source);
    } else {
        type->Construct(room);
    }
    value = room;
}

void TwValueHolder::Body::DropValue() noexcept {
    if (value == room) {
        type->Destruct(room);
    } else {
        DeleteValue(type, value);
    }
    value = nullptr;
}

TwValueHolder::Body* TwValueHolder::VoidBody() noexcept {
    // Never destroyed, and held once from the start so it is never freed:
    // holders in static objects may outlive this function's statics.
    static Body* const body = [] {
        static binding::detail::Immortal<Body> storage(GetVoidType());
        storage->RefCounted::Acquire();
        return storage.get();
    }();
    return body;
}

tools::Ref<TwValueHolder::Body> TwValueHolder::NewBody(TwNamedObject* type, const void* source) {
    tools::Ref<Body> body = tools::Make<Body>(type != nullptr ? type : GetVoidType());
    body->MakeValue(source, false);
    return body;
}

TwValueHolder::TwValueHolder() noexcept : body_(VoidBody()) {}

TwValueHolder::TwValueHolder(const TwValueHolder& other) noexcept = default;

TwValueHolder::~TwValueHolder() = default;

void TwValueHolder::CreateDefault(TwNamedObject* type) { body_ = NewBody(type, nullptr); }

void TwValueHolder::CreateCopy(const void* value, TwNamedObject* type) { body_ = NewBody(type, value); }

void TwValueHolder::CreateForRead(TwNamedObject* type) {
    tools::Ref<Body> body = tools::Make<Body>(type != nullptr ? type : GetVoidType());
    body->MakeValue(nullptr, true);
    body_ = std::move(body);
}

void* TwValueHolder::CreateForRead(TwNamedObject* type, BodyBatch& batch) {
    tools::Ref<Body> body = batch.Make(type);
    body->MakeValue(nullptr, true);
    body_ = std::move(body);
    return body_->value;
}

TwValueHolder& TwValueHolder::Assign(const TwValueHolder& other) noexcept {
    if (body_ != other.body_) body_ = other.body_;
    return *this;
}

void* TwValueHolder::GetMutableValue() {
    if (!OwnsBody()) body_ = NewBody(body_->type, body_->value);
    return body_->value;
}

void TwValueHolder::SetValue(const void* value, TwNamedObject* type) {
    if (type == nullptr) type = GetVoidType();
    if (!OwnsBody()) {
        // Shared: the others keep the old body.
        body_ = NewBody(type, value);
        return;
    }
    if (body_->type == type && value != nullptr) {
        type->Assign(value, body_->value);
        return;
    }
    // The new value is made before the old one goes, since value may point
    // into it.
    void* fresh = nullptr;
    CreateValue(type, value, &fresh);
    body_->DropValue();
    body_->type = type;
    body_->value = fresh;
}

bool TwValueHolder::SetTypeByName(const binding::UString& name) {
    TwNamedObject* type = GetTypeByName(name);
    if (type == nullptr) return false;
    if (type == body_->type) return true;
    if (!OwnsBody()) {
        body_ = NewBody(type, nullptr);
        return true;
    }
    void* fresh = nullptr;
    CreateValue(type, nullptr, &fresh);
    body_->DropValue();
    body_->type = type;
    body_->value = fresh;
    return true;
}

bool TwValueHolder::HasValue() const {
    if (body_->type->GetKind() == TwNamedObject::kKindOptional) {
        return body_->value != nullptr &&
               static_cast<const TwOptionalType*>(body_->type)->GetPointee(body_->value) != nullptr;
    }
    return body_->type != GetVoidType();
}

// ---------------------------------------------------------------------------
// The remote and byte forms.

void TwValueHolder::ToRoxAny(binding::Any& out) const { GetType()->ToRoxAny(out, GetValue(), 0, nullptr); }

bool TwValueHolder::ToBytes(binding::Sequence& out) const {
    // A stream per call instead of one shared scratch stream: no process-wide
    // lock is held while a type writes, and the bytes are the same.
    tools::MemoryStream scratch;
    scratch.SetVersion(kTwStreamVersionCurrent);
    GetType()->Write(GetValue(), scratch);
    scratch.Flush();
    if (!scratch.Good()) return false;
    const uint32_t n = scratch.Tell();
    binding::Sequence bytes(binding::ByteType(), scratch.GetData(), n);
    out = std::move(bytes);
    return true;
}

bool TwValueHolder::FromBytes(const binding::Sequence& bytes) {
    if (bytes.ElementType() != binding::ByteType() || bytes.Length() > tools::MemoryStream::kDefaultSizeLimit) {
        return false;
    }
    tools::MemoryStream in(bytes.Data(), static_cast<uint32_t>(bytes.Length()));
    in.SetVersion(kTwStreamVersionCurrent);
    // Read into a copy; the holder takes it only when every byte was used.
    TwValueHolder read;
    read.CreateCopy(GetValue(), GetType());
    GetType()->Read(read.GetMutableValue(), in);
    if (!in.Good() || in.Remaining() != 0) return false;
    Assign(read);
    return true;
}

void HolderFromRoxAny(TwValueHolder& out, const binding::Any& any) {
    const TwNamedObject* type = FindTypeByRoxType(any.Type());
    if (type == nullptr) {
        out = TwValueHolder();
        return;
    }
    type->FromRoxAny(out, any, 0);
}

// ---------------------------------------------------------------------------
// Typed access.

void InsertBool(TwValueHolder& holder, bool value) {
    const uint8_t byte = value ? 1 : 0;  // the stored form is one byte
    InsertAs(holder, GetBoolType(), byte);
}

bool ExtractBool(const TwValueHolder& holder, bool& out) {
    uint8_t byte = 0;
    if (!ExtractAs(holder, GetBoolType(), byte)) return false;
    out = byte != 0;
    return true;
}

void InsertUInt16(TwValueHolder& holder, uint16_t value) { InsertAs(holder, GetUInt16Type(), value); }
bool ExtractUInt16(const TwValueHolder& holder, uint16_t& out) { return ExtractAs(holder, GetUInt16Type(), out); }

void InsertUInt32(TwValueHolder& holder, uint32_t value) { InsertAs(holder, GetUInt32Type(), value); }
bool ExtractUInt32(const TwValueHolder& holder, uint32_t& out) { return ExtractAs(holder, GetUInt32Type(), out); }

void InsertDate(TwValueHolder& holder, tools::Date value) { InsertAs(holder, GetDateType(), value); }
bool ExtractDate(const TwValueHolder& holder, tools::Date& out) { return ExtractAs(holder, GetDateType(), out); }

void InsertDateTime(TwValueHolder& holder, const tools::DateTime& value) {
    InsertAs(holder, GetDateTimeType(), value);
}
bool ExtractDateTime(const TwValueHolder& holder, tools::DateTime& out) {
    return ExtractAs(holder, GetDateTimeType(), out);
}

void InsertString(TwValueHolder& holder, const tools::String& value) { InsertAs(holder, GetStringType(), value); }

void InsertUString(TwValueHolder& holder, const binding::UString& value) {
    InsertAs(holder, GetUStringType(), value);
}
bool ExtractUString(const TwValueHolder& holder, binding::UString& out) {
    return ExtractAs(holder, GetUStringType(), out);
}

bool ExtractSplitUString(const TwValueHolder& holder, binding::UString& out) {
    return ExtractAs(holder, GetSplitUStringType(), out);
}

void InsertUStringList(TwValueHolder& holder, const TwValueList& list) {
    InsertListOf(holder, list, GetUStringType());
}
