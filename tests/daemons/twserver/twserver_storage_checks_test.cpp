// The storage twserver serves is sound and stays its own: a damaged one, or
// one restored under a log another file left, is refused at the start with
// its reason and the way back, and the refusal leaves the file and the log as
// they were; a data folder that lost its storage file is refused, never made
// a new one; a storage file replaced, written over or removed or a log
// removed while the server runs, busy or idle, stops its writes with a
// logged reason, the client hears that reason (never a missing right), and
// nothing acknowledged is lost, even when the server is killed next.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/storage.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::UString;
using test_support::ServerProcess;
using twserver_test::Client;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr int kInserts = 20;
// The idle check's period for the tests that wait for it: short, so they
// take little time; they wait for what it logs, never for a time.
const std::pair<std::string, std::string> kShortCheck{"StorageCheckInterval", "20"};
const UString kUid(u"u1");
const UString kLogin(u"user1");
const UString kPassword(u"pw1");

class TwServerStorageChecksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
        twserver_test::AddUsers(data(), {{kUid, kLogin, kPassword, {}}});
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }
    fs::path storage() const { return data() / "schedule.cal"; }

    static Client LoggedIn(const ServerProcess& server) {
        Client client = twserver_test::Connect(server.Url());
        if (client.view) client.view->login(kLogin, kPassword);
        return client;
    }

    static void Insert(Client& client, const std::string& uid) {
        client.view->updateContainer(UString(kEvents), kUid,
                                     twserver_test::Change(TwContainerLayer::UpdateAdded, binding::Wide(uid),
                                                           {{u"Title", twserver_test::Text(UString(u"kept"))}}));
    }

    // Logs in on server and inserts count events named prefix-i; the uids
    // acknowledged. The client goes when it returns.
    static std::set<std::string> InsertOn(const ServerProcess& server, const std::string& prefix,
                                          int count = kInserts) {
        std::set<std::string> acknowledged;
        Client client = LoggedIn(server);
        if (!client.view) {
            ADD_FAILURE() << "no client";
            return acknowledged;
        }
        for (int i = 0; i < count; ++i) {
            const std::string uid = prefix + "-" + std::to_string(i);
            Insert(client, uid);
            acknowledged.insert(uid);
        }
        return acknowledged;
    }

    // What a server said at a start that must be refused: a failure when
    // it was served instead (then stopped) or ended with 0.
    std::string RefusedStart(const fs::path& folder) {
        ServerProcess server(config(), folder);
        if (server.Ready()) {
            ADD_FAILURE() << "served: " << server.Output();
            server.Stop();
            return server.Output();
        }
        const std::string said = server.ReadAll();
        EXPECT_NE(server.Wait(), 0) << said;
        return said;
    }

    // What a server serves from the copy kept beside the storage, put in
    // a data folder of its own (named folder) with the storage's format.cal.
    std::set<std::string> StoredInKeptCopy(const std::string& folder) {
        const fs::path apart = scratch_.Path() / folder;
        fs::create_directories(apart);
        fs::copy_file(storage().string() + ".before-replace", apart / "schedule.cal");
        fs::copy_file(data() / "format.cal", apart / "format.cal");
        ServerProcess kept(config(), apart);
        if (!kept.Ready()) {
            ADD_FAILURE() << "the kept copy is not served: " << kept.ReadAll();
            return {};
        }
        std::set<std::string> stored = Stored(kept);
        EXPECT_EQ(kept.Stop(), 0) << kept.Output();
        return stored;
    }

    static std::string Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::set<std::string> Stored(const ServerProcess& server) {
        Client client = LoggedIn(server);
        std::set<std::string> uids;
        if (!client.view) return uids;
        TwPropertySetUpdateList found;
        client.view->query(found, UString(kEvents), kUid, TwPropertySetQuery(), twserver_test::Names({u"Title"}));
        for (uint16_t i = 0; i < found.Count(); ++i) uids.insert(Narrow(found.At(i)->Uid));
        return uids;
    }

    test_support::TempFolder scratch_{"tw_storage_checks"};
};

