// The client's configuration file (schedule.cfg) from arbitrary bytes, read
// end to end as a session starts: a storage, the options record and the
// password streams. Damaged bytes are set aside and the defaults taken,
// never a crash; the folder is emptied after each input.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"

namespace {

// The configuration folder of this run, removed at its end.
struct ConfigFolder {
    std::string path = std::filesystem::temp_directory_path().string() + "/tw-config-fuzz-" + std::to_string(::getpid());
    ConfigFolder() {
        std::filesystem::create_directories(path);
        CreateResourceManager();
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, path);
    }
    ~ConfigFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

const std::string& Folder() {
    static const ConfigFolder folder;
    return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string& folder = Folder();
    {
        std::ofstream out(folder + "/" + TwClientSession::kConfigFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)TwClientSession::Get().GetOptions();
    TwClientSession::Release();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::filesystem::remove_all(entry.path(), error);
    }
    return 0;
}
