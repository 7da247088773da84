// The handheld listener against a scripted handheld on a local socket: the
// full/fast decision, the PC id, the data files kept aside, the libraries it
// takes its entries from, restarts, giving up and stopping.
#include "client/session/TwSyncListener.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/osl/module.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// Plays the handheld's side of a synchronisation over a local stream socket and checks what the
// listener writes back, keeps in the options and tells the user. ScriptedHandheld has to be
// listening before the options name its path as the port; a test then accepts the connection,
// sends a user record, reads the 'W' and 'C' frames and answers with a result. The options belong
// to the TwClientSession singleton and are shared with the listener, so the tests read and change
// them under the global lock. The fixture releases the session after each test, before it resets
// timing, module folder and paths.
constexpr int kPeerTimeLimitMs = 20000;  // a listener that never comes fails the test, not hangs it

// Integers inside the records have their low byte first, unlike the length in a frame's header,
// which has its high byte first. The bytes D2 04 00 00 read as 1234.
uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void Put32(uint8_t* p, uint32_t value) {
    // Byte i takes the eight bits from bit 8 * i upwards and the cast drops the rest, so 1234
    // (0x4D2) is stored as D2 04 00 00.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The handheld: it offers the "port" (a socket path) and plays its side of
// a synchronisation step by step.
class ScriptedHandheld {
public:
    // A failure here is only kept in ready_, so each test has to assert IsReady() before it relies
    // on the port.
    explicit ScriptedHandheld(std::string path) : path_(std::move(path)) {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most one byte less than the array holds leaves the last zero of the
        // initialised address in place as the terminator.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        // The backlog lets a listener connect before the test gets round to calling Accept().
        ready_ = listen_ >= 0 && ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(listen_, 4) == 0;
    }
    // The socket's file outlives its descriptor, and bind fails on a path that exists. Removing it
    // lets the next handheld take the same path, as the loop over cases needs.
    ~ScriptedHandheld() {
        HangUp();
        if (listen_ >= 0) ::close(listen_);
        ::unlink(path_.c_str());
    }
    bool IsReady() const { return ready_; }

    // Waits for the listener to connect.
    bool Accept() {
        // One connection is held at a time: a second Accept() first closes the earlier one, so a
        // test that wants to see the listener hang up must look before accepting again.
        HangUp();
        if (!WaitReadable(listen_)) return false;
        connection_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }
    void HangUp() {
        if (connection_ >= 0) ::close(connection_);
        // Resetting to -1 makes a repeated call harmless, since a test, Accept() and the
        // destructor may each hang up the same connection.
        connection_ = -1;
    }
    bool SendFrame(uint8_t kind, const std::vector<uint8_t>& payload) {
        // A frame is the kind, a four-byte length with the high byte first, and the payload. A
        // result goes out as 'R' 00 00 00 04 and four bytes; an empty payload leaves just the five
        // header bytes.
        std::vector<uint8_t> frame = {kind, static_cast<uint8_t>(payload.size() >> 24),
                                      static_cast<uint8_t>(payload.size() >> 16),
                                      static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
        frame.insert(frame.end(), payload.begin(), payload.end());
        // MSG_NOSIGNAL turns a send to a closed peer into a failed return instead of a SIGPIPE
        // that would end the test program. A partial send counts as failure too.
        return ::send(connection_, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    // The user record: recognisable filler with the two fields set.
    bool SendUserRecord(uint32_t pcId, uint32_t stamp) {
        std::vector<uint8_t> record(TwSyncListener::kUserRecordSize);
        // Byte 0 becomes 1, which a test looks for in the record written back. The cast wraps, so
        // an index of 255 would give 0.
        for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i + 1);
        // The two fields go in after the filler, which would otherwise overwrite them.
        Put32(record.data() + TwSyncListener::kUserLastSyncOffset, stamp);
        Put32(record.data() + TwSyncListener::kUserPcIdOffset, pcId);
        return SendFrame('U', record);
    }
    bool SendResult(int32_t result) {
        std::vector<uint8_t> payload(4);
        // The cast keeps the bit pattern of a negative result, so -1 would travel as FF FF FF FF.
        Put32(payload.data(), static_cast<uint32_t>(result));
        return SendFrame('R', payload);
    }
    // The payload of the next frame, which must be of kind.
    bool ReadFrame(uint8_t kind, std::vector<uint8_t>& payload) {
        uint8_t header[5];
        if (!ReadExact(header, sizeof header) || header[0] != kind) return false;
        const uint32_t size = (uint32_t{header[1]} << 24) | (uint32_t{header[2]} << 16) | (uint32_t{header[3]} << 8) |
                              uint32_t{header[4]};
        // A header read out of step could announce a huge length; the limit makes that a failed
        // read before anything is allocated.
        if (size > 4096) return false;
        payload.resize(size);
        // A payload of size zero succeeds at once, because ReadExact() then never waits.
        return ReadExact(payload.data(), size);
    }
    // True when the listener closed the connection.
    bool SeesHangUp() {
        uint8_t byte = 0;
        // A recv of 0 means the peer closed in good order. A byte still unread or a timeout gives
        // false, so frames sent earlier must have been read before this is asked.
        return WaitReadable(connection_) && ::recv(connection_, &byte, 1, 0) == 0;
    }

private:
    static bool WaitReadable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        // poll also reports a closed or broken connection as one ready entry, so true only means
        // that the next call will not block; the caller's accept or recv tells what happened. A
        // timeout gives 0 and an error -1, both false here.
        return ::poll(&entry, 1, kPeerTimeLimitMs) == 1;
    }
    // A stream may deliver a frame in pieces, so this gathers until size bytes are in. The time
    // limit starts afresh for each piece and bounds the silence, not the whole read.
    bool ReadExact(uint8_t* out, size_t size) {
        for (size_t got = 0; got < size;) {
            if (!WaitReadable(connection_)) return false;
            const ssize_t n = ::recv(connection_, out + got, size - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    std::string path_;
    int listen_ = -1;
    int connection_ = -1;
    bool ready_ = false;
};

struct Exchange {
    std::vector<uint8_t> written;  // the user record the listener wrote back
    std::vector<uint8_t> conduit;  // the conduit record
};

// The events posted so far have run on this (the GUI) thread.
void RunPostedEvents() {
    bool ran = false;
    // The marker is queued behind the events already posted, so once it has run they have too. If
    // posting fails the function returns here, as the wait below would have nothing to end it.
    ASSERT_NE(gui::Application::PostUserEvent([&ran](uint32_t) { ran = true; }), 0u);
    gui::Application::RunUntil([&ran] { return ran; });
}

class TwSyncListenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
        (void)gui::test::TakeMessageBoxLog();
    }
    void TearDown() override {
        // The session goes first, while its paths and timing are still those of the test. Events
        // posted up to then run next, so that they do not reach a later test.
        TwClientSession::Release();
        RunPostedEvents();
        TwSyncListener::SetTiming({});
        osl::SetModuleFolder("");
        gui::PathSettingsTable::Get().Reset();
    }

    std::string Port() const { return folder.In("port"); }
    // The synchronisation folder is expected directly under the configuration path, not under the
    // storage path that SetUp() sets to "data".
    std::string SyncFolder() const { return folder.In("quorsync"); }

    // Sets the handheld options as the options dialog would, then starts.
    static void Configure(const std::function<void(TwHandheldSyncOptions&)>& change) {
        {
            // The inner block gives the lock back before the listener is started, since the
            // listener takes the same lock during a synchronisation.
            osl::Guard hold(gui::Application::GetGlobalLock());
            change(TwClientSession::Get().GetOptions().HandheldSyncOptions);
        }
        TwClientSession::Get().StartSyncListener();
    }
    // The defaults of 0 and 0 describe a computer that has never synchronised.
    void Monitor(uint32_t pcId = 0, uint32_t lastSync = 0) {
        const std::string port = Port();
        Configure([&](TwHandheldSyncOptions& options) {
            options.Port = binding::Wide(port);
            options.MonitorPort = 1;
            options.PcId = pcId;
            options.LastSync = lastSync;
        });
    }
    // The copy is taken under the lock, so a test can compare its fields with each other while the
    // listener runs on.
    static TwHandheldSyncOptions Options() {
        osl::Guard hold(gui::Application::GetGlobalLock());
        return TwClientSession::Get().GetOptions().HandheldSyncOptions;
    }

    // One synchronisation from the handheld's side; returns once the
    // listener has finished with the configuration (it holds the global
    // lock from reading the user record until the conduit's result is kept).
    static void Synchronise(ScriptedHandheld& handheld, uint32_t pcId, uint32_t stamp, int32_t result,
                            Exchange& exchange, bool connected = false) {
        // A test that has already accepted the connection passes connected, because another
        // Accept() would hang up on the listener and wait for a new one.
        if (!connected) {
            ASSERT_TRUE(handheld.Accept());
        }
        ASSERT_TRUE(handheld.SendUserRecord(pcId, stamp));
        ASSERT_TRUE(handheld.ReadFrame('W', exchange.written));
        ASSERT_EQ(exchange.written.size(), TwSyncListener::kUserRecordSize);
        ASSERT_TRUE(handheld.ReadFrame('C', exchange.conduit));
        ASSERT_EQ(exchange.conduit.size(), TwSyncListener::kConduitRecordSize);
        ASSERT_TRUE(handheld.SendResult(result));
        // Taking the lock blocks until the listener gives it up, so Options() read after this
        // shows the outcome. A failed ASSERT above leaves only this function, which is why callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        osl::Guard finished(gui::Application::GetGlobalLock());
    }

    test_support::TempFolder folder{"twsync"};
};

TEST_F(TwSyncListenerTest, NeverSynchronisedHandheldKeepsDataFilesAsideAndGetsAPcId) {
    ScriptedHandheld handheld(Port());
    ASSERT_TRUE(handheld.IsReady());
    std::filesystem::create_directories(SyncFolder());
    const std::vector<std::string> dataFiles = {"DatebookDB.bac", "DatebookDB.cat", "ToDoDB.bac",
                                                "ToDoDB.cat",     "AddressDB.bac",  "AddressDB.cat"};
    // Each file contains its own name, so a file that was emptied or swapped while being moved
    // shows up below.
    for (const std::string& name : dataFiles) std::ofstream(SyncFolder() + "/" + name) << name;
    // This file is not one of the six data files and has to stay where it is.
    std::ofstream(SyncFolder() + "/notes.txt") << "mine";

    Monitor();
    Exchange exchange;
    ASSERT_NO_FATAL_FAILURE(Synchronise(handheld, 0, 0, 0, exchange));

    const TwHandheldSyncOptions options = Options();
    EXPECT_NE(options.PcId, 0u);
    EXPECT_EQ(Get32(exchange.written.data() + TwSyncListener::kUserPcIdOffset), options.PcId);
    EXPECT_EQ(Get32(exchange.written.data() + TwSyncListener::kUserLastSyncOffset), options.LastSync);
    EXPECT_EQ(exchange.written[0], 1) << "the library's own bytes go back as they came";

    const std::vector<uint8_t>& conduit = exchange.conduit;
    EXPECT_EQ(conduit[0], 1) << "full synchronisation";
    // The folder is read as zero-terminated text starting right after the flag byte.
    const std::string path(reinterpret_cast<const char*>(conduit.data() + 1));
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::absolute(SyncFolder()));
    // These three four-byte fields start at odd offsets, which Get32() can read because it puts
    // the value together from single bytes.
    EXPECT_EQ(Get32(conduit.data() + 911), 0x44415441u);
    EXPECT_EQ(Get32(conduit.data() + 915), 0x10000u);
    EXPECT_EQ(Get32(conduit.data() + 919), 0x10000u);

    // Nothing deleted: the six files sit in one new folder inside.
    std::vector<std::filesystem::path> asideFolders;
    for (const auto& entry : std::filesystem::directory_iterator(SyncFolder()))
        if (entry.is_directory()) asideFolders.push_back(entry.path());
    // Fatal, because the loop below uses the first element.
    ASSERT_EQ(asideFolders.size(), 1u);
    for (const std::string& name : dataFiles) {
        EXPECT_FALSE(std::filesystem::exists(SyncFolder() + "/" + name)) << name;
        std::ifstream kept(asideFolders[0] / name);
        std::string content;
        kept >> content;
        EXPECT_EQ(content, name);
    }
    EXPECT_TRUE(std::filesystem::exists(SyncFolder() + "/notes.txt"));
}

TEST_F(TwSyncListenerTest, FullOrFastFollowsTheLastSynchronisation) {
    struct Case {
        const char* label;
        uint32_t handheldPcId;
        uint32_t handheldStamp;
        int32_t conduitResult;
        uint8_t fullFlag;
        bool lastSyncKept;  // the new stamp is kept
    };
    constexpr uint32_t kPcId = 1234;
    constexpr uint32_t kLastSync = 99;
    // The options hold 1234 and 99. Equal values from the handheld give flag 0, while 4321 or 98
    // gives 1. With result 7 the flag is still 0, since the conduit record goes out before the
    // result comes back, but the options then stay at 99.
    const Case cases[] = {
        {"this computer, same stamp", kPcId, kLastSync, 0, 0, true},
        {"another computer", 4321, kLastSync, 0, 1, true},
        {"this computer, other stamp", kPcId, 98, 0, 1, true},
        {"conduit failed", kPcId, kLastSync, 7, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case binds the same path again, which works because the previous handheld removed
        // it at the end of its turn.
        ScriptedHandheld handheld(Port());
        ASSERT_TRUE(handheld.IsReady());
        Monitor(kPcId, kLastSync);
        Exchange exchange;
        ASSERT_NO_FATAL_FAILURE(Synchronise(handheld, c.handheldPcId, c.handheldStamp, c.conduitResult, exchange));
        EXPECT_EQ(exchange.conduit[0], c.fullFlag);
        // The handheld gets this computer's id even when it arrived with 4321.
        EXPECT_EQ(Get32(exchange.written.data() + TwSyncListener::kUserPcIdOffset), kPcId);
        const TwHandheldSyncOptions options = Options();
        EXPECT_EQ(options.PcId, kPcId);
        const uint32_t written = Get32(exchange.written.data() + TwSyncListener::kUserLastSyncOffset);
        EXPECT_EQ(options.LastSync, c.lastSyncKept ? written : kLastSync);
        // The folder may be missing or empty, but no folder for files set aside may have been made
        // in it, not even by a full synchronisation.
        EXPECT_FALSE(std::filesystem::exists(SyncFolder()) && !std::filesystem::is_empty(SyncFolder()));
        // Releasing here ends the listener before its handheld goes away and gives the next case a
        // new session.
        TwClientSession::Release();
    }
}

TEST_F(TwSyncListenerTest, ConduitLibraryAloneServesEveryEntry) {
    test_support::TempFolder lib("twsync-lib");
    ASSERT_TRUE(lib.IsValid());
    const std::string conduit = std::string("lib") + TwSyncListener::kConduitLibraryName + ".so";
    // The source path comes from the current module folder, so the copy has to be made before that
    // folder is changed below.
    std::filesystem::copy_file(osl::GetModuleFolder() + "/" + conduit, lib.In(conduit));
    // Without this check the test would prove nothing if the socket library were also there to
    // supply entries.
    ASSERT_FALSE(std::filesystem::exists(lib.In("lib" + TwSyncListener::GetSocketLibraryName() + ".so")));
    osl::SetModuleFolder(lib.Text());

    ScriptedHandheld handheld(Port());
    ASSERT_TRUE(handheld.IsReady());
    Monitor(55, 66);
    Exchange exchange;
    ASSERT_NO_FATAL_FAILURE(Synchronise(handheld, 55, 66, 0, exchange));
    EXPECT_EQ(exchange.conduit[0], 0);
    EXPECT_EQ(Get32(exchange.written.data() + TwSyncListener::kUserPcIdOffset), 55u);
}

TEST_F(TwSyncListenerTest, SocketLibraryNameDropsTheRelease) {
    // The test above builds a file name from this, and with a wrong name its check for absence
    // would pass for no reason.
    EXPECT_EQ(TwSyncListener::GetSocketLibraryName(), "hhsocktx");
}

TEST_F(TwSyncListenerTest, StartsOnlyWhenTheOptionsChanged) {
    ScriptedHandheld handheld(Port());
    ASSERT_TRUE(handheld.IsReady());
    {
        // The options are set without Configure(), so that StartServices() is what starts the
        // first listener.
        osl::Guard hold(gui::Application::GetGlobalLock());
        TwHandheldSyncOptions& options = TwClientSession::Get().GetOptions().HandheldSyncOptions;
        options.Port = binding::Wide(Port());
        options.MonitorPort = 1;
    }
    TwClientSession& session = TwClientSession::Get();
    session.StartServices();
    ASSERT_TRUE(handheld.Accept());
    const TwSyncListener* first = session.GetServices().listener.get();
    ASSERT_NE(first, nullptr);

    session.StartSyncListener();
    // The same address shows that the listener was not replaced.
    EXPECT_EQ(session.GetServices().listener.get(), first) << "unchanged options leave the listener";

    // Another rate: the old listener lets go of the port, a new one comes.
    Configure([](TwHandheldSyncOptions& options) { options.Baudrate = u"57600"; });
    // The hang-up is checked before Accept(), which would itself close the old connection.
    EXPECT_TRUE(handheld.SeesHangUp());
    EXPECT_TRUE(handheld.Accept());
    EXPECT_NE(session.GetServices().listener, nullptr);

    Configure([](TwHandheldSyncOptions& options) { options.MonitorPort = 0; });
    EXPECT_EQ(session.GetServices().listener, nullptr);
    EXPECT_TRUE(handheld.SeesHangUp());
}

TEST_F(TwSyncListenerTest, LateFailureSwitchesMonitoringOffAndTellsTheUser) {
    // With 0 as the first value the hang-up below counts as a late failure; the 60000 in the retry
    // test makes a failure count as quick.
    TwSyncListener::SetTiming({0ms, 5000ms});
    ScriptedHandheld handheld(Port());
    ASSERT_TRUE(handheld.IsReady());
    Monitor();
    ASSERT_TRUE(handheld.Accept());
    handheld.HangUp();

    std::vector<gui::test::MessageBoxRecord> boxes;
    gui::Application::RunUntil([&boxes] {
        // The condition may run several times, so the boxes are gathered outside it.
        for (auto& box : gui::test::TakeMessageBoxLog()) boxes.push_back(box);
        return !boxes.empty();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwSyncListener::kPortFailedText);
    EXPECT_EQ(boxes[0].text, binding::Narrow(TwResId(TwSyncListener::kPortFailedText).LoadUString()));
    EXPECT_FALSE(boxes[0].text.empty());

    // Here the listener ends itself instead of being stopped, so the checks on the session wait
    // until that is done.
    TwSyncListener::WaitForSelfDeleting();
    EXPECT_EQ(Options().MonitorPort, 0);
    EXPECT_EQ(TwClientSession::Get().GetServices().listener, nullptr);
    EXPECT_EQ(TwClientSession::Get().GetServices().listenerOptions, nullptr);
    EXPECT_EQ(Options().PcId, 0u) << "no synchronisation";
}

TEST_F(TwSyncListenerTest, QuickFailureIsRetriedWithoutSynchronising) {
    TwSyncListener::SetTiming({std::chrono::milliseconds(60000), 1ms});
    ScriptedHandheld handheld(Port());
    ASSERT_TRUE(handheld.IsReady());
    Monitor();
    ASSERT_TRUE(handheld.Accept());
    ASSERT_TRUE(handheld.SendFrame('X', {}));  // not a user record: the listening fails at once

    // This drops the connection that carried the bad frame and waits for the one the retry opens.
    ASSERT_TRUE(handheld.Accept()) << "tried again";
    {
        const TwHandheldSyncOptions options = Options();
        EXPECT_EQ(options.PcId, 0u) << "a failed listening never synchronises";
        EXPECT_EQ(options.MonitorPort, 1);
    }
    Exchange exchange;
    ASSERT_NO_FATAL_FAILURE(Synchronise(handheld, 0, 0, 0, exchange, true));
    EXPECT_NE(Options().PcId, 0u);
    // A message box still on its way as a posted event would be missed if the log were read
    // without this.
    RunPostedEvents();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(TwSyncListenerTest, StopEndsAListenerWaitingOnItsPort) {
    ScriptedHandheld handheld(Port());
    ASSERT_TRUE(handheld.IsReady());
    Monitor();
    ASSERT_TRUE(handheld.Accept());  // the listener now waits for the handheld to start

    const auto begun = std::chrono::steady_clock::now();
    TwClientSession::Get().StopSyncListener();
    // The listener is waiting for a user record that never comes, so the stop has to interrupt
    // that wait.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
    EXPECT_EQ(TwClientSession::Get().GetServices().listener, nullptr);
    EXPECT_TRUE(handheld.SeesHangUp());
    // Stopping leaves monitoring switched on, unlike giving up, which sets it to 0.
    EXPECT_EQ(Options().MonitorPort, 1);
}

TEST_F(TwSyncListenerTest, ListenerGivingUpWhileStoppedIsDeletedOnce) {
    TwSyncListener::SetTiming({0ms, 5000ms});
    ScriptedHandheld handheld(Port());
    ASSERT_TRUE(handheld.IsReady());
    Monitor();
    ASSERT_TRUE(handheld.Accept());
    {
        // The GUI thread is busy (holds the lock) when the port fails and
        // then stops the listener: the listener must leave it to the stop.
        osl::Guard busy(gui::Application::GetGlobalLock());
        handheld.HangUp();
        // The lock is held during this call, so the stop must return even if the listener is
        // waiting for that lock to report its failure.
        TwClientSession::Get().StopSyncListener();
    }
    // Anything the listener posted about its failure runs now, after it was deleted, and must
    // neither show a box nor switch monitoring off.
    RunPostedEvents();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_EQ(Options().MonitorPort, 1);
    EXPECT_EQ(TwClientSession::Get().GetServices().listener, nullptr);
}

}  // namespace
