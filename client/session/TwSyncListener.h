// The handheld synchronisation listener: a thread that waits on the
// configured port for a handheld, reads its user record, decides between a
// full and a fast synchronisation, writes the record back and runs the
// conduit of the handheld libraries against the "quorsync" folder.
//
// Ownership: the session holds the listener. StopSyncListener takes it out
// of the session under the GUI's global lock and deletes it after its thread
// has ended. A listener that gives up takes itself out of the session under
// the same lock, only while the session still holds it, and then deletes
// itself when its thread ends; so exactly one side deletes it. The listener
// changes the configuration record only under the global lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "client/options/TwHandheldSyncOptions.h"
#include "platform/osl/thread.h"

namespace osl {
class Module;
}

class TwSyncListener final : public osl::Thread {
public:
    static constexpr char kConduitLibraryName[] = "hhk517tx";
    static constexpr char kSocketLibraryBaseName[] = "hhsock517tx";
    // Information text shown when the port keeps failing.
    static constexpr uint16_t kPortFailedText = 748;
    static constexpr char kSyncFolderName[] = "quorsync";
    static constexpr size_t kUserRecordSize = 156;
    static constexpr size_t kUserLastSyncOffset = 136;
    static constexpr size_t kUserPcIdOffset = 140;
    static constexpr size_t kConduitRecordSize = 1189;
    static constexpr size_t kConduitWorkAreaSize = 128;

    struct Timing {
        // A listening that fails after this long gives up for good; one
        // that fails sooner is retried after retryPause.
        std::chrono::milliseconds giveUpAfter{5000};
        std::chrono::milliseconds retryPause{5000};
    };
    // The timing of listeners made from now on (tests shorten it).
    static void SetTiming(const Timing& timing);
    static Timing GetTiming();

    // The socket library's module name: its base name without the release.
    static std::string GetSocketLibraryName();

    explicit TwSyncListener(const TwHandheldSyncOptions& options, const Timing& timing = GetTiming());
    ~TwSyncListener() override;

    // Asks the thread to stop, also ending a wait inside the listening call
    // or the pause between tries, and waits until it has ended. The GUI's
    // global lock is let go meanwhile, so a listener waiting for it ends.
    void End();
    void Terminate() override;

    // Waits until every listener that gave up (and so deletes itself) has
    // ended; the library waits before it goes away.
    static void WaitForSelfDeleting();

protected:
    void Run() override;
    void OnTerminated() override;

private:
    using OpenConduitEntry = int32_t (*)(int32_t (*progress)(int32_t percent), void* record);

    // Loads the conduit library and, when present, the socket library.
    static void LoadLibraries(osl::Module& socket, osl::Module& conduit);
    // Waits retryPause or until stopped; false when stopped.
    bool PauseBeforeRetry();
    void GiveUp();
    void Synchronise(const osl::Module& entry, OpenConduitEntry openConduit);

    const TwHandheldSyncOptions options_;
    const Timing timing_;
    bool ownsItself_ = false;  // set under the GUI's global lock when it gave up
    // Loaded by the thread, unloaded only with the listener, after its
    // thread was joined: libraries the thread let go at its end could be
    // unloaded while End() loads them again, and their statics made anew
    // beside the old ones' destruction.
    std::unique_ptr<osl::Module> socket_;
    std::unique_ptr<osl::Module> conduit_;

    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
    bool stopping_ = false;  // guarded by pauseLock_
};
