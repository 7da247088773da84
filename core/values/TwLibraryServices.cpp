// Both objects are deliberately never destroyed: the text and module they
// hold may be used by static objects of other libraries until the very end.
#include "core/values/TwLibraryServices.h"

#include <memory>
#include <mutex>
#include <string>

#include "platform/osl/module.h"
#include "platform/tools/resource_manager.h"

namespace {

// Start-up normally makes these before other threads run, but nothing
// enforces that, so each is guarded.
std::mutex g_resourceLock;
tools::ResourceManager* g_resourceManager = nullptr;  // guarded by g_resourceLock

std::mutex g_moduleLock;
osl::Module* g_twwModule = nullptr;  // guarded by g_moduleLock

// The platform's file name of a module named by its library name.
std::string ModuleFileName(const char* name) {
    return std::string("lib") + name + ".so";
}

}  // namespace

void CreateResourceManager() {
    std::lock_guard<std::mutex> hold(g_resourceLock);
    if (g_resourceManager != nullptr) return;
    // One factory for GUI and plain processes alike: the GUI layer here has no
    // resource manager of its own and reads its images through this one.
    g_resourceManager =
        tools::ResourceManager::Create(kTwResourceFileName, kTwResourceLanguage).release();
}

tools::ResourceManager* GetResourceManager() {
    std::lock_guard<std::mutex> hold(g_resourceLock);
    return g_resourceManager;
}

void LoadTwwLibrary() {
    std::lock_guard<std::mutex> hold(g_moduleLock);
    if (g_twwModule != nullptr) return;
    auto module = std::make_unique<osl::Module>();
    if (module->Load(ModuleFileName(kTwwLibraryName))) g_twwModule = module.release();
}

bool IsTwwLibraryLoaded() {
    std::lock_guard<std::mutex> hold(g_moduleLock);
    return g_twwModule != nullptr;
}
