/*
 * Lets a peer ask an object for a detached copy and get it back as an interface any. Building the
 * type asks for the key, which in turn asks for the id, and each is a static set on first use, so
 * the chain works in whatever order files are initialised.
 */
#include "platform/objmodel/object_copy.h"

#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

namespace objmodel {

namespace {

constexpr const char* kObjectCopyIdText = "{E2291C11-33D6-11D1-A000-BEAA90559D24}";

class ObjectCopyType final : public binding::InterfaceTypeDescription {
public:
    ObjectCopyType() : InterfaceTypeDescription(u"kelvarn.one.util.XObjectCopy", ObjectCopyKey()) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence&) const override {
        result.Clear();
        // Tested before the target is resolved: an unknown number gives a void result even when
        // the target has no such interface.
        if (method != 0) return;
        XObjectCopy& object = detail::StubTarget<XObjectCopy>(target, u"XObjectCopy");
        // This reference holds the copy until the result has been given one of its own.
        const binding::Reference<XObjectCopy> copy = object.CreateCopy();
        // The reference is widened to XInterface, so the type is passed along to tell the receiver
        // which interface the any stands for.
        result.SetInterface(binding::Reference<binding::XInterface>(copy.get()), XObjectCopyType());
    }
};

}  // namespace

const binding::InterfaceId& ObjectCopyId() {
    static const binding::InterfaceId id = *binding::InterfaceId::Parse(kObjectCopyIdText);
    return id;
}

binding::InterfaceKey ObjectCopyKey() {
    static const binding::InterfaceKey key = binding::KeyOf(ObjectCopyId());
    return key;
}

const binding::TypeDescription* XObjectCopyType() {
    static binding::detail::Immortal<const ObjectCopyType> type;
    static const binding::TypeDescription* registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

namespace {
[[maybe_unused]] const bool kRegisteredAtLoad = XObjectCopyType() != nullptr;
}  // namespace

}  // namespace objmodel
