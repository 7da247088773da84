/*
 * Loads shared libraries by bare file name from one folder and owns the dlopen handle of each.
 * Load checks the name, asks GetModuleFolder for the folder and gives dlopen the joined path; a
 * refusal or failure leaves its reason in error_. The folder is process-wide: an override guarded
 * by g_folderLock comes first, else the lib folder derived from the running program.
 */
#include "platform/osl/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

namespace osl {

namespace {

std::mutex g_folderLock;
std::string g_folderOverride;  // guarded by g_folderLock

std::string InstallLibFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) return {};
    // Two steps up from the program file, then down: /opt/app/bin/tool gives /opt/app/lib.
    return (program.parent_path().parent_path() / "lib").string();
}

// Null means the name is acceptable. A NUL is refused because dlopen would see only the text
// before it.
const char* RefusalOf(std::string_view name) {
    if (name.empty()) return "empty module name";
    if (name.size() > Module::kMaxNameLength) return "module name too long";
    if (name.find('\0') != std::string_view::npos) return "module name holds a NUL";
    if (name.find('/') != std::string_view::npos) return "module name holds a path";
    if (name.find("..") != std::string_view::npos) return "module name holds \"..\"";
    return nullptr;
}

}  // namespace

void SetModuleFolder(std::string path) {
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_folderOverride = std::move(path);
}

std::string GetModuleFolder() {
    {
        std::lock_guard<std::mutex> hold(g_folderLock);
        if (!g_folderOverride.empty()) return g_folderOverride;
    }
    // Worked out on the first call that finds no override and then kept, even when the result is
    // empty.
    static const std::string installed = InstallLibFolder();
    return installed;
}

Module::~Module() {
    Unload();
}

// The source is left with a null handle, so the library is closed once, by its new owner.
Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Module& Module::operator=(Module&& other) noexcept {
    // Without this test a self-move would unload the module it is meant to keep.
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool Module::Load(std::string_view name) {
    // The old module goes before the new name is checked, so a failed Load leaves nothing loaded.
    Unload();
    error_.clear();
    if (const char* refusal = RefusalOf(name)) {
        error_ = refusal;
        return false;
    }
    const std::string folder = GetModuleFolder();
    if (folder.empty() || folder.front() != '/') {
        error_ = "module folder unknown or not absolute";
        return false;
    }
    // An absolute path, so dlopen searches no library path.
    const std::string path = folder + "/" + std::string(name);
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the module's symbols from resolving references in libraries loaded later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        error_ = why != nullptr ? why : "module not loaded";
        return false;
    }
    return true;
}

void Module::Unload() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

// A pointer obtained here must not be used once the module is unloaded, which Load, move
// assignment and the destructor also do.
void* Module::GetSymbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace osl
