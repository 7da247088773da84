// Profile files edited by hand or by other programs: reading never crashes,
// and a key written into a fresh section and removed again leaves every
// section and value as it was read. The daemon records in the file read
// without harm.
#include "daemons/manager/DaemonProfile.h"
#include "platform/os2/profile_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Kept in lower case because section names are folded to lower case before they are compared with
// it.
constexpr std::string_view kProbeSection = "fuzz probe";
constexpr size_t kMaxChecked = 64;

// The path is made once per process, so every input overwrites the same file in one private
// folder.
const std::string& ScratchFile() {
    static const std::string path = [] {
        std::string folder = "/tmp/tw-profile-fuzz-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        return folder + "/fuzz.ini";
    }();
    return path;
}

using Snapshot = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

// Sections and keys keep their listed order, so a reordering counts as a difference. Changes past
// the first 64 sections, or past 64 keys in one, go unnoticed.
Snapshot Take(os2::ProfileFile& profile) {
    Snapshot snapshot;
    const std::vector<std::string> sections = profile.ListSections().value();
    for (size_t i = 0; i < sections.size() && i < kMaxChecked; ++i) {
        auto& entry = snapshot.emplace_back(sections[i], std::vector<std::pair<std::string, std::string>>{});
        const std::vector<std::string> keys = profile.ListKeys(sections[i]).value_or(std::vector<std::string>{});
        for (size_t k = 0; k < keys.size() && k < kMaxChecked; ++k) {
            entry.second.emplace_back(keys[k], profile.ReadString(sections[i], keys[k], "\x01").value());
        }
    }
    return snapshot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    // Closing flushes the buffered bytes; without it the profile opened next could see a shorter
    // file.
    std::fclose(out);

    auto profile = os2::ProfileFile::Open(path);
    if (profile == nullptr) std::abort();
    const Snapshot before = Take(*profile);
    bool probeThere = false;
    const std::vector<std::string> sections = profile->ListSections().value();
    for (const std::string& section : sections) {
        std::string lower = section;
        // Folds ASCII letters only: "Fuzz PROBE" becomes "fuzz probe" and the probe is skipped,
        // since writing and removing "key" there could change the input's own entries.
        for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        probeThere = probeThere || lower == kProbeSection;
    }
    if (!probeThere) {
        if (!profile->WriteString(kProbeSection, "key", "value")) std::abort();
        if (profile->ReadString(kProbeSection, "key").value() != "value") std::abort();
        if (!profile->RemoveKey(kProbeSection, "key")) std::abort();
        // Section names are compared too, so a probe section left behind empty among the first 64
        // would also abort.
        if (Take(*profile) != before) std::abort();
    }

    // Declared before the daemon profile that is given it, so it is destroyed after it.
    osl::Mutex mutex;
    DaemonProfile daemons(os2::ProfileFile::Open(path), mutex);
    // Starts at zero because the call's result is ignored; if the call leaves it alone, no record
    // is read.
    uint32_t count = 0;
    (void)daemons.CountDaemons(count);
    for (uint32_t i = 0; i < count && i < kMaxChecked; ++i) {
        char name[64] = {};
        (void)daemons.GetDaemonName(i, name, sizeof name);
        DaemonRecord record{};
        (void)daemons.ReadDaemonRecord(name, record);
        // Checked whatever the read returned: even a refused record must carry its size and end
        // both texts with a zero, at index 63 and 511.
        if (record.size != DaemonRecord::kSize || record.identifier[63] != '\0' || record.path[511] != '\0') {
            std::abort();
        }
    }
    return 0;
}
