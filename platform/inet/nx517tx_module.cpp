// The module nx517tx: sessions whose message object makes documents held in
// memory. The other services of the interface (configuration, banking,
// IMAP, FTP, HTTP, LDAP, the core mailer) are not offered by this stand-in:
// their entries answer null.
#include <atomic>
#include <memory>
#include <utility>

#include "platform/inet/inet_library.h"

namespace {

std::atomic<int> g_initialized{0};

class MemoryDocument final : public inet::Document {
public:
    void SetContentType(const std::string& type) override { type_ = type; }
    std::string GetContentType() const override { return type_; }
    void SetBody(std::vector<uint8_t> body) override { body_ = std::move(body); }
    const std::vector<uint8_t>& GetBody() const override { return body_; }

private:
    std::string type_;
    std::vector<uint8_t> body_;
};

class MemoryMessageObject final : public inet::MessageObject {
public:
    inet::Document* MakeDocument() override { return std::make_unique<MemoryDocument>().release(); }
};

class MemorySession final : public inet::Session {
public:
    inet::MessageObject* MakeMessageObject() override { return std::make_unique<MemoryMessageObject>().release(); }
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void INetGlobalInitialize() { ++g_initialized; }
__attribute__((visibility("default"))) void INetGlobalCleanup() { --g_initialized; }
__attribute__((visibility("default"))) void* GetINetConfig() { return nullptr; }
__attribute__((visibility("default"))) void* NewINetSession() {
    if (g_initialized.load() <= 0) return nullptr;
    inet::Session* session = std::make_unique<MemorySession>().release();
    return session;
}
#ifndef TW_INET_WITHOUT_HBCI
__attribute__((visibility("default"))) void* NewINetHbci() { return nullptr; }
#endif
__attribute__((visibility("default"))) void* NewINetImapMailer() { return nullptr; }
__attribute__((visibility("default"))) void* NewINetCoreFTPConnection() { return nullptr; }
__attribute__((visibility("default"))) void* NewINetCoreHTTPWrapper() { return nullptr; }
__attribute__((visibility("default"))) void* NewINetCoreLDAPWrapper() { return nullptr; }
__attribute__((visibility("default"))) void* NewINetCoreMailer() { return nullptr; }

}  // extern "C"
