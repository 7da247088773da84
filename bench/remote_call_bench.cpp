// Round trips of two calls over TCP 127.0.0.1 to a server in another
// process: a null call and a call carrying a 1 KB byte sequence, through an
// interface declared by its method table, beside the same two calls through
// Cap'n Proto's EzRpc in the same run. Each reports p50 and p99 latency and
// round trips per second.
//
// The server is forked before any thread starts and serves both protocols
// until it is killed at the end.
#include "bench/bench_main.h"
#include "platform/tools/diagnostics.h"
#include "remote_call.capnp.h"
#include "rox/ROX_String.h"
#include "rox/RoxBroker.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxInterface.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSequence.h"

#include <capnp/ez-rpc.h>
#include <kj/async.h>

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kPayloadBytes = 1024;
constexpr const char kService[] = "bench";

// The interface: ping(), send(in sequence<byte>, out long count).
const RoxTypeInfo* ByteSequenceType() { return ROX_createSeqTypeInfo(ROX_Byte_getTypeInfo(), 1); }
constexpr RoxParamDecl kSendParams[] = {{ByteSequenceType, RoxRequest::kIn},
                                        {ROX_Long_getTypeInfo, RoxRequest::kOut}};
int32_t Ping(XInterface*, void* const*) { return 1; }
int32_t Send(XInterface*, void* const* values) {
    *static_cast<int32_t*>(values[1]) = static_cast<int32_t>(ROX_getLengthSeq(*static_cast<RoxSequence**>(values[0])));
    return 1;
}
constexpr RoxMethodDecl kMethods[] = {{"ping", nullptr, 0, Ping}, {"send", kSendParams, 2, Send}};
constexpr RoxInterfaceDecl kBenchCall = {"XBenchCall", "kelvarn.bench",
                                         {0xBE7C0001, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}}, kMethods, 2};
using BenchCall = RoxInterface<kBenchCall>;

class BenchObject : public XInterface {
public:
    int32_t queryInterface(const Rik*, RoxIfc*) override { return 0; }
    int32_t acquire() override { return 1; }
    int32_t release() override { return 1; }
    RoxIfc Ifc() { return RoxIfc{static_cast<XInterface*>(this), BenchCall::LocalTable()}; }
};

// The server's factory: every name gives the one bench object.
struct BenchFactory {
    BenchObject object;

    RoxIfc Ifc() { return RoxIfc{this, kTable}; }
    static int32_t QueryInterface(void*, const Rik*, RoxIfc*) { return 0; }
    static int32_t Count(void*) { return 1; }
    static int32_t InstancedObject(void* self, ROX_String**, RoxIfc*, const Rik*, RoxIfc* out) {
        *out = static_cast<BenchFactory*>(self)->object.Ifc();
        RoxAcquireIfc(*out);
        return 1;
    }
    static inline const RoxMethod kTable[] = {
        reinterpret_cast<RoxMethod>(&QueryInterface),
        reinterpret_cast<RoxMethod>(&Count),
        reinterpret_cast<RoxMethod>(&Count),
        reinterpret_cast<RoxMethod>(&InstancedObject),
    };
};

class RemoteCallImpl final : public RemoteCall::Server {
protected:
    kj::Promise<void> ping(PingContext) override { return kj::READY_NOW; }
    kj::Promise<void> send(SendContext context) override {
        context.getResults().setCount(context.getParams().getData().size());
        return kj::READY_NOW;
    }
};

struct Ports {
    uint16_t rox = 0;
    uint16_t capnp = 0;
};

// The forked server: both listeners up, their ports written to the pipe,
// then serving until killed.
[[noreturn]] void Serve(int portPipe) {
    RoxEnvironment* served = ROX_initialize(0);
    BenchFactory factory;
    const RoxIfc factoryIfc = factory.Ifc();
    (void)ROX_registerFactory(served, kService, &factoryIfc, ROX_registerSelfAsServer(served));
    RoxBroker* broker = ROX_createBroker(served, "rox://127.0.0.1:0", RoxBroker::kLocalPeersOnly);
    if (!broker) _exit(2);
    std::thread([broker] {
        while (RoxEnvironment* client = ROX_waitForRequest(nullptr, broker)) {
            std::thread([client] {
                while (ROX_hasAnyConnection(client)) (void)ROX_dispatch(client, 1);
                ROX_destroy(client);
            }).detach();
        }
    }).detach();

    capnp::EzRpcServer server(kj::heap<RemoteCallImpl>(), "127.0.0.1", 0);
    kj::WaitScope& waitScope = server.getWaitScope();
    Ports ports;
    ports.rox = broker->GetBoundAddress().Port();
    ports.capnp = static_cast<uint16_t>(server.getPort().wait(waitScope));
    if (write(portPipe, &ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) _exit(3);
    close(portPipe);
    kj::NEVER_DONE.wait(waitScope);
}

Ports g_ports;

// Runs call once per iteration, timing each round trip.
template <class Call>
void Measure(benchmark::State& state, Call&& call) {
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!call()) {
            state.SkipWithError("call failed");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    if (micros.empty()) return;
    auto at = [&](double fraction) {
        const size_t index = std::min(micros.size() - 1, static_cast<size_t>(fraction * micros.size()));
        std::nth_element(micros.begin(), micros.begin() + index, micros.end());
        return micros[index];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["round_trips/s"] = benchmark::Counter(static_cast<double>(micros.size()), benchmark::Counter::kIsRate);
}

const std::vector<uint8_t>& Payload() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> made(kPayloadBytes);
        for (size_t i = 0; i < made.size(); ++i) made[i] = static_cast<uint8_t>(i * 31);
        return made;
    }();
    return bytes;
}

