// The peer of the binding's remote tests: it offers "kelvarn.test.Echo"
// (listed) on 127.0.0.1 at a free port and has "kelvarn.test.Hidden" in its
// service manager without listing it. It prints "port <n>" and serves until
// SIGTERM.
#include "rox/binding/remote_offer.h"
#include "platform/binding/service_manager.h"
#include "tests/rox/binding/test_echo.h"

#include <csignal>
#include <cstdio>

int main() {
    using namespace testecho;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    RegisterTestEcho();
    auto make = [] { return Reference<XInterface>(static_cast<XTestEcho*>(new TestEcho())); };
    if (!ServiceManager::Instance().Register(u"kelvarn.test.Echo", make)) return 2;
    if (!ServiceManager::Instance().Register(u"kelvarn.test.Hidden", make)) return 2;
    std::unique_ptr<RemoteOffer> offer =
        RemoteOffer::Start("rox://127.0.0.1:0", {{u"kelvarn.test.Echo", TestEchoType()}});
    if (!offer) return 3;
    std::printf("port %u\n", static_cast<unsigned>(offer->GetPort()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    offer.reset();
    return 0;
}
