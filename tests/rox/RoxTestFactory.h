// A factory for the environment's tests: it counts its acquires, releases
// and the objects it made, makes its calculator (or its product) for every
// name, and runs a
// hook first when one is set (inside the environment's object creation).
#pragma once

#include "rox/ORoxSystemException.h"
#include "rox/ROX_String.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxIfc.h"
#include "tests/rox/RoxCalculator.h"

#include <atomic>
#include <functional>
#include <string>

struct RoxTestFactory {
    std::atomic<int> acquires{0};
    std::atomic<int> releases{0};
    std::atomic<int> made{0};
    std::string lastName;
    std::function<void()> hook;
    RoxCalculator calculator;
    // Made in place of the calculator when set.
    RoxIfc product{nullptr, nullptr};
    // Fails as a local object's method does: the exception left pending.
    bool fails = false;

    RoxIfc Ifc() { return RoxIfc{this, kTable}; }
    int Held() const { return acquires - releases; }

    static int32_t QueryInterface(void*) { return 0; }
    static int32_t Acquire(void* object) { return ++static_cast<RoxTestFactory*>(object)->acquires; }
    static int32_t Release(void* object) { return ++static_cast<RoxTestFactory*>(object)->releases; }
    static int32_t InstancedObject(void* object, ROX_String** name, RoxIfc*, const Rik*, RoxIfc* out) {
        auto* factory = static_cast<RoxTestFactory*>(object);
        if (factory->hook) factory->hook();
        factory->lastName = ROX_getString(*name);
        if (factory->fails) {
            const ORoxSystemException failure("the factory failed");
            ROX_setException(&failure, failure.GetName());
            return 0;
        }
        ++factory->made;
        *out = factory->product.object ? factory->product : factory->calculator.Ifc();
        RoxAcquireIfc(*out);
        return 1;
    }

    static inline const RoxMethod kTable[] = {
        reinterpret_cast<RoxMethod>(&QueryInterface),
        reinterpret_cast<RoxMethod>(&Acquire),
        reinterpret_cast<RoxMethod>(&Release),
        reinterpret_cast<RoxMethod>(&InstancedObject),
    };
};
