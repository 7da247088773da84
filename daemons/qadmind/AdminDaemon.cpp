/*
 * Serves remote administration under the daemon skeleton. Initialize turns the profile settings
 * into a listening URL and a key text, builds a host for two named objects, registers a factory
 * for each, and passes the host to the skeleton as a thread once it listens. A failed start leaves
 * host_ empty, so GetHost gives null. The interfaces are registered in the constructor, before a
 * host can exist.
 */
#include "daemons/qadmind/AdminDaemon.h"

#include "daemons/qadmind/AdminDaemonManager.h"
#include "daemons/qadmind/AdminInterfaces.h"
#include "daemons/qadmind/AdminObjectFactory.h"
#include "daemons/qadmind/PasswordManager.h"
#include "daemons/qadmind/PasswordScrambler.h"
#include "platform/osl/socket_address.h"
#include "platform/osl/stream_socket.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/text.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kDescription = "Quorvel Admin Server";
constexpr const char* kVendor = "Tarnwell Labs, Inc.";

constexpr std::string_view kPort = "Port";
constexpr std::string_view kListenAddress = "ListenAddress";
constexpr std::string_view kAllowClearTextRemote = "AllowClearTextRemote";
constexpr std::string_view kLoopback = "127.0.0.1";
constexpr const char* kUnknownPropertyText = "Unknown Property";
constexpr const char* kZeroPortText = "Port must not be 0";

// What the system answers a listen on host and port, as the broker binds;
// the broker itself keeps no reason. Empty when it would succeed now.
std::string ListenRefusal(const std::string& host, uint32_t port) {
    // The cast loses nothing: Initialize gets here only with a port that ListenUrl accepted, so it
    // lies between 1 and 65535.
    const osl::SocketAddress where = osl::SocketAddress::FromNumericHost(host, static_cast<uint16_t>(port));
    if (!where.IsValid()) return {};
    const int error = osl::ListenError(where);
    return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace

AdminDaemon::AdminDaemon() : DaemonSkeleton(kName, kDescription, kVendor) { admin::RegisterAdminInterfaces(); }

AdminDaemon::~AdminDaemon() { ReleaseResources(); }

uint32_t AdminDaemon::GetProperties(std::vector<DaemonPropertyValue>& values, uint32_t capacity) {
    // With no room for an entry, values is left as it was; otherwise its old contents are
    // replaced.
    if (capacity == 0) return 0;
    const DaemonPropertyAccessor* accessor = DaemonPropertyAccessor::GetCurrent();
    values.clear();
    const uint32_t port = accessor != nullptr ? accessor->GetNumber(kPort, kDefaultPort) : kDefaultPort;
    values.push_back(DaemonPropertyValue::Number(kPort, port));
    return 1;
}

bool AdminDaemon::VerifyProperty(const DaemonPropertyValue& value, int /*flag*/, uint32_t& code,
                                 std::string& message) {
    if (value.name != "port" || value.type != DaemonProperty::kInteger) {
        code = kUnknownProperty;
        message = kUnknownPropertyText;
        return false;
    }
    if (value.number == 0) {
        code = kZeroPort;
        message = kZeroPortText;
        return false;
    }
    code = kAccepted;
    return true;
}

std::optional<std::string> AdminDaemon::ListenUrl(uint32_t port, const std::string& address, bool allowRemote,
                                                  std::string& why) {
    if (port == 0 || port > 65535) {
        why = "the port " + std::to_string(port) + " cannot be listened on";
        return std::nullopt;
    }
    const std::string host = address.empty() ? std::string(kLoopback) : address;
    const osl::SocketAddress numeric = osl::SocketAddress::FromNumericHost(host);
    if (!numeric.IsValid()) {
        why = "the listen address " + host + " is not a numeric address";
        return std::nullopt;
    }
    if (!numeric.IsLoopback() && !allowRemote) {
        why = "the listen address " + host +
              " is not a loopback address and the wire carries passwords readable to every client; set " +
              std::string(kAllowClearTextRemote) + "=true to allow it";
        return std::nullopt;
    }
    std::string bracketed = numeric.GetHostName();
    // An IPv6 host contains colons itself, so brackets keep it apart from the port: ::1 becomes
    // [::1].
    if (numeric.Family() == AF_INET6) {
        bracketed.insert(0, 1, '[');
        bracketed.push_back(']');
    }
    return "rox://" + bracketed + ":" + std::to_string(port) + admin::ListenPath();
}

std::string AdminDaemon::KeyText(const DaemonPropertyAccessor* accessor) {
    const std::string fallback(PasswordScrambler::kDefaultKeyText);
    if (accessor == nullptr) return fallback;
    const std::string keyText = accessor->GetString(PasswordScrambler::kKeyTextSetting, fallback);
    if (PasswordScrambler::IsValidKeyText(keyText)) return keyText;
    // The message names the setting but leaves out its value, which keeps the key text out of the
    // diagnostics.
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kName,
                    std::string(PasswordScrambler::kKeyTextSetting) +
                        " is not 8 printable characters: the default key text is used");
    return fallback;
}