TEST_F(TwServerStorageChecksTest, ADamagedOrForeignLoggedStorageIsRefusedAtStart) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"a page overwritten",
         [&] {
             const std::string big = test_support::NoiseBytes(12000);
             {
                 tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
                 ASSERT_EQ(root->Open(storage().string(), tools::kStorageReadWrite), tools::kStorageOk);
                 tools::Ref<tools::StorageStream> stream;
                 ASSERT_EQ(root->OpenStream("big", tools::kStorageWrite, stream), tools::kStorageOk);
                 stream->WriteBytes(big.data(), static_cast<uint32_t>(big.size()));
                 ASSERT_TRUE(stream->Close());
             }
             ASSERT_TRUE(test_support::DamageOverflowPageOf(storage(), big));
         },
         "is damaged and is not served"},
        {"a layout of another version",
         [&] {
             // The schema's version (the header's user_version) one past this program's.
             std::fstream file(storage(), std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(60);
             file.write("\0\0\0\2", 4);
             ASSERT_TRUE(file.good());
         },
         "is not a usable schedule storage (the storage file has an unknown layout"},
        {"a backup restored under the running server's log",
         [&] {
             fs::copy_file(storage(), data() / "backup.cal");
             ServerProcess server(config(), data());
             ASSERT_TRUE(server.Ready()) << server.ReadAll();
             Client client = LoggedIn(server);
             ASSERT_TRUE(client.view);
             Insert(client, "after-backup");
             fs::rename(data() / "backup.cal", storage());
             client.Drop();
             ASSERT_TRUE(server.Signal(SIGKILL));
             server.Wait();
             ASSERT_GT(fs::file_size(storage().string() + "-wal"), 0u);
         },
         "was written on another file"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!std::exchange(first, false)) {
            // Each case starts from a sound storage.
            fs::remove_all(data());
            fs::remove_all(config());
            ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
            twserver_test::AddUsers(data(), {{kUid, kLogin, kPassword, {}}});
        }
        ASSERT_NO_FATAL_FAILURE(c.damage());
        ServerProcess server(config(), data());
        if (server.Ready()) {
            ADD_FAILURE() << "served: " << server.Output();
            server.Stop();
            continue;
        }
        const std::string said = server.ReadAll();
        EXPECT_NE(server.Wait(), 0) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_NE(said.find("from a backup"), std::string::npos) << said;
    }
}

TEST_F(TwServerStorageChecksTest, AStorageLostUnderTheServerTakesNoWriteAndTellsTheClientWhy) {
    struct Case {
        const char* what;
        std::function<void()> disturb;
        const char* reason;
        bool file_in_place;
    };
    const Case cases[] = {
        {"storage file replaced",
         [&] {
             fs::copy_file(storage(), storage().string() + ".copy");
             fs::rename(storage().string() + ".copy", storage());
         },
         "the storage file was replaced while open", false},
        {"log removed", [&] { fs::remove(storage().string() + "-wal"); },
         "the write-ahead log was removed or replaced", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ServerProcess server(config(), data());
            ASSERT_TRUE(server.Ready()) << server.ReadAll();
            Client client = LoggedIn(server);
            ASSERT_TRUE(client.view);
            const std::string kept = std::string(c.what) + "-kept";
            Insert(client, kept);
            c.disturb();

            for (const std::string uid : {"refused-1", "refused-2"}) {
                try {
                    Insert(client, uid);
                    ADD_FAILURE() << uid << " was acknowledged";
                } catch (const binding::AccessDeniedException& e) {
                    ADD_FAILURE() << "told as a missing right: " << e.what();
                } catch (const binding::Exception& e) {
                    const std::string text = e.what();
                    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
                    EXPECT_NE(text.find("takes no more writes"), std::string::npos) << text;
                    EXPECT_EQ(text.find(data().string()), std::string::npos) << text;
                }
            }
            EXPECT_TRUE(server.ReadUntil("takes no more writes", std::chrono::seconds(30))) << server.Output();
            if (!c.file_in_place) {
                // What the server had stored, the acknowledged insert with it, is kept apart.
                EXPECT_TRUE(server.ReadUntil("is kept in " + storage().string() + ".before-replace",
                                             std::chrono::seconds(30)))
                    << server.Output();
                EXPECT_TRUE(fs::exists(storage().string() + ".before-replace"));
            }
            client.Drop();
            // The worst end: nothing is folded in by a clean stop.
            ASSERT_TRUE(server.Signal(SIGKILL));
            server.Wait();
            ServerProcess again(config(), data());
            ASSERT_TRUE(again.Ready()) << again.ReadAll();
            const std::set<std::string> stored = Stored(again);
            EXPECT_EQ(stored.count("refused-1") + stored.count("refused-2"), 0u);
            if (c.file_in_place) EXPECT_EQ(stored.count(kept), 1u);
            EXPECT_EQ(again.Stop(), 0) << again.Output();
            if (!c.file_in_place) {
                // The copy kept apart serves what was acknowledged.
                const std::set<std::string> there = StoredInKeptCopy(c.what);
                EXPECT_EQ(there.count(kept), 1u);
                EXPECT_EQ(there.count("refused-1") + there.count("refused-2"), 0u);
            }
        }
    }
}

