// Invariant: a body whose count is above 1 is never written; the last
// release deletes the value and the body exactly once. The void body starts
// with a count of 1 that is never released, so it is never freed.
#include "core/values/TwValueHolder.h"

#include "core/values/TwOptionalType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueType.h"
#include "platform/osl/interlocked.h"

TwValueHolder::Body* TwValueHolder::VoidBody() noexcept {
    static Body body{nullptr, GetVoidType(), 1};
    return &body;
}

TwValueHolder::Body* TwValueHolder::NewBody(TwNamedObject* type, const void* source) {
    if (type == nullptr) type = GetVoidType();
    auto* body = new Body{nullptr, type, 1};
    try {
        CreateValue(type, source, &body->value);
    } catch (...) {
        delete body;
        throw;
    }
    return body;
}

void TwValueHolder::Release(Body* body) noexcept {
    if (osl::InterlockedDecrement(body->count) != 0) return;
    DeleteValue(body->type, body->value);
    delete body;
}

void TwValueHolder::Adopt(Body* body) noexcept {
    Body* old = body_;
    body_ = body;
    Release(old);
}

TwValueHolder::TwValueHolder() noexcept : body_(VoidBody()) { osl::InterlockedIncrement(body_->count); }

TwValueHolder::TwValueHolder(const TwValueHolder& other) noexcept : body_(other.body_) {
    osl::InterlockedIncrement(body_->count);
}

TwValueHolder::~TwValueHolder() { Release(body_); }

void TwValueHolder::CreateDefault(TwNamedObject* type) { Adopt(NewBody(type, nullptr)); }

void TwValueHolder::CreateCopy(const void* value, TwNamedObject* type) { Adopt(NewBody(type, value)); }

TwValueHolder& TwValueHolder::Assign(const TwValueHolder& other) noexcept {
    if (body_ == other.body_) return *this;
    osl::InterlockedIncrement(other.body_->count);
    Adopt(other.body_);
    return *this;
}

void* TwValueHolder::GetMutableValue() {
    if (body_->count.load(std::memory_order_acquire) > 1) Adopt(NewBody(body_->type, body_->value));
    return body_->value;
}

void TwValueHolder::SetValue(const void* value, TwNamedObject* type) {
    if (type == nullptr) type = GetVoidType();
    if (body_->count.load(std::memory_order_acquire) != 1) {
        // Shared: the others keep the old body.
        Adopt(NewBody(type, value));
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
    DeleteValue(body_->type, body_->value);
    body_->type = type;
    body_->value = fresh;
}

bool TwValueHolder::SetTypeByName(const binding::UString& name) {
    TwNamedObject* type = GetTypeByName(name);
    if (type == nullptr) return false;
    if (type == body_->type) return true;
    if (body_->count.load(std::memory_order_acquire) != 1) {
        Adopt(NewBody(type, nullptr));
        return true;
    }
    void* fresh = nullptr;
    CreateValue(type, nullptr, &fresh);
    DeleteValue(body_->type, body_->value);
    body_->type = type;
    body_->value = fresh;
    return true;
}

bool TwValueHolder::HasValue() const {
    if (body_->type->GetKind() == TwNamedObject::kKindOptional) {
        return body_->value != nullptr && TwOptionalType::GetPointee(body_->value) != nullptr;
    }
    return body_->type != GetVoidType();
}
