// Loadable modules. A module is named by its file name alone and is loaded
// only from the install's lib folder (the folder "lib" beside the folder of
// the running program); names with a path or ".." are refused, so no search
// path or relative name can pull in a library from elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace osl {

// Points module loading at another absolute folder (tests); an empty path
// restores the install's lib folder.
void SetModuleFolder(std::string path);
// The folder modules are loaded from; empty when the program's own path is
// unknown (then nothing loads).
std::string GetModuleFolder();

class Module {
public:
    // Longest module file name accepted.
    static constexpr size_t kMaxNameLength = 255;

    Module() = default;
    ~Module();  // unloads
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads name from the module folder, unloading any module held before.
    // True when loaded; otherwise GetLastError says why.
    [[nodiscard]] bool Load(std::string_view name);
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }

    // The exported entry, or null when it is missing or nothing is loaded.
    void* GetSymbol(const char* name) const;
    template <class F>
    F GetFunction(const char* name) const {
        return reinterpret_cast<F>(GetSymbol(name));
    }

    const std::string& GetLastError() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace osl
