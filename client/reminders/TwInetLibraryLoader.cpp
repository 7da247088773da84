/*
 * Loads the internet library on demand and calls its entries through a table of symbol addresses.
 * The accessors go through Call, which first has EnsureLoaded load the module, fill the table and
 * run the library's initialiser. Only a complete load is kept, in library_ and table_, which are
 * set and cleared together. Unload runs the library's cleanup before it lets the module go.
 */
#include "client/reminders/TwInetLibraryLoader.h"

#include <filesystem>

#include "platform/tools/diagnostics.h"

namespace {

std::string ModuleFileName() {
    return std::string("lib") + inet::kLibraryName + ".so";
}

// Indexes into inet::kEntryNames and the table filled from it, so the values must follow the order
// of that list.
enum Slot : size_t {
    kInitialize = 0,
    kCleanup = 1,
    kConfig = 2,
    kSession = 3,
    kHbci = 4,
    kImap = 5,
    kFtp = 6,
    kHttp = 7,
    kLdap = 8,
    kMailer = 9,
};

}  // namespace

TwInetLibraryLoader::~TwInetLibraryLoader() {
    Unload();
}

TwInetLibraryLoader& TwInetLibraryLoader::Get() {
    // Made at the first call and destroyed at process exit, which unloads the library.
    static TwInetLibraryLoader loader;
    return loader;
}

void TwInetLibraryLoader::Unload() {
    // The cleanup function lies in the module, so it has to run before library_ is reset; with
    // nothing loaded it is passed over.
    if (table_ && (*table_)[kCleanup] != nullptr) {
        reinterpret_cast<inet::GlobalFunction>((*table_)[kCleanup])();
    }
    table_.reset();
    library_.reset();
}

bool TwInetLibraryLoader::IsAvailable() {
    const std::string folder = osl::GetModuleFolder();
    std::error_code error;
    // With the error code given, a missing file yields false and does not throw.
    return !folder.empty() && std::filesystem::is_regular_file(std::filesystem::path(folder) / ModuleFileName(), error);
}

bool TwInetLibraryLoader::EnsureLoaded() {
    if (library_) return true;
    auto library = std::make_unique<osl::Module>();
    if (!library->Load(ModuleFileName())) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders",
                        "the internet library cannot be loaded: " + library->GetLastError());
        return false;
    }
    // Built in locals: an early return drops module and table together, and the next call starts
    // afresh.
    auto table = std::make_unique<std::array<void*, inet::kEntryCount>>();
    for (size_t i = 0; i < inet::kEntryCount; ++i) {
        (*table)[i] = library->GetSymbol(inet::kEntryNames[i]);
        if ((*table)[i] == nullptr && i != inet::kOptionalEntry) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders",
                            std::string("the internet library lacks ") + inet::kEntryNames[i]);
            return false;
        }
    }
    library_ = std::move(library);
    table_ = std::move(table);
    // Runs once per load, before an accessor reaches its own entry.
    reinterpret_cast<inet::GlobalFunction>((*table_)[kInitialize])();
    return true;
}

void* TwInetLibraryLoader::Call(size_t slot) {
    // Only a missing entry of its own fails an accessor.
    if (!EnsureLoaded() || (*table_)[slot] == nullptr) return nullptr;
    return reinterpret_cast<inet::NewFunction>((*table_)[slot])();
}

void* TwInetLibraryLoader::GetINetConfig() { return Call(kConfig); }
std::unique_ptr<inet::Session> TwInetLibraryLoader::NewINetSession() {
    return std::unique_ptr<inet::Session>(static_cast<inet::Session*>(Call(kSession)));
}
void* TwInetLibraryLoader::NewINetHbci() { return Call(kHbci); }
void* TwInetLibraryLoader::NewINetImapMailer() { return Call(kImap); }
void* TwInetLibraryLoader::NewINetCoreFTPConnection() { return Call(kFtp); }
void* TwInetLibraryLoader::NewINetCoreHTTPWrapper() { return Call(kHttp); }
void* TwInetLibraryLoader::NewINetCoreLDAPWrapper() { return Call(kLdap); }
void* TwInetLibraryLoader::NewINetCoreMailer() { return Call(kMailer); }