bool AdminDaemon::Initialize() {
    // Dropping an earlier host first means that each failing return below leaves no server behind.
    host_.reset();
    const DaemonPropertyAccessor* accessor = GetAccessor();
    if (accessor == nullptr) return false;
    const uint32_t port = accessor->GetNumber(kPort, kDefaultPort);
    std::string why;
    // Text that does not parse as a boolean counts as false, so a remote address needs an explicit
    // yes.
    const bool clearTextRemote = tools::ParseBool(accessor->GetString(kAllowClearTextRemote, "")).value_or(false);
    const std::optional<std::string> url =
        ListenUrl(port, accessor->GetString(kListenAddress, ""), clearTextRemote, why);
    if (!url) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kName, why + ": no client is served");
        return false;
    }
    const std::string keyText = KeyText(accessor);
    const std::string passwordName = admin::PasswordManagerObjectName();
    const std::string managerName = admin::DaemonManagerObjectName();
    host_ = std::make_unique<RoxServerHost>(*url, std::vector<std::string>{passwordName, managerName});
    // The factory is held by a reference of our own during registration; releasing it afterwards
    // leaves its life to the references the host took. A failed registration is reported but does
    // not stop the start.
    const auto offer = [&](const std::string& name, AdminObjectFactory::Maker make) {
        auto* factory = new AdminObjectFactory(name, std::move(make));
        factory->acquire();
        const bool registered = host_->RegisterFactory(name, factory->Ifc());
        factory->release();
        if (!registered) tools::Diagnose(tools::DiagnosticLevel::kError, kName, "cannot offer " + name);
    };
    // The key text is captured by value because the maker can run after Initialize has returned.
    // Each run makes a new object, so login state is not shared between the managers made below.
    offer(passwordName, [keyText](const Rik* key, RoxIfc* out) {
        return PasswordManager::Offer(new PasswordManager(keyText), key, out);
    });
    offer(managerName, [keyText](const Rik* key, RoxIfc* out) {
        return AdminDaemonManager::Offer(new AdminDaemonManager(keyText), key, out);
    });
    // Listening before the daemon counts as running: one that cannot (its
    // port taken, say) stays stopped rather than seem to serve.
    if (!host_->Listen()) {
        // The same loopback default as in ListenUrl, so that the probe asks about the address the
        // host just tried.
        const std::string address = accessor->GetString(kListenAddress, "");
        const std::string refusal = ListenRefusal(address.empty() ? std::string(kLoopback) : address, port);
        tools::Diagnose(tools::DiagnosticLevel::kError, kName,
                        "cannot listen on " + *url + ": " +
                            (refusal.empty() ? std::string("the runtime refused the address") : refusal) +
                            "; no client is served");
        host_.reset();
        return false;
    }
    // The skeleton gets a plain pointer; host_ remains the owner, and ReleaseResources destroys
    // the host.
    AddThread(host_.get());
    return true;
}

// Runs from the destructor too; resetting an empty host_ does nothing, so repeated calls are
// harmless.
void AdminDaemon::ReleaseResources() { host_.reset(); }
