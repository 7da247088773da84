// How a server process takes clients: a broker listens on a TCP port
// ("rox" URLs), a local pipe ("local" URLs) or takes the one socket its
// parent handed it, and turns every accepted stream into an environment
// cloned from its template and attached to the stream. Server threads take
// those environments one by one with WaitForRequest, oldest client first.
//
// Every admitted stream gets a thread of its own that answers the handshake
// and attaches the client to a clone of the template; the whole of it must
// end within the silence limit counted from its start (for a client that
// waited for a place, from when it got one), however the peer spreads its
// bytes, so a client slow or silent in its set-up holds up nobody but
// itself and only for that long.
//
// Set-ups under way have places of their own: at most kMaxSetUps in all and
// kMaxSetUpsPerAddress from one peer address (every local pipe peer counts
// as one address). A peer "owes" the server while it has left unsent what
// the set-up asks of it (its handshake record, or an answer to what the
// server sent last), as its TCP counts and times tell. A new client past
// its address's places closes the oldest set-up of that address whose
// peer has owed for kAnswerPatience; when there is none, every set-up
// there has a peer that keeps up (or was only just asked), and the new
// client waits: accepted, held unread and without a thread, it starts,
// oldest first within its address, when a place of its address frees (a
// set-up ends, or comes to owe that long: a timer looks while clients
// wait). So a flood from one address never closes a set-up whose peer
// keeps up, such as a user's login among reconnecting guessers. At most
// kMaxWaitingPerAddress wait per address and kMaxWaiting in all; past
// that, waiting ones whose peer hung up go first, then the oldest waiting
// one of the address (past the limit in all, of the address with the most
// waiting): unread, a waiting client of the address is told from a
// flood's only by its age, so peers that stall in their set-up and come
// back at once, more than the address's places and waiting places
// together, keep its other clients out while they last. Over local pipes, which show no counts, the oldest set-up goes
// and nobody waits. A client whose address has places left never waits:
// past the limit in all one of the addresses that hold the most set-ups
// gives way, the oldest whose peer owes first, else the oldest, so no
// number of unfinished set-ups or waiting clients of one address keeps a
// client of another address out. Drops, and waits, are logged at most once
// per address and kDropReportInterval, with their count.
//
// WaitForRequest hands out the oldest client whose set-up is done; an older
// one whose attachment runs keeps its place for kAttachPatience, counted
// from the later one's readiness too, so a client finished with its set-up
// waits that long at most whatever runs before it. The broker holds at most
// kMaxHeldClients attached clients that no thread has taken yet; the
// acceptor waits for room before it admits more (every take wakes it), and
// the rest wait in the listen backlog.
//
// Safe forms: a TCP broker binds the numeric host its URL names, and
// 127.0.0.1 for "*", a host name or no host; flag kLocalPeersOnly refuses
// every peer but 127.0.0.1 at once. Local pipes are the user's own (0600,
// peer-uid check) unless the port text is "nouser".
//
// Destruction wakes every thread in WaitForRequest (each gets null) and the
// acceptor, closes every client not yet taken and waits for the threads
// that still run; it waits for nothing a peer does.
#pragma once

#include "platform/osl/local_pipe.h"
#include "platform/osl/socket_address.h"
#include "platform/osl/stream_socket.h"
#include "platform/osl/tcp_acceptor.h"
#include "platform/osl/timer.h"
#include "rox/RoxTypeInfo.h"
#include "rox/RoxUrl.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

class RoxEnvironment;
class RoxStream;

class RoxBroker {
public:
    static constexpr uint16_t kDefaultPort = 8125;
    // Flag bits: TCP peers only from 127.0.0.1; take the handed socket.
    static constexpr uint32_t kLocalPeersOnly = 2;
    static constexpr uint32_t kHandedSocket = 4;
    static constexpr int kBacklog = 5;
    static constexpr size_t kMaxHeldClients = 16;
    static constexpr size_t kMaxSetUps = 64;
    static constexpr size_t kMaxSetUpsPerAddress = 8;
    // Connections held unread until a set-up place of their address frees.
    static constexpr size_t kMaxWaiting = 64;
    static constexpr size_t kMaxWaitingPerAddress = 16;
    static constexpr std::chrono::milliseconds kAttachPatience{500};
    static constexpr std::chrono::seconds kDropReportInterval{10};
    // How long a set-up's peer may owe the server before a connection of
    // its address that waits for a place may close it.
    static constexpr std::chrono::milliseconds kAnswerPatience{500};

    // A broker with a running acceptor, or null (unknown scheme, a port
    // that cannot be listened on, an invalid pipe).
    static std::unique_ptr<RoxBroker> Create(RoxEnvironment& environment, std::string_view url, uint32_t flags);
    // The address a "rox" URL's broker binds; nothing for a port text that
    // is not a number up to 65535.
    static std::optional<osl::SocketAddress> ListenAddress(const RoxUrl& url);

    ~RoxBroker();
    RoxBroker(const RoxBroker&) = delete;
    RoxBroker& operator=(const RoxBroker&) = delete;

    // Waits for the oldest attached client and hands its environment over.
    // Null once destruction started, or when the acceptor ended with no
    // client left (a hand-over without a socket).
    std::unique_ptr<RoxEnvironment> WaitForRequest();
    // Wakes every thread in WaitForRequest and makes each later call give
    // null at once, so an owner can join its waiting threads before it
    // destroys the broker. Clients not yet taken are closed.
    void Stop();

