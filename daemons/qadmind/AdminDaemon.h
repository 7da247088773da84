// qadmind, the administration daemon: offers the daemon manager and
// password manager objects to remote clients on a TCP port ("Port",
// default 8120).
//
// It listens on 127.0.0.1 unless the profile's "ListenAddress" names
// another numeric address; a non-loopback one is taken only with
// "AllowClearTextRemote" set, as the wire carries passwords readable to
// anyone who knows the key text. Those settings, the key text and the
// password are never listed and no property request changes them: only
// "port" passes the check.
#pragma once

#include "daemons/qadmind/RoxServerHost.h"
#include "daemons/skeleton/DaemonSkeleton.h"

#include <memory>
#include <optional>
#include <string>

class AdminDaemon : public DaemonSkeleton {
public:
    static constexpr const char* kName = "qadmind";
    static constexpr uint32_t kDefaultPort = 8120;

    enum Code : uint32_t { kAccepted = 0, kUnknownProperty = 1, kZeroPort = 2 };

    AdminDaemon();
    ~AdminDaemon() override;

    uint32_t PropertyCount() override { return 1; }
    uint32_t GetProperties(std::vector<DaemonPropertyValue>& values, uint32_t capacity) override;

    // The listening URL for the settings, or nothing (with why) when they
    // are refused.
    static std::optional<std::string> ListenUrl(uint32_t port, const std::string& address, bool allowRemote,
                                                std::string& why);
    // The key text setting, or the default for a missing or unusable one.
    static std::string KeyText(const DaemonPropertyAccessor* accessor);

    // The running server (tests and diagnostics); null while stopped.
    RoxServerHost* GetHost() { return host_.get(); }

protected:
    bool VerifyProperty(const DaemonPropertyValue& value, int flag, uint32_t& code, std::string& message) override;
    // False, serving nobody, when it cannot listen.
    bool Initialize() override;
    void ReleaseResources() override;

private:
    std::unique_ptr<RoxServerHost> host_;
};
