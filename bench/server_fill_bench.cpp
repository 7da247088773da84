// twserver's resident memory while peers fill what it may hold for them,
// and after they leave, against its budget.
//
// Set-up fill: 64 peers that never log in, spread over the addresses
// 127.0.0.1 to 127.0.0.4, each finish their connection set-up by hand,
// announce a message of 16 MiB and send all of it but its last byte; a peer
// whose connection the server closes (at the login deadline, or when its
// bytes waited too long for room) connects again at once. The server holds
// at most MaxHeldBytes of their messages. The peers count what they did:
// every peer must have got in, they must have sent at least MaxHeldBytes,
// and the server must hold three quarters of it at the peak over idle;
// else the fill did not fill and the bench fails (TW_BENCH_BREAK=fill
// points the peers at a port nobody listens on, to prove it).
//
// Logged-in fill: 4 logged-in clients each send 16 calls of 4 MiB at once
// while their one serving thread waits (for a wrong password's late
// answer), again and again. The server holds what it reads ahead of that
// thread, at most MaxQueuedBytes of each client's requests and MaxHeldBytes
// of all. The clients' send queues take what the server does not read yet
// (their default bound would close the connections). Every call is counted:
// each wrong login must be refused, each call answered that no such
// container is, and the server must hold a call of each client at its peak
// over idle; else the fill stopped and the bench fails.
//
// Set-up fill with logins: the set-up fill while a client logs in every
// 3 s with the right password, or while 8 clients at once every 3 s log in
// with a wrong one, to the account and to 7 names no account has (each
// slowed on its own, so their checks may run at once); the account's hash
// has the default cost, and so has the check of a name no account has:
// each check takes PasswordHashMemory (64 MiB). Every login must connect,
// every right one get in and every wrong one be refused, else the bench
// fails.
//
// For each fill: the server's VmRSS when idle (started, one peer come and
// gone), its peak (the highest VmRSS sampled every 20 ms during the fill, and
// VmHWM) and its VmRSS 15 s after the peers left. Goals: the peak within the
// documented bound, idle + MaxHeldBytes + the password checks' budget (twice
// PasswordHashMemory) + kOverhead, the figure after within 20 % of idle. During the set-up fill a client logged in before it calls
// the server one call after another; the latencies of its calls before and
// during the fill are printed (median, 99th percentile, longest).
// The server runs at its default settings (Release build; sanitizers would
// distort every figure).
//
// TW_BENCH_QUICK=1 (or --quick) fills for 12 s instead of 25 s. A filter that
// matches no fill fails.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/proc_status.h"
#include "bench/twserver_child.h"
#include "rox/RoxLimits.h"
#include "rox/binding/remote_offer.h"
#include "rox/RoxRequest.h"

namespace fs = std::filesystem;
using binding::UString;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPeers = 64;
constexpr int kAddresses = 4;
constexpr uint32_t kMessageBytes = 16u << 20;
constexpr long kHeldBudgetKb = 256 * 1024;  // MaxHeldBytes' default
// What the password checks running at once may take: twice
// PasswordHashMemory's default.
constexpr long kChecksBudgetKb = 2 * 64 * 1024;
// What the server may hold beyond the peers' bytes while they fill it: the
// client threads and their receive buffers, the message in flight past the
// budget's last step, the allocator's own.
constexpr long kOverheadKb = 48 * 1024;
constexpr int kLoggedInClients = 4;
constexpr int kQueuedCalls = 16;
constexpr size_t kCallBytes = 4u << 20;
constexpr auto kSettle = std::chrono::seconds(15);
constexpr int kParallelGuesses = 8;
constexpr auto kLoginEvery = std::chrono::seconds(3);

// The fills: the set-up fill alone or with logins beside it, and the
// logged-in fill.
enum class Kind { kSetUp, kSetUpRightLogins, kSetUpWrongLogins, kLoggedIn };

const char* NameOf(Kind kind) {
    switch (kind) {
        case Kind::kSetUp: return "set-up";
        case Kind::kSetUpRightLogins: return "set-up with a right login every 3 s,";
        case Kind::kSetUpWrongLogins: return "set-up with 8 wrong logins at once every 3 s,";
        case Kind::kLoggedIn: return "logged-in";
    }
    return "";
}

struct Config {
    bool quick = false;
    fs::path exe, folder;
    bool failed = false;  // a fill could not be measured
};

Config& Cfg() {
    static Config config;
    return config;
}

