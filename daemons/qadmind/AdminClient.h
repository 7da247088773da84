// The client side of the administration daemon, for the programs that
// administer it: a runtime environment connected to a daemon's port, the
// two named objects, and typed calls on the references it hands out.
// Passwords are given in plain text and scrambled here with the key text,
// as the daemon expects them.
//
// Every call raises what the daemon or the runtime raised (the runtime's
// ORoxException family). References the client hands out are the caller's:
// release each with Release before the client goes.
#pragma once

#include "daemons/qadmind/AdminInterfaces.h"
#include "daemons/qadmind/PasswordScrambler.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RoxConnection;
class RoxEnvironment;

class AdminClient {
public:
    explicit AdminClient(std::string keyText = std::string(PasswordScrambler::kDefaultKeyText));
    ~AdminClient();
    AdminClient(const AdminClient&) = delete;
    AdminClient& operator=(const AdminClient&) = delete;

    // Connects to the daemon at a numeric host and port. False when nobody
    // answers there.
    bool Connect(std::string_view host, uint32_t port);

    // Acquired references, or empty ones when the daemon offers no such
    // object.
    RoxIfc GetPasswordManager();
    RoxIfc GetDaemonManager();
    // The object of any name, for key.
    RoxIfc CreateObject(const std::string& name, const Rik& key);

    static void Release(RoxIfc& ifc);

    // XPasswordManager.
    bool CheckPassword(const RoxIfc& manager, const std::string& user, const std::string& password) const;
    void SetPassword(const RoxIfc& manager, const std::string& password) const;
    // XDaemonManager.
    bool Login(const RoxIfc& manager, const std::string& user, const std::string& password) const;
    static std::vector<admin::DaemonEntry> GetDaemons(const RoxIfc& manager);
    static RoxIfc GetDaemonController(const RoxIfc& manager, const std::string& name);
    // XDaemonController.
    static void Start(const RoxIfc& controller);
    static void Pause(const RoxIfc& controller);
    static void Resume(const RoxIfc& controller);
    static void Stop(const RoxIfc& controller);
    static admin::StatusOfDaemon GetStatus(const RoxIfc& controller);
    static std::vector<admin::PropertyEntry> GetProperties(const RoxIfc& controller);
    static bool VerifyProperty(const RoxIfc& controller, const admin::PropertyEntry& property, uint16_t& code,
                               std::string& message);
    static void SetProperties(const RoxIfc& controller, const std::vector<admin::PropertyEntry>& properties);

    // The scrambled form of a password under this client's key text.
    std::string Scramble(const std::string& password) const;

private:
    const std::string keyText_;
    RoxEnvironment* environment_ = nullptr;
    RoxConnection* connection_ = nullptr;
};
