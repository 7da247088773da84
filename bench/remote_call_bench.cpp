// Round trips of two calls over TCP 127.0.0.1 to a server in another
// process: a null call and a call carrying a 1 KB byte sequence, through an
// interface declared by its method table, beside the same two calls through
// Cap'n Proto's EzRpc. Within each row the two sides take turns, a block of
// calls each, so both meet the same load; the row prints each side's p50 and
// p99 latency, their ratios and the goal (ours at most 0.9 of Cap'n Proto's,
// p99 included) and the client's processor time per call of each side; a
// summary over all repetitions follows the table, and the ratio of the two
// sides' p50 block by block (min, median, max). TW_BENCH_BREAK=1 counts one
// of Cap'n Proto's replies as wrong. The 1 KB call returns a
// digest of the bytes it got; the bytes change on every call, and every
// reply of both sides is checked against the digest of what was sent.
//
// The server is forked before any thread starts and serves both protocols
// until it is killed at the end.
#include "bench/bench_main.h"
#include "bench/bench_support.h"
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
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kPayloadBytes = 1024;
constexpr const char kService[] = "bench";
// Calls per side before the other side takes its turn.
constexpr int kBlock = 64;
constexpr double kGoalRatio = 0.9;

// FNV-1a over the bytes: what both servers return for a send.
uint32_t Digest(const uint8_t* bytes, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// The interface: ping(), send(in sequence<byte>, out long digest).
const RoxTypeInfo* ByteSequenceType() { return ROX_createSeqTypeInfo(ROX_Byte_getTypeInfo(), 1); }
constexpr RoxParamDecl kSendParams[] = {{ByteSequenceType, RoxRequest::kIn},
                                        {ROX_Long_getTypeInfo, RoxRequest::kOut}};
int32_t Ping(XInterface*, void* const*) { return 1; }
int32_t Send(XInterface*, void* const* values) {
    const RoxSequence* data = *static_cast<RoxSequence**>(values[0]);
    *static_cast<int32_t*>(values[1]) = static_cast<int32_t>(
        Digest(static_cast<const uint8_t*>(ROX_getPointerSeq(data)), ROX_getLengthSeq(data)));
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
        const capnp::Data::Reader data = context.getParams().getData();
        context.getResults().setDigest(Digest(data.begin(), data.size()));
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

// What one side of a row saw: every round trip's time, the processor time
// the client process spent in its turns, and the replies that were not what
// was sent for.
struct Side {
    std::vector<double> micros;
    double cpuMicros = 0;
    uint64_t wrong = 0;

    double CpuPerCall() const { return micros.empty() ? 0 : cpuMicros / static_cast<double>(micros.size()); }
};
struct Row {
    Side ours, peer;
    bench::Timing blocks;  // each block pair's p50s (seconds) and their ratio
};
// Every repetition's samples, by row, for the summary.
std::map<std::string, Row> g_rows;

double ProcessCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double Percentile(std::vector<double> micros, double fraction) {
    if (micros.empty()) return 0;
    const size_t index = std::min(micros.size() - 1, static_cast<size_t>(fraction * micros.size()));
    std::nth_element(micros.begin(), micros.begin() + index, micros.end());
    return micros[index];
}

// Each iteration runs a block of our calls and a block of the peer's, the
// side that goes first alternating. A call is given its number and answers
// whether its reply was the one expected; only the round trip is timed.
template <class Ours, class Peer>
void Interleave(benchmark::State& state, const char* name, Ours&& ours, Peer&& peer) {
    Row row;
    uint32_t call = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        const size_t oursFrom = row.ours.micros.size(), peerFrom = row.peer.micros.size();
        for (int turn = 0; turn < 2; ++turn) {
            const bool isOurs = (turn == 0) == oursFirst;
            Side& side = isOurs ? row.ours : row.peer;
            const double cpu = ProcessCpuMicros();
            for (int i = 0; i < kBlock; ++i, ++call) {
                const bool right = isOurs ? ours(call, side.micros) : peer(call, side.micros);
                if (!right) ++side.wrong;
            }
            side.cpuMicros += ProcessCpuMicros() - cpu;
        }
        oursFirst = !oursFirst;
        const auto blockP50 = [](const std::vector<double>& micros, size_t from) {
            return Percentile(std::vector<double>(micros.begin() + static_cast<std::ptrdiff_t>(from), micros.end()),
                              0.50) * 1e-6;
        };
        const double o = blockP50(row.ours.micros, oursFrom), p = blockP50(row.peer.micros, peerFrom);
        row.blocks.ours.push_back(o);
        row.blocks.peer.push_back(p);
        row.blocks.ratios.push_back(p > 0 ? o / p : 0);
    }
    if (bench::Broken()) ++row.peer.wrong;
    if (row.ours.wrong + row.peer.wrong > 0) state.SkipWithError("a reply differs from what was sent for");
    const double ours50 = Percentile(row.ours.micros, 0.50), ours99 = Percentile(row.ours.micros, 0.99);
    const double peer50 = Percentile(row.peer.micros, 0.50), peer99 = Percentile(row.peer.micros, 0.99);
    state.counters["ours_p50_us"] = ours50;
    state.counters["ours_p99_us"] = ours99;
    state.counters["capnp_p50_us"] = peer50;
    state.counters["capnp_p99_us"] = peer99;
    state.counters["ours_cpu_us"] = row.ours.CpuPerCall();
    state.counters["capnp_cpu_us"] = row.peer.CpuPerCall();
    state.counters["p50_ratio"] = peer50 > 0 ? ours50 / peer50 : 0;
    state.counters["p99_ratio"] = peer99 > 0 ? ours99 / peer99 : 0;
    state.counters["goal_ratio"] = kGoalRatio;
    state.SetItemsProcessed(static_cast<int64_t>(call));
    Row& pooled = g_rows[name];
    for (auto [from, into] : {std::pair{&row.ours, &pooled.ours}, std::pair{&row.peer, &pooled.peer}}) {
        into->micros.insert(into->micros.end(), from->micros.begin(), from->micros.end());
        into->cpuMicros += from->cpuMicros;
        into->wrong += from->wrong;
    }
    for (auto [from, into] : {std::pair{&row.blocks.ours, &pooled.blocks.ours},
                              std::pair{&row.blocks.peer, &pooled.blocks.peer},
                              std::pair{&row.blocks.ratios, &pooled.blocks.ratios}})
        into->insert(into->end(), from->begin(), from->end());
}

// Times call() alone and keeps its time.
template <class Call>
bool Timed(std::vector<double>& micros, Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    const bool done = call();
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    return done;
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

void BM_NullCall(benchmark::State& state) {
    RoxClient& rox = Rox();
    if (!rox.proxy.object) return state.SkipWithError("no connection");
    CapnpClient& peer = Capnp();
    kj::WaitScope& waitScope = peer.client.getWaitScope();
    Interleave(
        state, "null call",
        [&](uint32_t, std::vector<double>& micros) {
            return Timed(micros, [&] { return BenchCall::Call(rox.proxy, 0, nullptr) == 1; });
        },
        [&](uint32_t, std::vector<double>& micros) {
            return Timed(micros, [&] {
                peer.cap.pingRequest().send().wait(waitScope);
                return true;
            });
        });
}

// Numbers the call in the payload's first bytes, so every call sends other
// bytes, and gives their digest.
uint32_t Stamp(uint8_t* bytes, uint32_t call) {
    bytes[0] = static_cast<uint8_t>(call);
    bytes[1] = static_cast<uint8_t>(call >> 8);
    bytes[2] = static_cast<uint8_t>(call >> 16);
    return Digest(bytes, kPayloadBytes);
}

void BM_Bytes1K(benchmark::State& state) {
    RoxClient& rox = Rox();
    if (!rox.proxy.object) return state.SkipWithError("no connection");
    CapnpClient& peer = Capnp();
    kj::WaitScope& waitScope = peer.client.getWaitScope();
    const std::vector<uint8_t>& bytes = Payload();
    RoxSequence* data = ROX_newSeq(bytes.data(), static_cast<uint32_t>(bytes.size()), ROX_Byte_getTypeInfo());
    std::vector<uint8_t> peerBytes = bytes;
    Interleave(
        state, "bytes 1K",
        [&](uint32_t call, std::vector<double>& micros) {
            const uint32_t expected = Stamp(static_cast<uint8_t*>(ROX_getPointerSeq(data)), call);
            int32_t digest = 0;
            void* values[] = {&data, &digest};
            return Timed(micros, [&] { return BenchCall::Call(rox.proxy, 1, values) == 1; }) &&
                   static_cast<uint32_t>(digest) == expected;
        },
        [&](uint32_t call, std::vector<double>& micros) {
            const uint32_t expected = Stamp(peerBytes.data(), call);
            uint32_t digest = 0;
            return Timed(micros, [&] {
                       auto request = peer.cap.sendRequest();
                       request.setData(kj::arrayPtr(peerBytes.data(), peerBytes.size()));
                       digest = request.send().wait(waitScope).getDigest();
                       return true;
                   }) &&
                   digest == expected;
        });
    ROX_deleteSeq(data);
}

BENCHMARK(BM_NullCall)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Bytes1K)->UseRealTime()->MinTime(1.0);

// Each row's figures over every repetition; false when a reply was wrong.
bool PrintSummary() {
    bool right = true;
    std::printf("\n%-10s %22s %22s %13s  %-11s %15s  %s\n", "call", "ours p50 / p99 (us)", "capnp p50 / p99 (us)",
                "ratio p50/p99", "goal", "client cpu (us)", "replies (ours + capnp)");
    for (const auto& [name, row] : g_rows) {
        const double ours50 = Percentile(row.ours.micros, 0.50), ours99 = Percentile(row.ours.micros, 0.99);
        const double peer50 = Percentile(row.peer.micros, 0.50), peer99 = Percentile(row.peer.micros, 0.99);
        const double ratio50 = peer50 > 0 ? ours50 / peer50 : 0, ratio99 = peer99 > 0 ? ours99 / peer99 : 0;
        const bool met = ratio50 <= kGoalRatio && ratio99 <= kGoalRatio;
        (void)bench::Met(met);
        const bool equal = row.ours.wrong == 0 && row.peer.wrong == 0;
        right = right && equal;
        std::printf("%-10s %10.1f / %9.1f %10.1f / %9.1f %6.2f / %4.2f  <= %.1f %-4s %6.1f / %6.1f  %zu + %zu, %s\n",
                    name.c_str(), ours50, ours99, peer50, peer99, ratio50, ratio99, kGoalRatio, met ? "met" : "MISS",
                    row.ours.CpuPerCall(), row.peer.CpuPerCall(), row.ours.micros.size(), row.peer.micros.size(),
                    equal ? "all as sent" : "SOME DIFFER");
    }
    bench::RatioTable table("bench_remote_call", "Cap'n Proto");
    for (const auto& [name, row] : g_rows) {
        const std::string why = row.ours.wrong + row.peer.wrong == 0
                                    ? ""
                                    : std::to_string(row.ours.wrong) + " of our replies and " +
                                          std::to_string(row.peer.wrong) + " of Cap'n Proto's not as sent";
        table.Add(name + " p50 per block", row.blocks, why);
    }
    table.Print();
    return right;
}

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
    if (started && bench::InitializeBenchmarks(argc, argv, quick, true)) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        result = bench::ExitStatus(PrintSummary());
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