// Our side: one environment with one connection and one proxy for the run.
struct RoxClient {
    RoxEnvironment* environment = ROX_initialize(0);
    RoxIfc proxy{nullptr, nullptr};

    RoxClient() {
        const std::string url = "rox://127.0.0.1:" + std::to_string(g_ports.rox);
        RoxConnection* connection = ROX_registerServer(environment, url.c_str());
        if (!connection || !ROX_createObject(environment, connection, kService, &kBenchCall.key, &proxy)) {
            proxy = RoxIfc{nullptr, nullptr};
        }
    }
    ~RoxClient() {
        RoxReleaseIfc(proxy);
        ROX_destroy(environment);
    }
};
std::unique_ptr<RoxClient> g_rox;
RoxClient& Rox() {
    if (!g_rox) g_rox = std::make_unique<RoxClient>();
    return *g_rox;
}

struct CapnpClient {
    capnp::EzRpcClient client{"127.0.0.1", g_ports.capnp};
    RemoteCall::Client cap = client.getMain<RemoteCall>();

};
std::unique_ptr<CapnpClient> g_capnp;
CapnpClient& Capnp() {
    if (!g_capnp) g_capnp = std::make_unique<CapnpClient>();
    return *g_capnp;
}

void BM_Rox_NullCall(benchmark::State& state) {
    RoxClient& rox = Rox();
    if (!rox.proxy.object) return state.SkipWithError("no connection");
    Measure(state, [&] { return BenchCall::Call(rox.proxy, 0, nullptr) == 1; });
}

void BM_Rox_Bytes1K(benchmark::State& state) {
    RoxClient& rox = Rox();
    if (!rox.proxy.object) return state.SkipWithError("no connection");
    const std::vector<uint8_t>& bytes = Payload();
    RoxSequence* data = ROX_newSeq(bytes.data(), static_cast<uint32_t>(bytes.size()), ROX_Byte_getTypeInfo());
    Measure(state, [&] {
        int32_t count = 0;
        void* values[] = {&data, &count};
        return BenchCall::Call(rox.proxy, 1, values) == 1 && count == static_cast<int32_t>(kPayloadBytes);
    });
    ROX_deleteSeq(data);
}

void BM_CapnpEzRpc_NullCall(benchmark::State& state) {
    CapnpClient& peer = Capnp();
    kj::WaitScope& waitScope = peer.client.getWaitScope();
    Measure(state, [&] {
        peer.cap.pingRequest().send().wait(waitScope);
        return true;
    });
}

void BM_CapnpEzRpc_Bytes1K(benchmark::State& state) {
    CapnpClient& peer = Capnp();
    kj::WaitScope& waitScope = peer.client.getWaitScope();
    const std::vector<uint8_t>& bytes = Payload();
    Measure(state, [&] {
        auto request = peer.cap.sendRequest();
        request.setData(kj::arrayPtr(bytes.data(), bytes.size()));
        return request.send().wait(waitScope).getCount() == kPayloadBytes;
    });
}

BENCHMARK(BM_Rox_NullCall)->UseRealTime();
BENCHMARK(BM_CapnpEzRpc_NullCall)->UseRealTime();
BENCHMARK(BM_Rox_Bytes1K)->UseRealTime();
BENCHMARK(BM_CapnpEzRpc_Bytes1K)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    BenchCall::Register();
    int portPipe[2];
    if (pipe(portPipe) != 0) return 1;
    const pid_t server = fork();
    if (server < 0) return 1;
    if (server == 0) {
        close(portPipe[0]);
        Serve(portPipe[1]);
    }
    close(portPipe[1]);
    const bool started = read(portPipe[0], &g_ports, sizeof g_ports) == static_cast<ssize_t>(sizeof g_ports);
    close(portPipe[0]);
    int result = 1;
    bool quick = false;
    if (started && bench::InitializeBenchmarks(argc, argv, quick, false)) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        result = 0;
    } else if (!started) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "bench_remote_call", "the server did not start");
    }
    // Our clients leave before their server goes.
    g_rox.reset();
    g_capnp.reset();
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    return result;
}
