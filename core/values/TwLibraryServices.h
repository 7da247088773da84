// The core library's process-wide services: the resource manager of its
// resource file "tw517" and the optional product module tww517tx. Each is
// made by its first successful call and kept until the process ends.
#pragma once

#include <cstdint>

namespace tools {
class ResourceManager;
}

// Base name of the library's resource file: "tw" and the release number.
inline constexpr const char* kTwResourceFileName = "tw517";
// Language code asked of the resource-manager factory.
inline constexpr uint16_t kTwResourceLanguage = 1023;
// The optional product module, loaded by name from the install's lib folder.
inline constexpr const char* kTwwLibraryName = "tww517tx";

// Creates the resource manager unless it exists. A missing or damaged file
// leaves none, and the next call tries again.
void CreateResourceManager();
// The process-wide resource manager; null before CreateResourceManager
// succeeded.
tools::ResourceManager* GetResourceManager();

// Loads tww517tx unless it is loaded. A missing module is not reported; the
// next call tries again. The module is never unloaded.
void LoadTwwLibrary();
bool IsTwwLibraryLoaded();
