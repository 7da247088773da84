// The process's loader of the internet mail library nx517tx: loaded on the
// first accessor call from the install's lib folder only (never a search
// path), with its entry table complete but for the optional
// "GetINetConfig"; a failed load is tried again on the next call; unloaded
// after "INetGlobalCleanup" when the loader goes. GUI thread.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/inet/inet_library.h"
#include "platform/osl/module.h"

class TwInetLibraryLoader {
public:
    TwInetLibraryLoader() = default;
    ~TwInetLibraryLoader();
    TwInetLibraryLoader(const TwInetLibraryLoader&) = delete;
    TwInetLibraryLoader& operator=(const TwInetLibraryLoader&) = delete;

    // The one instance of the process.
    static TwInetLibraryLoader& Get();

    bool EnsureLoaded();
    // True when the library's file is in the lib folder; nothing is loaded.
    static bool IsAvailable();

    // Each: null when the library cannot be loaded or its entry is missing;
    // else the entry's result, owned by the caller.
    void* GetINetConfig();
    std::unique_ptr<inet::Session> NewINetSession();
    void* NewINetHbci();
    void* NewINetImapMailer();
    void* NewINetCoreFTPConnection();
    void* NewINetCoreHTTPWrapper();
    void* NewINetCoreLDAPWrapper();
    void* NewINetCoreMailer();

    // Unloads (after the library's cleanup), so the next call loads again.
    void Unload();

private:
    void* Call(size_t slot);

    std::unique_ptr<osl::Module> library_;
    std::unique_ptr<std::array<void*, inet::kEntryCount>> table_;
    std::string text_;
};
