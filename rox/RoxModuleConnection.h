// A server that is a library in this process ("dll" URLs). Opening loads
// the library, from the install's lib folder only, and runs its
// "ROX_initializeModule", which registers the library's factories under
// this connection; resetting unloads it. Its objects are called directly,
// never through requests, so it has no stream, engine or names of its own.
#pragma once

#include "platform/osl/module.h"
#include "rox/RoxConnection.h"

#include <mutex>

class RoxModuleConnection : public RoxConnection {
public:
    static constexpr const char* kEntryName = "ROX_initializeModule";
    // The entry every server library exports: non-zero when it is ready.
    using InitializeModule = int (*)(RoxEnvironment* environment, RoxConnection* connection);

    RoxModuleConnection(RoxEnvironment& environment, std::string url);

    // Resets first when loaded.
    void Destroy() override;
    // True while nothing is loaded.
    bool IsOpen() const override;
    // The module loader: true when the library loaded and its entry said so.
    bool Open() override;
    // Unloads the library; 1.
    int Reset() override;
    const char* GetLocalHostName() override { return nullptr; }
    int Resolve(const char* name, const Rik& key, RoxIfc* out) override;

private:
    mutable std::mutex moduleLock_;
    osl::Module module_;  // guarded by moduleLock_
};
