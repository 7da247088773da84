// A peer process for the two-process tests of the base interfaces: it offers
// "kelvarn.test.Thing" through a registered XFactory on a broker at
// 127.0.0.1 on a free port, prints "port <n>", serves one client, and
// prints "released" each time the thing's count returns to 0 (anything
// else when it drops below) and "end" when the client is gone.
#include "rox/RoxBroker.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxSelfConnection.h"
#include "rox/XFactory.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kThing = "kelvarn.test.Thing";

class Thing : public XFactory {
public:
    int32_t queryInterface(const Rik* key, RoxIfc* out) override {
        if (*key != kXInterfaceKey && *key != kXFactoryKey) return 0;
        RoxReleaseIfc(*out);
        *out = RoxIfc{static_cast<XInterface*>(this), *key == kXFactoryKey ? RoxXFactoryLocalTable()
                                                                            : RoxXInterfaceLocalTable()};
        acquire();
        return 1;
    }
    int32_t acquire() override { return ++count_; }
    int32_t release() override {
        --count_;
        // One release too many shows as a line of its own.
        if (count_ <= 0) {
            std::printf(count_ == 0 ? "released\n" : "released too often\n");
            std::fflush(stdout);
        }
        return count_;
    }
    // Makes itself again under any name.
    int32_t instancedObject(ROX_String*&, RoxIfc*, const Rik* key, RoxIfc* out) override {
        return queryInterface(key, out);
    }

private:
    int32_t count_ = 0;
};

class Factory : public XFactory {
public:
    int32_t queryInterface(const Rik*, RoxIfc*) override { return 0; }
    int32_t acquire() override { return 1; }
    int32_t release() override { return 1; }
    int32_t instancedObject(ROX_String*& name, RoxIfc*, const Rik* key, RoxIfc* out) override {
        if (std::strcmp(ROX_getString(name), kThing) != 0) return 0;
        return thing.queryInterface(key, out);
    }

    Thing thing;
};

}  // namespace

int main() {
    Factory factory;
    RoxEnvironment environment(0);
    RoxConnection* self = environment.RegisterSelfAsServer();
    const RoxIfc offered{static_cast<XInterface*>(&factory), RoxXFactoryLocalTable()};
    if (!environment.RegisterFactory(kThing, &offered, self)) return 2;
    RoxBroker* broker = ROX_createBroker(&environment, "rox://127.0.0.1:0", RoxBroker::kLocalPeersOnly);
    if (!broker) return 3;
    std::printf("port %u\n", static_cast<unsigned>(broker->GetBoundAddress().Port()));
    std::fflush(stdout);
    RoxEnvironment* served = ROX_waitForRequest(nullptr, broker);
    if (!served) return 4;
    while (ROX_hasAnyConnection(served)) (void)ROX_dispatch(served, 1);
    ROX_destroy(served);
    ROX_destroyBroker(nullptr, broker);
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}
