/*
 * Runs a server as a library loaded into this process. Open unloads any earlier module, loads the
 * one named by the URL and calls its entry, whose result decides whether opening succeeded; Reset
 * and Destroy unload it. The lock covers the module handle, not code running inside the library.
 */
#include "rox/RoxModuleConnection.h"

#include "platform/tools/diagnostics.h"

RoxModuleConnection::RoxModuleConnection(RoxEnvironment& environment, std::string url)
    : RoxConnection(environment, std::move(url)) {}

void RoxModuleConnection::Destroy() {
    (void)Reset();
    RoxConnection::Destroy();
}

bool RoxModuleConnection::IsOpen() const {
    std::lock_guard<std::mutex> hold(moduleLock_);
    return !module_.IsLoaded();
}

bool RoxModuleConnection::Open() {
    (void)Reset();
    const std::string& url = GetUrl();
    // Only the text after the last slash reaches the loader: "a/b/c" gives "c", and a URL without
    // a slash is used whole.
    const size_t slash = url.rfind('/');
    const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    InitializeModule entry = nullptr;
    {
        std::lock_guard<std::mutex> hold(moduleLock_);
        if (!module_.Load(name)) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "RoxModuleConnection",
                            "module " + name + " not loaded: " + module_.GetLastError());
            return false;
        }
        // Kept in a local so it can be called after the lock is released: the mutex is not
        // recursive, and an entry that called IsOpen or Reset on this connection would otherwise
        // block itself.
        entry = module_.GetFunction<InitializeModule>(kEntryName);
        if (!entry) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "RoxModuleConnection",
                            "module " + name + " is no server: it lacks " + kEntryName);
            module_.Unload();
            return false;
        }
    }
    // The entry registers factories through the environment; no lock of
    // this connection is held meanwhile.
    return entry(&GetEnvironment(), this) != 0;
}

int RoxModuleConnection::Reset() {
    std::lock_guard<std::mutex> hold(moduleLock_);
    module_.Unload();
    return 1;
}

int RoxModuleConnection::Resolve(const char* name, const Rik& key, RoxIfc* out) {
    (void)name, (void)key, (void)out;
    return kNotFound;
}
