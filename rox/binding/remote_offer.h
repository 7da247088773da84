// A process offering binding services to peers: a broker at a runtime URL
// and, for every client, a clone of the offer's environment served on a
// thread of its own. A peer reaches the offer's instance provider (runtime
// name "kelvarn.rox.InstanceProvider", nothing else) and gets from it an
// instance of a listed service, made by the process service manager and
// typed by the listed interface; any other name gives an empty reference.
//
// A client's calls run on its thread, which names the client's host as the
// peer it serves (binding::ServedPeer).
//
// Bounded: a client is "set up" from its attachment until it logs in (its
// thread calls ServedPeerLoggedIn). Set-up clients have places of their
// own, in all and per address. A client whose login is being answered (its
// thread called ServedPeerAnswersLogin) keeps its place and is never closed
// for another, nor at the login deadline, until the answer has gone; once
// that login has failed (ServedPeerLoginFailed) it waits for its late
// answer in a place of another kind, as many per address and in all, so
// failures waiting to be told keep no new client out; past those, the one
// that failed first is closed.
//
// A new client past either set-up limit closes another set-up client of
// its address (past the first limit, of the address that holds the most),
// chosen by what it has sent, least like a login on its way first: one
// that has failed a login; one whose calls never asked for the provider (a
// login's first call); one that has sent nothing, once half as many newer
// ones as the address has places hold a place; one that holds the
// provider, once all of the address's other places went to newer ones;
// those two only once they had their thread for the fresh patience (half a
// second). Within a kind the oldest goes. So a stream of clients closes
// its own, and a client on its way to log in has the patience to ask for
// the provider and log in however fast newer ones come, then its address's
// places' worth of newer ones' time, or as long as it likes while the
// stream's clients call anything else. When none may go (every place holds
// a login being checked or a client younger than the patience), the new
// client waits, without
// a thread, for the first place to free, in arrival order; as many may
// wait per address and in all as there are places, and past those (once
// waiting ones whose peer hung up are closed) the oldest waiting one of
// its address (or of the address waiting with the most) is closed
// unserved; a client outlasting the patience frees a place for them. A waiting client counts toward the login deadline. A client
// whose failed login was told while its address is full is closed then. A
// set-up client is closed at the login deadline.
// Logged-in clients are bounded by the client limit (administrators have
// kAdministratorPlaces more): a login past it is refused, reported and its
// connection closed, as is one refused for a limit of the service's own
// (ServedPeerRefused). So at most the client limit
// plus twice the set-up limit of threads serve at once.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class RoxBroker;
class RoxEnvironment;
class RoxStream;

namespace binding {

class RemoteOffer {
public:
    struct Service {
        UString name;
        const TypeDescription* type;  // the interface the peer gets
    };

    static constexpr size_t kDefaultMaxClients = 256;
    // Logged-in places beyond the client limit that only administrators
    // take, so one can always log in.
    static constexpr size_t kAdministratorPlaces = 8;

    // Null when the URL cannot be listened on.
    static std::unique_ptr<RemoteOffer> Start(std::string_view url, std::vector<Service> services);
    // Stops taking clients and ends the connection of every client.
    ~RemoteOffer();
    RemoteOffer(const RemoteOffer&) = delete;
    RemoteOffer& operator=(const RemoteOffer&) = delete;

    // The TCP port listened on.
    uint16_t GetPort() const;
    // While admit answers false, a new client's connection is closed
    // unserved; clients already served go on.
    void SetAdmission(std::function<bool()> admit);
    // Called on a client's thread once its connection ended and everything
    // made for it was released.
    void SetClientEnded(std::function<void()> ended);
    // The most logged-in clients served at once (at least 1).
    void SetMaxClients(size_t count);
    // The most set-up clients, in all and from one address (at least 1).
    void SetMaxSetUpClients(size_t count, size_t perAddress);
    // How long a client may stay set up after its attachment; zero: as
    // long as it likes (the default).
    void SetLoginDeadline(std::chrono::milliseconds deadline);
    // The most bytes of requests a connection keeps queued before its
    // reading pauses; the runtime's limit, for every connection of the
    // process.
    static void SetMaxQueuedBytes(uint64_t bytes);
    // The most bytes of peers' messages, arriving or queued, the process
    // holds for all connections together; reading pauses beyond.
    static void SetMaxHeldBytes(uint64_t bytes);
    // The bytes at which a connection's send queue is full, and how long it
    // may stay so before the connection is closed (for every connection of
    // the process).
    static void SetSendQueue(uint64_t bytes, std::chrono::milliseconds stall);

