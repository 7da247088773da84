// The common part of the administration daemon's remote objects: the tools
// layer's reference count behind acquire and release (the object goes with
// its last reference), and a queryInterface that answers XInterface and the
// object's own interface with its local table.
#pragma once

#include "daemons/qadmind/AdminInterfaces.h"
#include "platform/tools/ref.h"

#include <cstdint>

template <class Interface>
class AdminObject : public Interface, private tools::RefCounted {
public:
    explicit AdminObject(const admin::AdminInterfaceDecl& decl) : decl_(decl) {}

    int32_t queryInterface(const Rik* key, RoxIfc* out) override {
        if (!key || !out || !(*key == kXInterfaceKey || *key == decl_.key)) return 0;
        RoxReleaseIfc(*out);
        *out = Ifc();
        acquire();
        return 1;
    }
    int32_t acquire() override { return static_cast<int32_t>(tools::RefCounted::Acquire()); }
    int32_t release() override { return static_cast<int32_t>(tools::RefCounted::Release()); }

    // The object as a local reference (not counted).
    RoxIfc Ifc() { return RoxIfc{static_cast<XInterface*>(this), admin::LocalTable(decl_)}; }

    // An acquired reference of object for key into out: 1; 0 when object
    // does not answer key, and the unanswered object is deleted.
    static int32_t Offer(AdminObject* object, const Rik* key, RoxIfc* out) {
        object->acquire();
        const int32_t found = object->queryInterface(key, out);
        object->release();
        return found;
    }

protected:
    ~AdminObject() override = default;

private:
    const admin::AdminInterfaceDecl& decl_;
};
