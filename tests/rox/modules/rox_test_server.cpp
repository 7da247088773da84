// A server library for the environment's tests. Its entry registers two
// factories under the connection it is given; both make the library's one
// object. The runtime's functions come from the program that loads it.
#include "rox/RoxEnvironment.h"
#include "rox/RoxIfc.h"

#include <cstdint>

namespace {

int32_t QueryInterface(void*) { return 0; }
int32_t Count(void*) { return 1; }

const RoxMethod kObjectTable[] = {
    reinterpret_cast<RoxMethod>(&QueryInterface),
    reinterpret_cast<RoxMethod>(&Count),
    reinterpret_cast<RoxMethod>(&Count),
};

int g_object;
int g_factory;

int32_t InstancedObject(void*, ROX_String**, RoxIfc*, const Rik*, RoxIfc* out) {
    *out = RoxIfc{&g_object, kObjectTable};
    return 1;
}

const RoxMethod kFactoryTable[] = {
    reinterpret_cast<RoxMethod>(&QueryInterface),
    reinterpret_cast<RoxMethod>(&Count),
    reinterpret_cast<RoxMethod>(&Count),
    reinterpret_cast<RoxMethod>(&InstancedObject),
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int ROX_initializeModule(RoxEnvironment* environment,
                                                                          RoxConnection* connection) {
    const RoxIfc factory{&g_factory, kFactoryTable};
    return ROX_registerFactory(environment, "test.Echo", &factory, connection) &&
           ROX_registerFactory(environment, "test.Other", &factory, connection);
}
