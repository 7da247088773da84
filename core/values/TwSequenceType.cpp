#include "core/values/TwSequenceType.h"

#include <atomic>
#include <mutex>
#include <new>

#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"
#include "platform/tools/stream.h"

namespace {

constexpr char16_t kSequencePrefix[] = u"[]";

const TwValueList& ListOf(const void* value) { return *static_cast<const TwValueList*>(value); }
TwValueList& ListOf(void* value) { return *static_cast<TwValueList*>(value); }

std::atomic<const TwListReferenceForm*> g_listReferenceForm{nullptr};

}  // namespace

TwSequenceType::TwSequenceType(TwNamedObject* element, bool registered)
    : TwNamedObject(binding::UString(kSequencePrefix) + element->GetName(), kKindSequence, registered),
      element_(element) {}

TwNamedObject* GetSequenceType(TwNamedObject* type) {
    if (type == nullptr) return nullptr;
    std::lock_guard guard(TwTypeRegistry::Lock());
    if (!type->sequenceType_) {
        // As for ?X: a registry entry only below a registered descriptor.
        const bool registered = FindNamedObject(type->GetName()) == type;
        type->sequenceType_.reset(new TwSequenceType(type, registered));
    }
    return type->sequenceType_.get();
}

void TwSequenceType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) TwValueList(element_);
}

void TwSequenceType::Destruct(void* storage) const {
    if (storage != nullptr) ListOf(storage).~TwValueList();
}

void TwSequenceType::Assign(const void* source, void* destination) const {
    ListOf(destination).Assign(ListOf(source));
}

uint32_t TwSequenceType::GetSize() const { return sizeof(TwValueList); }

bool TwSequenceType::Equals(const void* a, const void* b) const { return ListOf(a).Equals(ListOf(b)); }

void TwSequenceType::Write(const void* value, tools::Stream& stream) const {
    const TwValueList& list = ListOf(value);
    stream.WriteUInt16(list.Count());
    for (uint16_t i = 0; i < list.Count() && stream.Good(); ++i) element_->Write(list.GetObject(i), stream);
}

void TwSequenceType::Read(void* value, tools::Stream& stream) const {
    TwValueList& list = ListOf(value);
    list.Clear();
    uint16_t count = 0;
    if (!stream.ReadUInt16(count)) return;
    // Every element but void takes at least one byte, so the data bounds the
    // count; lists nested in lists could otherwise multiply void elements
    // from a few bytes into gigabytes.
    if (element_ == GetVoidType()) {
        if (count > kMaxVoidElements) {
            stream.SetError(tools::StreamError::ReadFailed);
            return;
        }
    } else if (count > stream.Remaining()) {
        stream.SetError(tools::StreamError::EndOfData);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t at = list.Count();
        void* element = list.InsertDefault(at);
        if (element == nullptr && list.Count() == at) return;
        element_->Read(element, stream);
        if (!stream.Good()) {
            list.Remove(at);
            return;
        }
    }
}

void SetTwListReferenceForm(const TwListReferenceForm* form) {
    g_listReferenceForm.store(form, std::memory_order_release);
}

const TwListReferenceForm* GetTwListReferenceForm() { return g_listReferenceForm.load(std::memory_order_acquire); }