// A backup copied over the running server's storage file in place, as cp,
// tar --overwrite, dd or rsync --inplace do (the inode stays): the next
// write is refused with the reason and nothing after it is acknowledged,
// what the server had stored is kept beside the file, and the file the
// operator put there is left exactly as copied and served after a restart.
TEST_F(TwServerStorageChecksTest, ABackupCopiedOverTheRunningServersFileIsServedAndWhatItStoredKept) {
    const fs::path backup = scratch_.Path() / "backup.cal";
    fs::copy_file(storage(), backup);
    std::set<std::string> acknowledged;
    {
        ServerProcess server(config(), data());
        ASSERT_TRUE(server.Ready()) << server.ReadAll();
        acknowledged = InsertOn(server, "before");
        { std::ofstream(storage(), std::ios::binary | std::ios::trunc) << Bytes(backup); }
        Client client = LoggedIn(server);
        ASSERT_TRUE(client.view);

        size_t after = 0;
        for (int i = 0; i < 3; ++i) {
            try {
                Insert(client, "after-" + std::to_string(i));
                ++after;
            } catch (const binding::Exception& e) {
                const std::string text = e.what();
                EXPECT_NE(text.find("was written over while open"), std::string::npos) << text;
                EXPECT_NE(text.find("takes no more writes"), std::string::npos) << text;
            }
        }
        EXPECT_EQ(after, 0u) << "acknowledged after the copy";
        EXPECT_TRUE(server.ReadUntil("is kept in " + storage().string() + ".before-replace", std::chrono::seconds(30)))
            << server.Output();
        client.Drop();
        ASSERT_TRUE(server.Signal(SIGKILL));
        server.Wait();
    }
    EXPECT_TRUE(Bytes(storage()) == Bytes(backup)) << "the copy was written into";

    ServerProcess restored(config(), data());
    ASSERT_TRUE(restored.Ready()) << restored.ReadAll();
    EXPECT_EQ(Stored(restored).size(), 0u);
    EXPECT_EQ(restored.Stop(), 0) << restored.Output();

    EXPECT_EQ(StoredInKeptCopy("apart"), acknowledged);
}

// While no client writes, the server checks its storage file and log on a
// timer: a log removed then is folded into the file, and a file removed
// then is copied beside its path, both logged, before a kill can take what
// was acknowledged. After the kill a folder without its file is refused
// with the way back, and following it serves every acknowledged write.
TEST_F(TwServerStorageChecksTest, AFileOrLogRemovedWhileTheServerIsIdleLosesNothingAcknowledged) {
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {kShortCheck}));
    struct Case {
        const char* what;
        fs::path removed;
        std::string said;
        bool file_in_place;
    };
    const Case cases[] = {
        {"log removed", storage().string() + "-wal", "what was stored before is kept in the file", true},
        {"file removed", storage(), "is kept in " + storage().string() + ".before-replace", false},
    };
    std::set<std::string> acknowledged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ServerProcess server(config(), data());
            ASSERT_TRUE(server.Ready()) << server.ReadAll();
            acknowledged.merge(InsertOn(server, c.what));
            ASSERT_TRUE(fs::exists(c.removed));
            fs::remove(c.removed);
            EXPECT_TRUE(server.ReadUntil(c.said, std::chrono::seconds(30))) << server.Output();
            ASSERT_TRUE(server.Signal(SIGKILL));
            server.Wait();
        }
        if (!c.file_in_place) {
            const std::string said = RefusedStart(data());
            EXPECT_NE(said.find("but no schedule.cal"), std::string::npos) << said;
            EXPECT_NE(said.find("rename it to " + storage().string()), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(storage()));
            fs::rename(storage().string() + ".before-replace", storage());
        }
        ServerProcess again(config(), data());
        ASSERT_TRUE(again.Ready()) << again.ReadAll();
        EXPECT_EQ(Stored(again), acknowledged);
        EXPECT_EQ(again.Stop(), 0) << again.Output();
    }
}

