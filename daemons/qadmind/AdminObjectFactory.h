// The factory of one of the daemon's remote objects: answers XFactory and
// XInterface, and makes a fresh object for every request of its exact name,
// so no two requests share an object (each keeps its own login).
#pragma once

#include "platform/tools/ref.h"
#include "rox/XFactory.h"

#include <cstdint>
#include <functional>
#include <string>

class AdminObjectFactory : public XFactory, private tools::RefCounted {
public:
    // make: a new object's acquired reference for key into out, 1; or 0.
    using Maker = std::function<int32_t(const Rik* key, RoxIfc* out)>;

    AdminObjectFactory(std::string objectName, Maker make);

    int32_t queryInterface(const Rik* key, RoxIfc* out) override;
    int32_t acquire() override { return static_cast<int32_t>(RefCounted::Acquire()); }
    // The factory goes with its last reference.
    int32_t release() override { return static_cast<int32_t>(RefCounted::Release()); }
    int32_t instancedObject(ROX_String*& name, RoxIfc* argument, const Rik* key, RoxIfc* out) override;

    // The factory as a local XFactory reference (not counted).
    RoxIfc Ifc();

private:
    ~AdminObjectFactory() override = default;

    const std::string objectName_;
    const Maker make_;
};
