/*
 * Carries out calls on interfaces that are described by data instead of by written-out code. A
 * proxy call turns the declaration into descriptors and sends a request; the dispatcher builds
 * cells for the parameters, reads the arguments, calls the object's table entry and answers from
 * the same cells. Descriptors and cells both follow the declared order, so position i means the
 * same parameter in each.
 */
#include "rox/RoxInterface.h"

#include "rox/ORoxException.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxRequest.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// What the caller sends the stub reads, and the other way round. A parameter marked with both
// directions keeps both.
uint8_t Reversed(uint8_t direction) {
    return static_cast<uint8_t>(((direction & RoxRequest::kIn) ? RoxRequest::kOut : 0) |
                                ((direction & RoxRequest::kOut) ? RoxRequest::kIn : 0));
}

// The walks' descriptors of a method, for its caller or for its stub.
std::vector<RoxParamDesc> Descriptors(const RoxMethodDecl& method, bool stub) {
    std::vector<RoxParamDesc> descs;
    descs.reserve(static_cast<size_t>(method.count));
    for (int32_t i = 0; i < method.count; ++i) {
        const RoxTypeInfo* type = method.params[i].type();
        const uint8_t direction = stub ? Reversed(method.params[i].direction) : method.params[i].direction;
        RoxMarshalFunction marshal = type->marshalFunction;
        // A sequence's descriptor carries the marshal function of its elements, or null when the
        // element type is not given.
        if (type->typeCode == kRoxSequence) marshal = type->elementType ? type->elementType->marshalFunction : nullptr;
        descs.push_back(RoxParamDesc{type->typeCode, direction, marshal});
    }
    return descs;
}

// The stub's parameter cells, each built by its type and destroyed by it.
class Cells {
public:
    // The first pass adds up the slots so that one allocation holds every cell, and the second
    // builds them in place. Each cell is zeroed first, which is all the set-up a type without an
    // init function gets. The declaration is kept by reference and must outlive the cells.
    explicit Cells(const RoxMethodDecl& method) : method_(method) {
        size_t bytes = 0;
        for (int32_t i = 0; i < method.count; ++i) bytes += Slot(method.params[i].type()->size);
        // The added unit covers the remainder of the division and gives a method without
        // parameters a block too.
        storage_ = std::make_unique<std::max_align_t[]>(bytes / sizeof(std::max_align_t) + 1);
        auto* at = reinterpret_cast<unsigned char*>(storage_.get());
        for (int32_t i = 0; i < method.count; ++i) {
            const RoxTypeInfo* type = method.params[i].type();
            std::memset(at, 0, Slot(type->size));
            if (type->initFunction) type->initFunction(at, nullptr, 1, type);
            values_.push_back(at);
            at += Slot(type->size);
        }
    }
    ~Cells() {
        for (size_t i = 0; i < values_.size(); ++i) {
            const RoxTypeInfo* type = method_.params[i].type();
            if (type->initFunction) type->initFunction(values_[i], nullptr, 0, type);
        }
    }
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;

    void* const* Values() const { return values_.data(); }

private:
    // Rounds up so that the next cell starts aligned for any ordinary type: with an alignment of
    // 16, a size of 20 takes 32.
    static size_t Slot(size_t size) {
        const size_t align = alignof(std::max_align_t);
        return (size + align - 1) / align * align;
    }

    const RoxMethodDecl& method_;
    std::unique_ptr<std::max_align_t[]> storage_;
    std::vector<void*> values_;
};

}  // namespace

int32_t RoxDeclaredProxyCall(const RoxInterfaceDecl& decl, size_t method, void* context, void* const* values) {
    if (method >= decl.count || !context) return 0;
    const RoxMethodDecl& declared = decl.methods[method];
    const std::vector<RoxParamDesc> descs = Descriptors(declared, false);
    const auto index = static_cast<uint16_t>(4u + method);
    if (!ROX_request(static_cast<RoxContext*>(context), index, 0, values, descs.data(), declared.count)) return 0;
    // A request that went through still counts as failed when it leaves an exception pending.
    return RoxExceptionRegistry::HasPendingException() ? 0 : 1;
}

int32_t RoxDeclaredLocalCall(const RoxInterfaceDecl& decl, size_t method, void* object, void* const* values) {
    if (method >= decl.count || !decl.methods[method].local) return 0;
    return RoxCallLocal([&] { return decl.methods[method].local(static_cast<XInterface*>(object), values); });
}

int RoxDeclaredDispatch(const RoxInterfaceDecl& decl, RoxIfc* object, uint16_t methodIndex, RoxRequest* request) {
    if (methodIndex < 4) return RoxServeXInterface(object, methodIndex, request);
    const size_t method = methodIndex - 4u;
    if (method >= decl.count) return 0;
    const RoxMethodDecl& declared = decl.methods[method];
    const std::vector<RoxParamDesc> descs = Descriptors(declared, true);
    Cells cells(declared);
    try {
        if (ROX_unmarshal(request, cells.Values(), descs.data(), declared.count)) {
            // Declared methods start at index 4 but at table entry 3, because only three entries
            // come before them: index 5 is position 1 and entry 4.
            const auto call = reinterpret_cast<RoxDeclaredMethod>(object->methodTable[3 + method]);
            (void)call(object->object, cells.Values());
        }
        ROX_handleException(1);
    } catch (const ORoxException& raised) {
        // The exception ends here, so the answer below is still marshalled and sent.
        ROX_setException(&raised, raised.GetName());
    }
    ROX_marshal(request, cells.Values(), descs.data(), declared.count);
    ROX_executeRequest(request);
    return 1;
}