    class Provider;

private:
    class ProviderFactory;
    using Clock = std::chrono::steady_clock;
    // How long a new client that has sent nothing, or only asked for the
    // provider, keeps its place from newer ones: a login's client asks for
    // the provider and sends its login well within it, however fast others
    // of its address come.
    static constexpr std::chrono::milliseconds kFreshPatience{500};
    struct Client {
        RoxEnvironment* environment;
        std::thread thread;
        std::string host;
        Clock::time_point attached;
        Clock::time_point started;  // when it got its thread and was first read
        bool loggedIn = false;
        bool called = false;     // a call of it has been served
        bool answering = false;  // a login of it is being answered
        bool failing = false;    // that login failed: only its late answer is left
        bool guessed = false;    // a login of it has failed
        std::atomic<bool> reached{false};  // it asked for the provider
        bool waiting = false;    // it waits for a set-up place, with no thread yet
        Clock::time_point failed;  // when its latest login failed
        bool closing = false;  // the offer closes (or closed) its connection
        bool shut = false;     // its connection was closed by the offer
        bool done = false;
        size_t closers = 0;    // threads closing its stream, past lock_
    };
    // What a change made under lock_ leaves to do once lock_ is let go:
    // closing a socket waits for a thread reading it, and ending an
    // environment and logging take their time, while every serving thread
    // may be waiting for lock_.
    struct Aftermath {
        std::vector<std::pair<Client*, RoxStream*>> closing;  // each counted in its client's closers
        std::vector<RoxEnvironment*> ended;                   // served by no thread
        std::vector<std::string> warnings;
    };

    explicit RemoteOffer(std::vector<Service> services);
    static std::unique_ptr<Client> MakeClient(RoxEnvironment* environment, std::string host);
    void Accept();
    void Serve(Client* client);
    bool LoggedIn(Client* client, bool administrator);
    bool Gone(Client* client);
    void EndLateLogins();
    // Does what after holds; called without lock_.
    void Finish(Aftermath& after);
    // The *Locked functions are called with lock_ held and leave the slow
    // part of what they do to after.
    void CloseLocked(Client* client, Aftermath& after);
    // Closes client's stream, if it has one, once lock_ is let go.
    void ShutLocked(Client* client, Aftermath& after);
    // The provider was asked for on this thread's client.
    void ProviderReached();
    // Set up, served, and not waiting to tell a failed login.
    static bool HoldsSetUpPlace(const Client& client);
    // False when no set-up client may give way for a new one from host.
    bool MakeSetUpRoomLocked(const std::string& host, Aftermath& after);
    // When the first set-up client that is fresh outlasts the fresh
    // patience; the end of time when none is that young.
    Clock::time_point NextFreshEndLocked() const;
    // Gives a thread to client.
    void StartLocked(Client* client, Aftermath& after);
    // Serves those waiting for a place, first come first, while places free.
    void ServeWaitingLocked(Aftermath& after);
    // Whether one more client from host may wait for a place; waiting ones
    // whose peer has gone are closed for it.
    bool MayWaitLocked(const std::string& host, Aftermath& after);
    // client's login failed: it leaves its set-up place for one of those
    // kept for failures waiting to be told.
    void LoginFailedLocked(Client* client, Aftermath& after);
    // client's failed login was told: it takes a set-up place again, or is
    // closed when its address has none.
    void FailureToldLocked(Client* client, Aftermath& after);

    Reference<XInterface> provider_;
    std::unique_ptr<ProviderFactory> factory_;
    std::unique_ptr<RoxEnvironment> environment_;
    RoxBroker* broker_ = nullptr;
    std::thread acceptor_;
    std::thread deadlines_;
    std::mutex lock_;
    std::condition_variable deadlineChanged_;       // with lock_
    std::condition_variable closed_;                // with lock_; a client's closers fell
    std::vector<std::unique_ptr<Client>> clients_;  // guarded by lock_
    std::function<bool()> admit_;                   // guarded by lock_
    std::function<void()> ended_;                   // guarded by lock_
    size_t maxClients_ = kDefaultMaxClients;        // guarded by lock_
    size_t maxSetUp_ = kDefaultMaxClients;          // guarded by lock_
    size_t maxSetUpPerAddress_ = kDefaultMaxClients;  // guarded by lock_
    std::chrono::milliseconds loginDeadline_{0};    // guarded by lock_
    bool stopping_ = false;                         // guarded by lock_
    bool refusing_ = false;                         // guarded by lock_; the last login was refused
    bool evicting_ = false;                         // guarded by lock_; the last set-up made room
    bool turningAway_ = false;                      // guarded by lock_; the last set-up was closed unserved
    bool droppingFailures_ = false;                 // guarded by lock_; the last failure closed an older one
    bool closingGuessers_ = false;                  // guarded by lock_; the last told failure found no place
    bool displacing_ = false;                       // guarded by lock_; the last one to wait closed an older one
    bool queueing_ = false;                         // guarded by lock_; the last new client waits
    size_t waiting_ = 0;                            // guarded by lock_; clients waiting for a place
    static thread_local Client* tServing_;          // the client this thread serves
};

}  // namespace binding
