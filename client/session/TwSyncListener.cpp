#include "client/session/TwSyncListener.h"

#include <time.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "client/session/TwClientFolders.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/osl/module.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path.h"
#include "platform/tools/time_stamp.h"

namespace {

constexpr char kComponent[] = "TwSyncListener";
constexpr char kRelease[] = "517";

using StartListeningFn = int32_t (*)(const char* port, const char* rate);
using UserIdFn = void (*)(void* record);
using EndListeningFn = void (*)();

// The data files a handheld that never synchronised would be matched
// against; they are kept aside, never deleted.
constexpr const char* kDataFileBases[] = {"DatebookDB", "ToDoDB", "AddressDB"};
constexpr const char* kDataFileExtensions[] = {"bac", "cat"};
constexpr char kAsidePrefix[] = "saved-";
constexpr int kMaxAsideNames = 1000;

// Conduit record fields.
constexpr size_t kFullSyncFlag = 0;
constexpr size_t kFolderPath = 1;
constexpr size_t kFolderPathWidth = 256;
constexpr size_t kWorkAreaField = 897;
constexpr size_t kCreatorField = 911;
constexpr size_t kFirstVersionField = 915;
constexpr size_t kSecondVersionField = 919;
constexpr uint32_t kDataCreator = 0x44415441;  // "DATA"
constexpr uint32_t kConduitVersion = 0x10000;

std::mutex g_timingLock;
TwSyncListener::Timing g_timing;  // guarded by g_timingLock

// Listeners that gave up and delete themselves when their thread ends.
std::mutex g_selfDeletingLock;
std::condition_variable g_selfDeletingGone;
int g_selfDeleting = 0;  // guarded by g_selfDeletingLock

void Report(tools::DiagnosticLevel level, const std::string& text) { tools::Diagnose(level, kComponent, text); }

std::string ModuleFileName(const std::string& name) { return "lib" + name + ".so"; }

// Records are the libraries' in-memory layout: little-endian numbers.
uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void Put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The conduit's progress; nothing shows it.
int32_t ReportProgress(int32_t) { return 0; }

// The conduit record for folder, followed by its work area; empty when the
// path does not fit its field (the conduit would work in another folder).
std::vector<uint8_t> MakeConduitRecord(const std::string& folder) {
    if (folder.size() > kFolderPathWidth) return {};
    std::vector<uint8_t> record(TwSyncListener::kConduitRecordSize + TwSyncListener::kConduitWorkAreaSize, 0);
    record[kFullSyncFlag] = 1;
    std::memcpy(record.data() + kFolderPath, folder.data(), folder.size());
    // The work area follows the record; its field holds its offset from the
    // record's start, which fits the 32 bits an address cannot.
    Put32(record.data() + kWorkAreaField, static_cast<uint32_t>(TwSyncListener::kConduitRecordSize));
    Put32(record.data() + kCreatorField, kDataCreator);
    Put32(record.data() + kFirstVersionField, kConduitVersion);
    Put32(record.data() + kSecondVersionField, kConduitVersion);
    return record;
}

// A handheld never synchronised is about to be matched afresh: the data
// files of the folder move into a new dated folder inside it.
void KeepDataFilesAside(const std::filesystem::path& folder) {
    std::vector<std::string> present;
    std::error_code error;
    for (const char* base : kDataFileBases) {
        for (const char* extension : kDataFileExtensions) {
            const std::string name = std::string(base) + "." + extension;
            if (std::filesystem::exists(folder / name, error)) present.push_back(name);
        }
    }
    if (present.empty()) return;
    const time_t now = ::time(nullptr);
    tm local{};
    char date[32] = {};
    if (::localtime_r(&now, &local) != nullptr) (void)::strftime(date, sizeof date, "%Y%m%d-%H%M%S", &local);
    std::filesystem::path aside;
    bool made = false;
    for (int n = 0; n < kMaxAsideNames && !made; ++n) {
        std::string name = std::string(kAsidePrefix).append(date);
        if (n > 0) name.append("-").append(std::to_string(n));
        aside = folder / name;
        made = std::filesystem::create_directory(aside, error);
        if (error) break;
    }
    if (!made) {
        Report(tools::DiagnosticLevel::kError, "the handheld data files in " + folder.string() +
                                                   " could not be kept aside: no folder could be made for them");
        return;
    }
    for (const std::string& name : present) {
        std::filesystem::rename(folder / name, aside / name, error);
        if (error) {
            Report(tools::DiagnosticLevel::kError,
                   "the handheld data file " + (folder / name).string() + " could not be kept aside: " + error.message());
        }
    }
    Report(tools::DiagnosticLevel::kInfo, "a handheld that was never synchronised: the earlier data files are in " +
                                              aside.string());
}

void ShowPortFailure() {
    const std::string text = binding::Narrow(TwResId(TwSyncListener::kPortFailedText).LoadUString());
    // Boxes belong to the GUI thread. Its modal loop lets the global lock go
    // while it waits, so this listener and every other worker go on meanwhile.
    const uint32_t posted = gui::Application::PostUserEvent([text](uint32_t) {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageInfo, text, TwSyncListener::kPortFailedText)
            .Execute();
    });
    if (posted == 0) Report(tools::DiagnosticLevel::kWarning, text);
}

}  // namespace