// A connection from one of the loopback addresses that speaks the wire by
// hand: the set-up, then raw bytes.
class RawPeer {
public:
    ~RawPeer() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool Connect(const std::string& from, uint16_t port) {
        Close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            return false;
        }
        // The client's handshake record, the server's, then its question
        // for the peer number, answered with the same header as a reply.
        static const uint8_t kHello[12] = {0x0A, 0x05, 0x24, 0xF5, 0x80, 0x03, 0x02, 0x03, 0x02, 0x08, 0x00, 0x7F};
        uint8_t answer[12];
        if (!Write(kHello, sizeof kHello) || !Read(answer, sizeof answer)) return false;
        uint8_t header[12];
        if (!Read(header, sizeof header)) return false;
        const uint32_t total = uint32_t{header[1]} << 24 | uint32_t{header[2]} << 16 | uint32_t{header[3]} << 8 |
                               header[4];
        constexpr size_t kHeaderSize = 38, kFlagsAt = 32;
        if (total < 12 + kHeaderSize || total > (1u << 20)) return false;
        std::vector<uint8_t> question(total - 12);
        if (!Read(question.data(), question.size())) return false;
        std::vector<uint8_t> reply(question.begin(), question.begin() + kHeaderSize);
        for (int i = 0; i < 4; ++i) reply[kFlagsAt + i] = static_cast<uint8_t>(RoxRequest::kReply >> (24 - 8 * i));
        reply.insert(reply.end(), {10, 0, 0, 0, 7});
        const uint32_t length = static_cast<uint32_t>(reply.size() + 12);
        std::vector<uint8_t> message = {10, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                        uint8_t(length), 10, 0, 0, 0, 12, 2, 0};
        message.insert(message.end(), reply.begin(), reply.end());
        return Write(message.data(), message.size());
    }
    // False once the server closed the connection or stop was set.
    bool Write(const void* data, size_t n, const std::atomic<bool>* stop = nullptr) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (n > 0) {
            if (stop != nullptr && *stop) return false;
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, 100) < 0) return false;
            if ((ready.revents & (POLLERR | POLLHUP)) != 0) return false;
            if ((ready.revents & POLLOUT) == 0) continue;
            const ssize_t sent = ::send(fd_, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (sent <= 0) return false;
            p += sent;
            n -= static_cast<size_t>(sent);
        }
        return true;
    }
    // Waits until the server closes the connection, or stop.
    void AwaitClose(const std::atomic<bool>& stop) {
        uint8_t bytes[4096];
        while (!stop) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            if (::recv(fd_, bytes, sizeof bytes, 0) <= 0) return;
        }
    }

private:
    bool Read(void* into, size_t n) {
        auto* p = static_cast<uint8_t*>(into);
        while (n > 0) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 10000) <= 0) return false;
            const ssize_t got = ::recv(fd_, p, n, 0);
            if (got <= 0) return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }

    int fd_ = -1;
};

// Latencies of one client's calls, in microseconds.
struct Latencies {
    std::vector<long> us;
    int failed = 0;

    long At(double share) const {
        if (us.empty()) return 0;
        std::vector<long> sorted = us;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
    }
    std::string Text() const {
        char text[160];
        std::snprintf(text, sizeof text, "%zu calls, median %.1f ms, p99 %.1f ms, longest %.1f ms%s", us.size(),
                      static_cast<double>(At(0.5)) / 1000.0, static_cast<double>(At(0.99)) / 1000.0,
                      static_cast<double>(At(1.0)) / 1000.0, failed != 0 ? ", some FAILED" : "");
        return text;
    }
};