    const RoxUrl& GetUrl() const { return url_; }
    // Threads inside WaitForRequest now (tests and diagnostics).
    int CountWaiters();
    // Connections taken from the acceptor so far (tests and diagnostics).
    uint64_t CountAdmitted();
    // The TCP address listened on, with the port actually taken.
    osl::SocketAddress GetBoundAddress() const { return tcp_.Address(); }

private:
    // One admitted client, from its admission until a thread took it and
    // its worker was joined. The worker answers the handshake, attaches the
    // client, sets environment (or failed) and done under the lock, and
    // touches nothing of the broker after that; a waiting thread then takes
    // the environment.
    struct Client {
        // A second descriptor of the client's socket: shutting it down ends
        // the connection whoever holds the stream, and it stays valid
        // however soon the stream goes. Stop shuts it unless taken or
        // failed; it is only closed (never shut) when the client goes.
        int watch = -1;
        ~Client();
        void Shut() const;
        // Since when the peer has left unsent what the set-up asks of it, as
        // its TCP counts and times tell; nothing when it owes nothing, and
        // for a local pipe, which has no counts. Needs lock_.
        std::optional<std::chrono::steady_clock::time_point> OwingSince(
            std::chrono::steady_clock::time_point now) const;
        std::unique_ptr<RoxEnvironment> environment;  // guarded by lock_; set when attached
        std::string host;  // the peer's address; set before the worker starts
        bool tcp = false;  // set before the worker starts
        std::chrono::steady_clock::time_point admitted;  // set before the worker starts
        // guarded by lock_; the stream of a client that waits for a place,
        // held unread with no worker yet
        std::unique_ptr<RoxStream> pending;
        bool waiting = false;  // guarded by lock_
        // guarded by lock_; when the handshake was answered
        std::optional<std::chrono::steady_clock::time_point> handshaken;
        std::chrono::steady_clock::time_point ready;  // guarded by lock_; when done
        bool done = false;                            // guarded by lock_
        bool dropped = false;                         // guarded by lock_; shut to make room
        bool failed = false;                          // guarded by lock_
        bool taken = false;                           // guarded by lock_
        std::thread worker;
    };

    RoxBroker(RoxEnvironment& environment, RoxUrl url, uint32_t flags);

    bool StartTcp();
    bool StartPipe();
    void StartHandOver();
    // Drops of set-ups from one address not yet logged.
    struct DropReport {
        std::chrono::steady_clock::time_point said;
        size_t unsaid = 0;
    };

    // Takes an accepted socket (a TCP one, or a local pipe's) from host:
    // waits for room among the attached clients, then starts its worker
    // or, while its address has no place for it, holds it waiting.
    void Admit(osl::StreamSocket socket, bool tcp, const std::string& host);
    // Whether client may start its set-up now, once the set-up that gives
    // way for it (if any) is closed; false when it must wait. Needs lock_.
    bool MakeSetUpRoomLocked(const Client& client);
    // Starts the clients waiting for a place that now have one, oldest
    // first within each address. Needs lock_.
    void StartWaitingLocked();
    // Gives client its worker. Needs lock_.
    void StartLocked(Client* client);
    // Keeps the waiting clients within their limits once one of host came.
    // Needs lock_.
    void BoundWaitingLocked(const std::string& host);
    // Ends a waiting client unserved. Needs lock_.
    void CloseWaitingLocked(Client* client);
    // Logs a drop (or a wait) of a set-up from host, at most once per
    // address and interval. Needs lock_.
    void ReportLocked(std::map<std::string, DropReport>& reports, const std::string& host, const std::string& what);
    // The worker of a client: the handshake and the attachment.
    void Serve(Client* client, std::unique_ptr<RoxStream> stream);
    void ShutClientsLocked();
    // A clone of the template for stream (it owns the stream from now on),
    // or null when the attachment failed.
    std::unique_ptr<RoxEnvironment> Attach(std::unique_ptr<RoxStream> stream);
    // Joins the workers of clients that are gone (called without the lock).
    void ReapFinished();
    void PipeLoop();

    RoxEnvironment& environment_;
    const RoxUrl url_;
    const uint32_t flags_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::list<std::unique_ptr<Client>> clients_;   // oldest first; guarded by lock_
    std::list<std::unique_ptr<Client>> finished_;  // workers to join; guarded by lock_
    bool closing_ = false;                         // guarded by lock_
    bool acceptorDone_ = false;                    // guarded by lock_
    int waiters_ = 0;                              // guarded by lock_
    uint64_t admitted_ = 0;                        // guarded by lock_
    std::map<std::string, DropReport> drops_;      // guarded by lock_
    std::map<std::string, DropReport> waits_;      // guarded by lock_
    // Starts waiting clients whose address's set-ups came to owe too long.
    std::unique_ptr<osl::Timer> recheck_;

    osl::TcpAcceptor tcp_;
    osl::LocalPipe pipe_;
    std::string pipeName_;
    bool pipeCheckUser_ = true;
    std::thread acceptorThread_;  // the pipe acceptor or the hand-over thread
};

ROX_EXPORT RoxBroker* ROX_createBroker(RoxEnvironment* environment, const char* url, uint32_t flags);
ROX_EXPORT RoxEnvironment* ROX_waitForRequest(void* ignored, RoxBroker* broker);
ROX_EXPORT int ROX_destroyBroker(void* ignored, RoxBroker* broker);
// RoxBroker::Stop: a thread in ROX_waitForRequest returns null, and so does
// every later call, so the thread that waits may destroy the broker.
ROX_EXPORT int ROX_stopBroker(void* ignored, RoxBroker* broker);