void TwSyncListener::SetTiming(const Timing& timing) {
    std::lock_guard<std::mutex> hold(g_timingLock);
    g_timing = timing;
}

TwSyncListener::Timing TwSyncListener::GetTiming() {
    std::lock_guard<std::mutex> hold(g_timingLock);
    return g_timing;
}

std::string TwSyncListener::GetSocketLibraryName() {
    std::string name = kSocketLibraryBaseName;
    if (const size_t at = name.find(kRelease); at != std::string::npos) name.erase(at, std::strlen(kRelease));
    return name;
}

TwSyncListener::TwSyncListener(const TwHandheldSyncOptions& options, const Timing& timing)
    : options_(options), timing_(timing) {}

TwSyncListener::~TwSyncListener() {
    // An owner that did not end it first; never from the thread's own end.
    if (IsRunning() && GetIdentifier() != osl::Thread::CurrentId()) End();
    if (ownsItself_) {
        std::lock_guard<std::mutex> hold(g_selfDeletingLock);
        --g_selfDeleting;
        g_selfDeletingGone.notify_all();
    }
}

void TwSyncListener::Terminate() {
    osl::Thread::Terminate();
    std::lock_guard<std::mutex> hold(pauseLock_);
    stopping_ = true;
    pauseWake_.notify_all();
}

void TwSyncListener::End() {
    Terminate();
    osl::Module socket;
    osl::Module conduit;
    LoadLibraries(socket, conduit);
    // A thread waiting inside the listening call returns from it only so.
    const osl::Module& entry = socket.IsLoaded() ? socket : conduit;
    if (const auto endListening = entry.GetFunction<EndListeningFn>("SyncEndListening")) endListening();
    const gui::GlobalLockRelease letGo;
    (void)Join();
}

void TwSyncListener::WaitForSelfDeleting() {
    const gui::GlobalLockRelease letGo;
    std::unique_lock<std::mutex> hold(g_selfDeletingLock);
    g_selfDeletingGone.wait(hold, [] { return g_selfDeleting == 0; });
}

void TwSyncListener::LoadLibraries(osl::Module& socket, osl::Module& conduit) {
    (void)socket.Load(ModuleFileName(GetSocketLibraryName()));  // optional
    (void)conduit.Load(ModuleFileName(kConduitLibraryName));
}

bool TwSyncListener::PauseBeforeRetry() {
    std::unique_lock<std::mutex> hold(pauseLock_);
    return !pauseWake_.wait_for(hold, timing_.retryPause, [this] { return stopping_; });
}