// A client logged in before the fill that calls the server again and
// again, timing each call, until stopped.
class CallingClient {
public:
    bool Connect(const std::string& url, std::string& why) {
        return bench::Connect(client_, url, UString(u"bench"), UString(u"bench-password"), why);
    }
    // Calls for length, into out.
    void CallFor(std::chrono::milliseconds length, Latencies& out) {
        const auto end = Clock::now() + length;
        while (Clock::now() < end) Call(out);
    }
    void Start(Latencies& out) {
        thread_ = std::thread([this, &out] {
            while (!stop_) Call(out);
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ~CallingClient() { Stop(); }

private:
    void Call(Latencies& out) {
        const auto t0 = Clock::now();
        try {
            (void)client_.view->getAccessMode(UString(u"Client.Rights.Events"), UString(u"bench"));
        } catch (...) {
            ++out.failed;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return;
        }
        out.us.push_back(static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    bench::RemoteView client_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Figures {
    long idleKb = 0, peakKb = 0, afterKb = 0;
    Latencies before, during;
    int loginsIn = 0, refused = 0, unconnected = 0;  // the logins beside the fill
    // The set-up fill's peers: set-ups done, connections not taken, peers
    // never in, message bytes the server took.
    long setUps = 0, setUpsUnconnected = 0, sentKb = 0;
    int peersNeverIn = 0;
    // The logged-in fill's calls: wrong logins refused, calls answered,
    // calls that failed (the first one's why).
    long wrongRefused = 0, callsAnswered = 0, callsFailed = 0;
    std::string firstFailure;
};

// Logins beside a fill, a round every kLoginEvery until stopped: one with
// the right password, or kParallelGuesses at once with a wrong one (the
// first to the account, the others to names no account has), each on a
// connection of its own.
class LoginRounds {
public:
    LoginRounds(const std::string& url, bool right, Figures& f)
        : thread_([this, url, right, &f] {
              while (!stop_) {
                  const auto next = Clock::now() + kLoginEvery;
                  std::vector<std::thread> round;
                  for (int i = 0; i < (right ? 1 : kParallelGuesses); ++i) {
                      round.emplace_back([this, url, right, i] { LogIn(url, right, i); });
                  }
                  for (std::thread& t : round) t.join();
                  while (!stop_ && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              f.loginsIn = in_;
              f.refused = refused_;
              f.unconnected = unconnected_;
          }) {}
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ~LoginRounds() { Stop(); }

private:
    void LogIn(const std::string& url, bool right, int guess) {
        bench::RemoteView view;
        std::string why;
        const UString login = guess == 0 ? UString(u"checked") : binding::Wide("nobody" + std::to_string(guess));
        if (bench::Connect(view, url, login, UString(right ? u"checked-password" : u"wrong"), why)) {
            ++in_;
        } else if (why.rfind("login refused", 0) == 0) {
            ++refused_;
        } else {
            ++unconnected_;
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> in_{0}, refused_{0}, unconnected_{0};
    std::thread thread_;
};

// Samples VmRSS of pid every 20 ms into peak until stopped.
class PeakSampler {
public:
    explicit PeakSampler(pid_t pid) : thread_([this, pid] {
        while (!stop_) {
            peak_ = std::max(peak_.load(), bench::StatusKb(pid, "VmRSS"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }) {}
    long Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return peak_;
    }
    ~PeakSampler() { Stop(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

// What the set-up fill's peers did: connections whose set-up the server
// finished, those it did not take, peers that never got in, and the
// message bytes the server took from them.
struct SetUpCounts {
    std::atomic<long> setUps{0}, unconnected{0}, bytes{0};
    std::atomic<int> peersNeverIn{0};
};

// A port on 127.0.0.1 that nothing listens on, for the break that connects
// nothing: one the system gave out and took back.
uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    socklen_t size = sizeof a;
    uint16_t port = 1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// The peers of the set-up fill, until stop.
void FillSetUp(uint16_t port, std::chrono::seconds length, SetUpCounts& counts) {
    if (bench::BrokenAs("fill")) port = ClosedPort();
    std::atomic<bool> stop{false};
    std::vector<std::thread> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.emplace_back([&stop, &counts, port, i] {
            const std::string from = "127.0.0." + std::to_string(1 + i % kAddresses);
            const uint8_t header[12] = {10, uint8_t(kMessageBytes >> 24), uint8_t(kMessageBytes >> 16),
                                        uint8_t(kMessageBytes >> 8), uint8_t(kMessageBytes), 10, 0, 0, 0, 12, 2, 0};
            const std::vector<uint8_t> chunk(256 << 10, 0x5A);
            bool in = false;
            while (!stop) {
                RawPeer peer;
                if (!peer.Connect(from, port) || !peer.Write(header, sizeof header, &stop)) {
                    if (!stop) ++counts.unconnected;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                in = true;
                ++counts.setUps;
                size_t left = kMessageBytes - sizeof header - 1;
                bool open = true;
                while (open && left > 0) {
                    const size_t n = std::min(left, chunk.size());
                    open = peer.Write(chunk.data(), n, &stop);
                    if (open) counts.bytes += static_cast<long>(n);
                    left -= n;
                }
                if (open) peer.AwaitClose(stop);
            }
            if (!in) ++counts.peersNeverIn;
        });
    }
    std::this_thread::sleep_for(length);
    stop = true;
    for (std::thread& t : peers) t.join();
}

// What the logged-in fill's calls came to: every wrong login must be
// refused, and every call of kCallBytes (the type of a 4 MiB path) answered
// that no such container is; anything else (a lost connection, a call
// refused for its login) is a fill that stopped.
struct FillCalls {
    std::atomic<long> refused{0}, answered{0}, failed{0};
    std::mutex lock;
    std::string firstFailure;  // guarded by lock

    void Fail(const std::string& what) {
        ++failed;
        const std::lock_guard<std::mutex> guard(lock);
        if (firstFailure.empty()) firstFailure = what;
    }
};

std::string MessageOf(const binding::Exception& e) {
    return binding::Narrow(UString(e.TypeName())) + " \"" + binding::Narrow(e.Message()) + "\"";
}

// Makes call until stop; its answer must be an Expected exception, counted
// in counted; any other outcome (unexpected when it returns) fails.
template <typename Expected, typename Call>
void CallUntil(const std::atomic<bool>& stop, FillCalls& calls, std::atomic<long>& counted, const std::string& what,
               const char* unexpected, const Call& call) {
    while (!stop) {
        try {
            call();
            calls.Fail(what + ": " + unexpected);
        } catch (const Expected&) {
            ++counted;
        } catch (const binding::Exception& e) {
            calls.Fail(what + ": " + MessageOf(e));
        } catch (const std::exception& e) {
            calls.Fail(what + ": " + e.what());
        }
    }
}

// The calls of the logged-in fill, until stop: each client's first thread
// keeps a wrong password's late answer coming, so the calls of the others
// (4 MiB each) wait queued behind it.
void FillLoggedIn(const std::string& url, std::chrono::seconds length, FillCalls& calls, std::string& why) {
    std::atomic<bool> stop{false};
    // A client's send queue closes a server that reads none of it past
    // 4 MiB; these clients keep their calls coming whatever the server
    // reads, as a peer filling it would.
    binding::RemoteOffer::SetSendQueue(uint64_t{kLoggedInClients} * kQueuedCalls * kCallBytes * 4,
                                       std::chrono::milliseconds(length) + std::chrono::minutes(1));
    struct Restore {
        ~Restore() {
            binding::RemoteOffer::SetSendQueue(RoxLimits::kDefaultSendQueueBytes,
                                               std::chrono::milliseconds(RoxLimits::kDefaultSendStallMs));
        }
    } restore;
    std::vector<std::unique_ptr<bench::RemoteView>> clients;
    for (int c = 0; c < kLoggedInClients; ++c) {
        clients.push_back(std::make_unique<bench::RemoteView>());
        if (!bench::Connect(*clients.back(), url, UString(u"bench"), UString(u"bench-password"), why)) return;
    }
    const UString large(std::u16string(kCallBytes, u'x'));
    std::vector<std::thread> threads;
    for (auto& client : clients) {
        XRemoteScheduleDataView* view = client->view.get();
        threads.emplace_back([&stop, &calls, view] {
            CallUntil<binding::AccessDeniedException>(stop, calls, calls.refused, "wrong login", "taken", [view] {
                view->login(UString(u"bench"), UString(u"wrong"));
            });
        });
        for (int k = 0; k < kQueuedCalls; ++k) {
            threads.emplace_back([&stop, &calls, &large, view] {
                CallUntil<binding::ContainerNotExistsException>(stop, calls, calls.answered, "call of 4 MiB",
                                                                "a type was found for the path", [view, &large] {
                                                                    TwPropertyInfxList types;
                                                                    view->reflectType(large, UString(), types);
                                                                });
            });
        }
    }
    std::this_thread::sleep_for(length);
    stop = true;
    for (std::thread& t : threads) t.join();
}

bool Measure(Kind kind, Figures& f, std::string& why) {
    const bool loggedIn = kind == Kind::kLoggedIn;
    Config& cfg = Cfg();
    std::error_code ec;
    fs::remove_all(cfg.folder, ec);
    const fs::path config = cfg.folder / "config", data = cfg.folder / "data";
    fs::create_directories(config, ec);
    fs::create_directories(data, ec);
    fs::permissions(data, fs::perms::owner_all, ec);
    bench::TwServerChild server(cfg.exe.parent_path() / "twserver");
    // The storage is made once, the user added while it is stopped.
    if (!server.Start(config, data, why)) return false;
    if (server.Stop() != 0) {
        why = "twserver did not stop cleanly";
        return false;
    }
    if (!bench::AddUsers(data / "schedule.cal", {{UString(u"bench"), UString(u"bench"), UString(u"bench-password")}},
                         why) ||
        !bench::AddUsers(data / "schedule.cal",
                         {{UString(u"checked"), UString(u"checked"), UString(u"checked-password")}}, why,
                         GetDefaultPasswordHashCost())) {
        return false;
    }
    if (!server.Start(config, data, why)) return false;
    const std::string url = server.Url();
    const auto port = static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    {
        // The first peer's thread and buffers are part of idle.
        RawPeer warm;
        (void)warm.Connect("127.0.0.1", port);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    f.idleKb = bench::StatusKb(server.Pid(), "VmRSS");
    const std::chrono::seconds length(cfg.quick ? 12 : 25);
    {
        // Its calls before the fill are the measure of those during it.
        CallingClient calling;
        if (!loggedIn) {
            if (!calling.Connect(url, why)) return false;
            calling.CallFor(std::chrono::seconds(2), f.before);
            calling.Start(f.during);
        }
        PeakSampler sampler(server.Pid());
        if (loggedIn) {
            FillCalls calls;
            FillLoggedIn(url, length, calls, why);
            f.wrongRefused = calls.refused;
            f.callsAnswered = calls.answered;
            f.callsFailed = calls.failed;
            f.firstFailure = calls.firstFailure;
        } else {
            SetUpCounts counts;
            if (kind == Kind::kSetUp) {
                FillSetUp(port, length, counts);
            } else {
                LoginRounds logins(url, kind == Kind::kSetUpRightLogins, f);
                FillSetUp(port, length, counts);
                logins.Stop();
            }
            f.setUps = counts.setUps;
            f.setUpsUnconnected = counts.unconnected;
            f.sentKb = counts.bytes / 1024;
            f.peersNeverIn = counts.peersNeverIn;
        }
        f.peakKb = std::max(sampler.Stop(), bench::StatusKb(server.Pid(), "VmHWM"));
        calling.Stop();
    }
    if (!why.empty()) return false;
    std::this_thread::sleep_for(kSettle);
    f.afterKb = bench::StatusKb(server.Pid(), "VmRSS");
    if (server.Stop() != 0) {
        why = "twserver did not stop cleanly";
        return false;
    }
    return true;
}

std::string Mb(long kb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(kb) / 1024.0);
    return text;
}

void Fill(benchmark::State& state, Kind kind) {
    const bool loggedIn = kind == Kind::kLoggedIn;
    Figures f;
    std::string why;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!Measure(kind, f, why)) {
            Cfg().failed = true;
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const long peakGoal = f.idleKb + kHeldBudgetKb + kChecksBudgetKb + kOverheadKb;
    const long afterGoal = f.idleKb + f.idleKb / 5;
    state.counters["idle_MiB"] = static_cast<double>(f.idleKb) / 1024.0;
    state.counters["peak_MiB"] = static_cast<double>(f.peakKb) / 1024.0;
    state.counters["after_MiB"] = static_cast<double>(f.afterKb) / 1024.0;
    const bool within = f.peakKb <= peakGoal;
    (void)bench::Met(within);
    std::printf("  %s fill: idle %s; peak %s beside the documented bound idle + MaxHeldBytes + %s + %s = %s (%s); "
                "15 s after %s (goal <= %s: %s)\n",
                NameOf(kind), Mb(f.idleKb).c_str(), Mb(f.peakKb).c_str(), Mb(kChecksBudgetKb).c_str(),
                Mb(kOverheadKb).c_str(), Mb(peakGoal).c_str(), within ? "within" : "NOT within",
                Mb(f.afterKb).c_str(), Mb(afterGoal).c_str(), bench::Met(f.afterKb <= afterGoal));
    if (!loggedIn) {
        // The fill must have filled: every peer in, at least the budget
        // sent, and most of it held at the peak (a fill whose peers never
        // got in peaks at idle and would pass the bound above).
        const long heldKb = f.peakKb - f.idleKb;
        const long leastKb = kHeldBudgetKb * 3 / 4;
        const bool filled = f.peersNeverIn == 0 && f.sentKb >= kHeldBudgetKb && heldKb >= leastKb;
        std::printf("  set-up fill's peers: %ld set-ups done, %ld connections not taken, %d of %d peers never in, "
                    "%s sent; held %s at its peak over idle (at least %s: %s)\n",
                    f.setUps, f.setUpsUnconnected, f.peersNeverIn, kPeers, Mb(f.sentKb).c_str(), Mb(heldKb).c_str(),
                    Mb(leastKb).c_str(), filled ? "filled" : "NOT filled");
        if (!filled) {
            Cfg().failed = true;
            std::printf("  FAILED: the set-up fill did not fill: a peer never got in, the peers sent less than "
                        "MaxHeldBytes, or the server held less than three quarters of it\n");
        }
    }
    if (kind == Kind::kSetUpRightLogins || kind == Kind::kSetUpWrongLogins) {
        const bool right = kind == Kind::kSetUpRightLogins;
        // Every login connects; a right one gets in, a wrong one is refused.
        const bool asMust = f.unconnected == 0 && (right ? f.loginsIn > 0 && f.refused == 0
                                                         : f.refused > 0 && f.loginsIn == 0);
        std::printf("  logins beside the fill: %d in, %d refused, %d without a connection (%s)\n", f.loginsIn,
                    f.refused, f.unconnected, asMust ? "as they must" : "NOT as they must");
        if (!asMust) {
            Cfg().failed = true;
            std::printf("  FAILED: the logins beside the fill did not all connect, or a %s login was %s\n",
                        right ? "right" : "wrong", right ? "refused (or none made)" : "let in (or none made)");
        }
    }
    if (loggedIn) {
        state.counters["calls"] = static_cast<double>(f.callsAnswered);
        std::printf("  logged-in fill's calls: %ld wrong logins refused, %ld calls of %zu MiB answered (no such "
                    "container), %ld failed%s%s\n",
                    f.wrongRefused, f.callsAnswered, kCallBytes >> 20, f.callsFailed,
                    f.firstFailure.empty() ? "" : ", the first: ", f.firstFailure.c_str());
        // Held at once at the least: a call of each client. A fill whose
        // connections went holds none.
        const long heldKb = f.peakKb - f.idleKb;
        const long leastKb = static_cast<long>(kLoggedInClients * kCallBytes / 1024);
        std::printf("  logged-in fill held %s at its peak over idle (at least a call of each client, %s: %s)\n",
                    Mb(heldKb).c_str(), Mb(leastKb).c_str(), heldKb >= leastKb ? "held" : "NOT held");
        if (f.callsFailed != 0 || f.wrongRefused == 0 || f.callsAnswered == 0 || heldKb < leastKb) {
            Cfg().failed = true;
            std::printf("  FAILED: the logged-in fill did not fill: its calls did not all come back as they must, "
                        "none was made, or the server held less than a call of each client\n");
        }
    } else {
        state.counters["p99_before_ms"] = static_cast<double>(f.before.At(0.99)) / 1000.0;
        state.counters["p99_during_ms"] = static_cast<double>(f.during.At(0.99)) / 1000.0;
        std::printf("  a logged-in client's calls before the fill: %s\n", f.before.Text().c_str());
        std::printf("  a logged-in client's calls during the fill: %s\n", f.during.Text().c_str());
        // A logged-in client refused or dropped is the failure this guards against.
        if (f.before.failed != 0 || f.during.failed != 0 || f.before.us.empty() || f.during.us.empty()) {
            Cfg().failed = true;
            std::printf("  FAILED: the logged-in client's calls did not all succeed\n");
        }
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Config& cfg = Cfg();
    // Three runs of each fill (the quick mode one), the fills in turn.
    if (!bench::InitializeBenchmarks(argc, argv, cfg.quick, true)) return 1;
    (void)binding::RemoteConnection::RegisterService();
    std::string why;
    if (!bench::OwnPath(cfg.exe, why)) {
        std::printf("server fill bench: %s\n", why.c_str());
        return 1;
    }
    cfg.folder = bench::WorkFolder(cfg.exe, "bench-server-fill");
    constexpr struct {
        Kind kind;
        const char* name;
    } kFills[] = {{Kind::kSetUp, "server_fill/set_up"},
                  {Kind::kSetUpRightLogins, "server_fill/set_up_right_logins"},
                  {Kind::kSetUpWrongLogins, "server_fill/set_up_wrong_logins"},
                  {Kind::kLoggedIn, "server_fill/logged_in"}};
    for (const auto& fill : kFills) {
        benchmark::RegisterBenchmark(fill.name, [kind = fill.kind](benchmark::State& state) { Fill(state, kind); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    // A filter that matches no fill measures nothing: that fails.
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ran == 0) {
        std::printf("server fill bench: no fill matched the filter, nothing was measured\n");
        cfg.failed = true;
    }
    std::error_code ignored;
    fs::remove_all(cfg.folder, ignored);
    return bench::ExitStatus(!cfg.failed);
}
