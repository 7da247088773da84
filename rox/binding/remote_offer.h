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
// Bounded: at most the client limit are served at once (each with a thread
// of its own); one more is closed as soon as it is attached, and the
// refusal is reported.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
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
    // The most clients served at once (at least 1).
    void SetMaxClients(size_t count);
    // The most bytes of requests a connection keeps queued before its
    // reading pauses; the runtime's limit, for every connection of the
    // process.
    static void SetMaxQueuedBytes(uint64_t bytes);

    class Provider;

private:
    class ProviderFactory;
    struct Client {
        RoxEnvironment* environment;
        std::thread thread;
        bool done = false;
    };

    explicit RemoteOffer(std::vector<Service> services);
    void Accept();
    void Serve(Client* client);

    Reference<XInterface> provider_;
    std::unique_ptr<ProviderFactory> factory_;
    std::unique_ptr<RoxEnvironment> environment_;
    RoxBroker* broker_ = nullptr;
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::unique_ptr<Client>> clients_;  // guarded by lock_
    std::function<bool()> admit_;                   // guarded by lock_
    std::function<void()> ended_;                   // guarded by lock_
    size_t maxClients_ = kDefaultMaxClients;        // guarded by lock_
    bool refusing_ = false;                         // guarded by lock_; the last client was refused
};

}  // namespace binding
