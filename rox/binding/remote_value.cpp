/*
 * Carries a binding Any inside a runtime any and takes it out again. The runtime any's cell is a
 * single pointer to a heap Any; kType names InitCell to make and destroy such cells and
 * MarshalCell to move them over a request. The converters pass kType's fields to ROX_newAny, and
 * the readers compare type code and name before they cast the cell.
 */
#include "rox/binding/remote_value.h"

#include "platform/binding/exceptions.h"
#include "rox/binding/remote_exception.h"
#include "rox/binding/request_stream.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <cstring>
#include <mutex>

namespace binding {

namespace {

// Flag 0 destroys the cell, any other flag constructs it. Construction overwrites the slot without
// deleting, so the cell must not own a value yet.
void InitCell(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto** slot = static_cast<Any**>(cell);
    if (flag == 0) {
        delete *slot;
        *slot = nullptr;
        return;
    }
    const auto* from = static_cast<Any* const*>(source);
    *slot = from && *from ? new Any(**from) : new Any();
}

int MarshalCell(void* cell, RoxRequest* request, int direction) {
    if (!cell || !request) RoxThrowMarshalError();
    auto** slot = static_cast<Any**>(cell);
    // Both directions need an Any to work on, so an empty cell gets a void one first.
    if (!*slot) *slot = new Any();
    RequestStream stream(*request);
    try {
        if (direction != 0) {
            WriteAny(stream, **slot);
        } else {
            ReadAny(stream, **slot);
        }
    } catch (const Exception&) {
        // Malformed binding data is the runtime's marshalling failure.
        RoxThrowMarshalError();
    }
    return 1;
}

constexpr RoxTypeInfo kType = {sizeof(Any*), kRoxStruct, RemoteValue::kTypeName, RemoteValue::kPackage,
                               InitCell, MarshalCell, nullptr, nullptr};

}  // namespace

const RoxTypeInfo* RemoteValue::Type() { return &kType; }

void RemoteValue::Register() {
    static std::once_flag once;
    std::call_once(once, [] {
        ROX_registerType(&kType);
        RemoteException::Register();
    });
}

ROX_Any* RemoteValue::ToRoxAny(const Any& value) {
    Any copy(value);
    Any* held = &copy;
    return ROX_newAny(&held, sizeof held, kType.typeCode, kType.name, kType.package, kType.initFunction,
                      kType.marshalFunction);
}

ROX_Any* RemoteValue::ToRoxAny(Any&& value) {
    // A null source makes InitCell create a void Any, which is then swapped with value, so the
    // payload is never copied. If no any comes back, value keeps its contents.
    Any* none = nullptr;
    ROX_Any* any = ROX_newAny(&none, sizeof none, kType.typeCode, kType.name, kType.package, kType.initFunction,
                              kType.marshalFunction);
    auto* const* held = any ? static_cast<Any* const*>(ROX_getAnyData(any)) : nullptr;
    if (held && *held) (*held)->Swap(value);
    return any;
}

namespace {

// The binding value in a runtime any of the binding's type, else null.
Any* HeldBy(const ROX_Any* any) {
    // The type code is the general one for structs, so the name has to decide.
    if (!any || ROX_getAnyTypeCode(any) != kType.typeCode || std::strcmp(ROX_getAnyName(any), kType.name) != 0) {
        return nullptr;
    }
    auto* const* held = static_cast<Any* const*>(ROX_getAnyData(any));
    return held ? *held : nullptr;
}

}  // namespace

bool RemoteValue::FromRoxAny(const ROX_Any* any, Any& out) {
    const Any* held = HeldBy(any);
    if (!held) return false;
    out = *held;
    return true;
}

bool RemoteValue::TakeFromRoxAny(ROX_Any* any, Any& out) {
    Any* held = HeldBy(any);
    if (!held) return false;
    // Cleared before the swap, so that the runtime any receives a void value and not out's old
    // one.
    out.Clear();
    out.Swap(*held);
    return true;
}

}  // namespace binding
