// The internet mail library stand-in, nx517tx: a module loaded by absolute
// path from the install's lib folder, with ten entry points found by name
// and called without arguments. Its session hands out a message object,
// which makes message documents (a content type and a body). The objects
// cross the module boundary as these abstract classes; the caller owns
// what a "New" entry or a Make call returns and deletes it through the
// virtual destructor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace inet {

inline constexpr char kLibraryName[] = "nx517tx";

class Document {
public:
    virtual ~Document() = default;
    virtual void SetContentType(const std::string& type) = 0;
    virtual std::string GetContentType() const = 0;
    // The document takes the body over.
    virtual void SetBody(std::vector<uint8_t> body) = 0;
    virtual const std::vector<uint8_t>& GetBody() const = 0;
};

class MessageObject {
public:
    virtual ~MessageObject() = default;
    virtual Document* MakeDocument() = 0;
};

class Session {
public:
    virtual ~Session() = default;
    virtual MessageObject* MakeMessageObject() = 0;
};

// The entry points in table order; the third is optional.
inline constexpr const char* kEntryNames[] = {
    "INetGlobalInitialize",   "INetGlobalCleanup",     "GetINetConfig",        "NewINetSession",
    "NewINetHbci",            "NewINetImapMailer",     "NewINetCoreFTPConnection",
    "NewINetCoreHTTPWrapper", "NewINetCoreLDAPWrapper", "NewINetCoreMailer",
};
inline constexpr size_t kEntryCount = sizeof(kEntryNames) / sizeof(kEntryNames[0]);
inline constexpr size_t kOptionalEntry = 2;

using GlobalFunction = void (*)();
// Every entry but the first two: a new object of the library, or null.
using NewFunction = void* (*)();

}  // namespace inet
