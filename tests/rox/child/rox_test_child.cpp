// A server program for the runtime's tests, started from the test bin
// folder. With no argument it serves its parent over the handed socket:
// "calc" is its calculator, "mark" exists only when the environment entry
// ROX_TEST_MARK is "42", "uid:<n>" only when it runs as user n. With "exit"
// it ends at once. With "broker" it takes the handed socket through a
// broker instead and serves "calc" from a registered factory.
#include "platform/os2/handed_socket.h"
#include "rox/RoxBroker.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxPipeStream.h"
#include "rox/RoxSelfConnection.h"
#include "rox/RoxRequestEngine.h"
#include "rox/RoxTransport.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxTestFactory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

class ChildEngine : public RoxRequestEngine {
public:
    using RoxRequestEngine::RoxRequestEngine;

    int Resolve(const char* name, const Rik&, RoxIfc* out) override {
        const std::string asked(name);
        const char* mark = std::getenv("ROX_TEST_MARK");
        const std::string uid = "uid:" + std::to_string(::getuid());
        if (asked == "calc" || asked == uid || (asked == "mark" && mark && std::strcmp(mark, "42") == 0)) {
            *out = calculator_.Ifc();
            RoxAcquireIfc(*out);
            return kResolved;
        }
        return kNotFound;
    }

private:
    RoxCalculator calculator_;
};

int ServeThroughBroker() {
    RoxTestFactory factory;
    RoxEnvironment environment(0);
    RoxConnection* self = environment.RegisterSelfAsServer();
    const RoxIfc ifc = factory.Ifc();
    if (!environment.RegisterFactory("calc", &ifc, self)) return 3;
    RoxBroker* broker = ROX_createBroker(&environment, "rox://", RoxBroker::kHandedSocket);
    if (!broker) return 4;
    RoxEnvironment* served = ROX_waitForRequest(nullptr, broker);
    if (!served) return 5;
    while (ROX_hasAnyConnection(served)) (void)ROX_dispatch(served, 1);
    ROX_destroy(served);
    ROX_destroyBroker(nullptr, broker);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "exit") == 0) return 0;
    if (argc > 1 && std::strcmp(argv[1], "broker") == 0) {
        RoxCalculator::Register();
        return ServeThroughBroker();
    }
    const int descriptor = os2::TakeHandedSocket();
    if (descriptor < 0) return 2;
    RoxCalculator::Register();
    auto stream = std::make_unique<RoxPipeStream>(osl::StreamSocket(descriptor));
    ChildEngine engine(std::make_unique<RoxTransport>(std::move(stream)));
    engine.StartDispatch(true);
    while (engine.DispatchOne(true)) {
    }
    return 0;
}
