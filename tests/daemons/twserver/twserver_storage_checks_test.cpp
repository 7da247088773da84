// The storage twserver serves is sound and stays its own: a damaged one, or
// one restored under a log another file left, is refused at the start with
// its reason and the way back; a storage file replaced or a log removed
// while the server runs stops its writes with a logged reason, the client
// hears that reason (never a missing right), and nothing acknowledged is
// lost, even when the server is killed next.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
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
                const fs::path apart = scratch_.Path() / "apart";
                fs::create_directories(apart);
                fs::copy_file(storage().string() + ".before-replace", apart / "schedule.cal");
                fs::copy_file(data() / "format.cal", apart / "format.cal");
                ServerProcess kept_apart(config(), apart);
                ASSERT_TRUE(kept_apart.Ready()) << kept_apart.ReadAll();
                const std::set<std::string> there = Stored(kept_apart);
                EXPECT_EQ(there.count(kept), 1u);
                EXPECT_EQ(there.count("refused-1") + there.count("refused-2"), 0u);
                EXPECT_EQ(kept_apart.Stop(), 0) << kept_apart.Output();
            }
        }
    }
}

}  // namespace