void TwSyncListener::Run() {
    socket_ = std::make_unique<osl::Module>();
    conduit_ = std::make_unique<osl::Module>();
    osl::Module& socket = *socket_;
    osl::Module& conduit = *conduit_;
    LoadLibraries(socket, conduit);
    if (!conduit.IsLoaded()) return;
    const auto openConduit = conduit.GetFunction<OpenConduitEntry>("OpenConduit");
    const osl::Module& entry = socket.IsLoaded() ? socket : conduit;
    const auto startListening = entry.GetFunction<StartListeningFn>("SyncStartListening");
    if (openConduit == nullptr || startListening == nullptr) return;

    const std::string port = binding::Narrow(options_.Port);
    const std::string rate = binding::Narrow(options_.Baudrate);
    bool failing = false;
    while (Schedule()) {
        const auto begun = std::chrono::steady_clock::now();
        const int32_t result = startListening(port.c_str(), rate.c_str());
        if (!Schedule()) break;  // ended while listening: no synchronisation
        if (result != 0) {
            if (std::chrono::steady_clock::now() - begun >= timing_.giveUpAfter) {
                GiveUp();
                break;
            }
            // A quick failure (the port not there yet) never synchronises.
            if (!failing) {
                Report(tools::DiagnosticLevel::kWarning, "listening on the handheld port " + port + " failed (" +
                                                             std::to_string(result) + "); it is tried again");
            }
            failing = true;
            if (!PauseBeforeRetry()) break;
            continue;
        }
        failing = false;
        Synchronise(entry, openConduit);
    }
}

void TwSyncListener::OnTerminated() {
    if (ownsItself_) delete this;
}

void TwSyncListener::GiveUp() {
    osl::Guard hold(gui::Application::GetGlobalLock());
    osl::Thread::Terminate();
    TwClientSession* session = TwClientSession::GetIfExists();
    // Not held any more: it is being stopped, and the stopper deletes it.
    if (session == nullptr || session->GetServices().listener.get() != this) return;
    session->ForgetSyncListener();
    ownsItself_ = true;
    {
        std::lock_guard<std::mutex> count(g_selfDeletingLock);
        ++g_selfDeleting;
    }
    session->GetOptions().HandheldSyncOptions.MonitorPort = 0;
    ShowPortFailure();
}

void TwSyncListener::Synchronise(const osl::Module& entry, OpenConduitEntry openConduit) {
    osl::Guard hold(gui::Application::GetGlobalLock());
    TwClientSession* session = TwClientSession::GetIfExists();
    if (session == nullptr) return;

    const std::string config = binding::Narrow(GetConfigDirectory());
    const tools::Path folderPath =
        config.empty() ? tools::Path(kSyncFolderName) : tools::Path(config).Append(kSyncFolderName);
    const std::string folder = folderPath.GetFullText();
    std::vector<uint8_t> conduit = MakeConduitRecord(folder);
    if (conduit.empty()) {
        Report(tools::DiagnosticLevel::kError,
               "the handheld is not synchronised: the folder path " + folder + " is too long for the conduit");
        return;
    }
    const auto readUser = entry.GetFunction<UserIdFn>("SyncReadUserID");
    const auto writeUser = entry.GetFunction<UserIdFn>("SyncWriteUserID");
    if (readUser == nullptr || writeUser == nullptr) return;
    std::error_code error;
    (void)std::filesystem::create_directories(folder, error);  // the conduit reports a folder it cannot use

    uint8_t user[kUserRecordSize] = {};
    readUser(user);
    const uint32_t handheldStamp = Get32(user + kUserLastSyncOffset);
    const uint32_t handheldPcId = Get32(user + kUserPcIdOffset);
    if (handheldPcId == 0) KeepDataFilesAside(folder);

    TwHandheldSyncOptions& options = session->GetOptions().HandheldSyncOptions;
    const bool fast = options.PcId != 0 && options.PcId == handheldPcId && options.LastSync == handheldStamp;
    conduit[kFullSyncFlag] = fast ? 0 : 1;
    if (options.PcId == 0) {
        options.PcId = tools::GetRunningTimeStamp();
        if (options.PcId == 0) options.PcId = 1;  // 0 means "none"
    }
    Put32(user + kUserPcIdOffset, options.PcId);
    const uint32_t stamp = tools::GetRunningTimeStamp();
    Put32(user + kUserLastSyncOffset, stamp);
    writeUser(user);
    if (openConduit(&ReportProgress, conduit.data()) == 0) options.LastSync = stamp;
}