// A data folder that holds what a server leaves beside its storage but no
// storage file (a backup cut short after format.cal, a file removed) is
// refused at the start with the way back; no new, empty storage is made.
TEST_F(TwServerStorageChecksTest, AFolderThatLostItsStorageFileIsRefusedNotMadeNew) {
    {
        // A first run leaves the queues beside the storage.
        ServerProcess server(config(), data());
        ASSERT_TRUE(server.Ready()) << server.ReadAll();
        EXPECT_EQ(server.Stop(), 0) << server.Output();
    }
    ASSERT_TRUE(fs::is_directory(data() / "mail-spool"));
    struct Case {
        const char* what;
        std::vector<const char*> gone;  // besides schedule.cal
        const char* named;
    };
    const Case cases[] = {
        {"a backup cut after format.cal", {}, "(format.cal, mail-spool/, send-queue/)"},
        {"only the mail spool left", {"format.cal", "send-queue"}, "(mail-spool/)"},
    };
    fs::remove(storage());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : c.gone) fs::remove_all(data() / name);
        const std::string said = RefusedStart(data());
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
        EXPECT_NE(said.find("but no schedule.cal"), std::string::npos) << said;
        EXPECT_NE(said.find("from a backup"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(storage()));
    }
}

// A log without a stamp, from another storage, put beside a sound one: the
// start is refused, names the log, and leaves the file and the log exactly
// as they were; with the log moved away the file serves all it held.
TEST_F(TwServerStorageChecksTest, AForeignLogWithoutAStampIsRefusedAndLeftAsItWas) {
    std::set<std::string> acknowledged;
    {
        ServerProcess server(config(), data());
        ASSERT_TRUE(server.Ready()) << server.ReadAll();
        acknowledged = InsertOn(server, "mine");
        EXPECT_EQ(server.Stop(), 0) << server.Output();
    }
    // Another server's log of its second run, killed: the pages that run changed.
    const fs::path other = scratch_.Path() / "other";
    ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), other));
    twserver_test::AddUsers(other, {{kUid, kLogin, kPassword, {}}});
    for (const char* run : {"first", "second"}) {
        ServerProcess server(config(), other);
        ASSERT_TRUE(server.Ready()) << server.ReadAll();
        (void)InsertOn(server, run, 3 * kInserts);
        if (std::string(run) == "first") {
            EXPECT_EQ(server.Stop(), 0) << server.Output();
            continue;
        }
        ASSERT_TRUE(server.Signal(SIGKILL));
        server.Wait();
    }
    const fs::path log = storage().string() + "-wal";
    fs::copy_file(other / "schedule.cal-wal", log);
    ASSERT_GT(fs::file_size(log), 0u);
    ASSERT_FALSE(fs::exists(storage().string() + "-stamp"));
    const std::string file_before = Bytes(storage());
    const std::string log_before = Bytes(log);

    const std::string said = RefusedStart(data());
    EXPECT_NE(said.find("which has no " + storage().string() + "-stamp"), std::string::npos) << said;
    EXPECT_TRUE(Bytes(storage()) == file_before) << "the refused start wrote into the file";
    EXPECT_TRUE(Bytes(log) == log_before) << "the refused start changed the log";

    fs::rename(log, scratch_.Path() / "aside-wal");
    ServerProcess again(config(), data());
    ASSERT_TRUE(again.Ready()) << again.ReadAll();
    EXPECT_EQ(Stored(again), acknowledged);
    EXPECT_EQ(again.Stop(), 0) << again.Output();
}

}  // namespace
