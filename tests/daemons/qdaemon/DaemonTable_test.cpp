/*
 * Exercises DaemonTable directly, without a manager process, over real pipe connections inside a
 * temporary runtime folder. Connect plays both sides of a registration: it opens a client end,
 * stores it in the fixture and returns the accepted server end, which RegisterDaemon takes over.
 * The tests cover the order of names, exact lookup, the reuse of a name whose daemon has gone, and
 * the limit on entries. Entries obtained from the table are given back with ReleaseDaemon.
 */
#include "daemons/qdaemon/DaemonTable.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kPipe = "twqdtable";

class DaemonTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.IsValid());
        ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
        ClearPipeConnectionPool();
        listener_ = OpenPipeConnection(kPipe, PipeConnection::kServerEnd);
        ASSERT_NE(listener_, nullptr);
    }
    void TearDown() override { ClearPipeConnectionPool(); }

    // A connection as a daemon's registration leaves it with the manager;
    // the daemon's end is kept (it never answers).
    std::unique_ptr<PipeConnection> Connect() {
        // Client and server share one thread, so the open has to complete before the accept below
        // is reached.
        std::unique_ptr<PipeConnection> client = OpenPipeConnection(kPipe, PipeConnection::kClientEnd);
        EXPECT_NE(client, nullptr);
        clients_.push_back(std::move(client));
        return AcceptPipeConnection(*listener_);
    }

    test_support::TempFolder runtime_{"tw-qd-table"};
    std::unique_ptr<PipeConnection> listener_;
    std::vector<std::unique_ptr<PipeConnection>> clients_;
    osl::Mutex managerMutex_;
    // Built from managerMutex_, which therefore has to be declared first and is destroyed after
    // the table.
    DaemonTable table_{managerMutex_};
};

TEST_F(DaemonTableTest, EntriesAreKeptInDescendingByteOrder) {
    // Bytes compare as unsigned: 0xC3 (195) comes before q (113), and Z (90) comes last. alpha
    // precedes alphA because a (97) is greater than A (65).
    for (const char* name : {"beta", "alpha", "qschdled", "Zulu", "alphA", "\xC3\xA9t\xC3\xA9"}) {
        std::unique_ptr<PipeConnection> connection = Connect();
        DaemonEntry* entry = table_.RegisterDaemon(name, connection, 1);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(connection, nullptr);  // the entry took it
        table_.ReleaseDaemon(entry);
    }
    EXPECT_EQ(table_.GetNames(),
              (std::vector<std::string>{"\xC3\xA9t\xC3\xA9", "qschdled", "beta", "alpha", "alphA", "Zulu"}));
    DaemonEntry* found = table_.FindDaemon("alphA");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "alphA");
    table_.ReleaseDaemon(found);
    EXPECT_EQ(table_.FindDaemon("ALPHA"), nullptr);
}

TEST_F(DaemonTableTest, NameOfASilentDaemonIsTakenOverAndTheTableIsBounded) {
    std::unique_ptr<PipeConnection> first = Connect();
    DaemonEntry* entry = table_.RegisterDaemon("alpha", first, 1);
    ASSERT_NE(entry, nullptr);
    table_.ReleaseDaemon(entry);
    // The first daemon's end is gone: its ping fails, the name is free.
    clients_.clear();
    std::unique_ptr<PipeConnection> second = Connect();
    entry = table_.RegisterDaemon("alpha", second, 2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value, 2u);
    table_.ReleaseDaemon(entry);

    // Starts at 1 because alpha already holds one entry; the loop adds kMaxEntries - 1 more and
    // fills the table exactly.
    for (size_t i = 1; i < DaemonTable::kMaxEntries; ++i) {
        std::unique_ptr<PipeConnection> connection = Connect();
        entry = table_.RegisterDaemon("daemon" + std::to_string(i), connection, 0);
        ASSERT_NE(entry, nullptr) << i;
        table_.ReleaseDaemon(entry);
    }
    std::unique_ptr<PipeConnection> oneTooMany = Connect();
    EXPECT_EQ(table_.RegisterDaemon("zeta", oneTooMany, 0), nullptr);
    EXPECT_NE(oneTooMany, nullptr);  // left with the caller, who closes it
    EXPECT_EQ(table_.GetNames().size(), DaemonTable::kMaxEntries);
}

}  // namespace
