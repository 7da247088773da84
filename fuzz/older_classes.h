// Older versions of the classes the object-stream target reads, recorded by
// the process's format manager in a scratch folder, so that objects written
// under them are read through their stored definitions. Each older version
// is the current class one version down with a property it has since
// retired (first, so every later handle moves), without one the current
// class added, and with one property that was INT32 before. The seed maker
// writes objects of the same older classes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "core/dataview/TwFormatManager.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "platform/binding/ustring.h"
#include "platform/tools/diagnostics.h"

namespace fuzz {

struct OlderClassChange {
    TwObjectClass* (*current)();
    const char16_t* added;    // not in the older version
    const char16_t* retyped;  // INT32 in the older version
};

inline constexpr std::array<OlderClassChange, 2> kOlderClassChanges{{
    {&GetTwEventClass, u"Location", u"BusyType"},
    {&GetTwResourceClass, u"EMail", u"DefaultReminderDistance"},
}};

inline constexpr char16_t kRetiredProperty[] = u"Retired";

struct OlderClass {
    TwObjectClass* current;
    std::unique_ptr<TwGenericObjectClass> older;  // the class that wrote the older objects
};

// Holds the format manager's store; removed at exit, when nothing reads it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "tw-fuzz-formats-XXXXXX").string();
        if (!error && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

[[noreturn]] inline void SetUpFailed(const std::string& what) {
    tools::Diagnose(tools::DiagnosticLevel::kError, "fuzz", "older class definitions: " + what);
    std::abort();
}

inline std::unique_ptr<TwGenericObjectClass> MakeOlderClass(const OlderClassChange& change) {
    TwObjectClass* cls = change.current();
    auto older = std::make_unique<TwGenericObjectClass>(cls->GetName(), cls->GetVersion() - 1);
    auto add = [&](const binding::UString& name, TwNamedObject* type, uint32_t flags) {
        if (older->AddProperty(name, type) == TwGenericObjectClass::kRefused) {
            SetUpFailed("the property " + binding::Narrow(name) + " cannot be placed");
        }
        older->SetPropertyFlags(static_cast<uint16_t>(older->GetPropertyCount() - 1), flags);
    };
    add(binding::UString(kRetiredProperty), GetUStringType(), 0);
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
        if (d.GetName() == binding::UString(change.added)) continue;
        add(d.GetName(), d.GetName() == binding::UString(change.retyped) ? GetInt32Type() : d.GetType(), d.GetFlags());
    }
    return older;
}

// Starts the process's format manager once, with the older definitions
// recorded, and keeps it for the life of the process.
inline const std::vector<OlderClass>& OlderClasses() {
    static ScratchFolder folder;
    static const std::vector<OlderClass> classes = [] {
        if (folder.Path().empty()) SetUpFailed("no scratch folder");
        TwFormatManager* manager = CreateFormatManager(binding::Wide((folder.Path() / "format.cal").string()));
        if (!manager->IsUsable()) SetUpFailed(manager->GetErrorText());
        std::vector<OlderClass> made;
        for (const OlderClassChange& change : kOlderClassChanges) {
            OlderClass entry{change.current(), MakeOlderClass(change)};
            if (!manager->RegisterClass(entry.older.get())) SetUpFailed(manager->GetLastRegisterError());
            if (manager->FindBuiltClass(entry.older->GetName(), entry.older->GetVersion()) == nullptr) {
                SetUpFailed("the definition of " + binding::Narrow(entry.older->GetName()) + " cannot be read with");
            }
            made.push_back(std::move(entry));
        }
        return made;
    }();
    return classes;
}

}  // namespace fuzz
