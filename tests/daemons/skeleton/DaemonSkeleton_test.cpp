// The daemon skeleton on a profile of its own: property requests (verify,
// set, the pingpong probe), start without a profile entry, the states of
// the control sequence, and cooperative pause of its workers.
#include "daemons/skeleton/DaemonSkeleton.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <future>
#include <utility>

namespace {

// Runs a small DaemonSkeleton subclass against a profile that SetUp writes afresh into a temporary
// QUORHOME folder. Start finds the daemon's section in that profile, makes its accessor the
// current one and calls Initialize, which hands over one counting worker. Requests then pass
// through VerifyProperty, and the tests read the outcome back through the current accessor, so
// those reads belong between Start and Stop. The last test uses accessors directly, with no
// daemon.
constexpr const char* kProfile =
    "[daemons]\ntestd=test daemon\n"
    "[testd]\nIdentifier=testd\nDisplay Name=test daemon\nManufactor=Tidewell\nPath=/bin/false\n"
    "Version=1\nMode=on demand\nname=old\n";

// Counts its rounds; each round ends at a wait, where a pause holds it.
class CountingWorker final : public DaemonWorker {
public:
    // The thread must end in this destructor and not in a base one: Run uses firstRound and
    // rounds_, which are gone once this body has finished.
    ~CountingWorker() override {
        Terminate();
        Join();
    }
    // Can be fulfilled once only, since a second set_value throws; the test on rounds_ in Run sees
    // to that.
    std::promise<void> firstRound;

private:
    // Loops for as long as Wait returns true. The first pass finds rounds_ at 0 and fulfils the
    // promise; later passes only count.
    void Run() override {
        while (Wait()) {
            if (rounds_++ == 0) firstRound.set_value();
        }
    }
    // Touched in Run alone, so no lock guards it.
    int rounds_ = 0;
};

class TestDaemon final : public DaemonSkeleton {
public:
    // The name also selects the profile section: "testd" has one in kProfile, "nobody" has none.
    explicit TestDaemon(std::string name = "testd") : DaemonSkeleton(std::move(name), "Test", "Tidewell") {}
    uint32_t PropertyCount() override { return 2; }
    using DaemonSkeleton::GetProperties;
    // All or nothing: with room for fewer than two values it returns 0 and leaves the vector as it
    // was. The using line above keeps the base's one-argument overload callable, which this
    // override would otherwise hide.
    uint32_t GetProperties(std::vector<DaemonPropertyValue>& values, uint32_t capacity) override {
        if (capacity < 2) return 0;
        values = {DaemonPropertyValue::Number("port", 1), DaemonPropertyValue::String("name", "x")};
        return 2;
    }
    // The skeleton gets this member's address in Initialize. Members of a derived class are
    // destroyed before its base part, so the worker joins its own thread on destruction.
    CountingWorker worker;
    // Tells a refused start (0) from a completed one (1), and shows that Continue does not
    // initialize again.
    int initialized = 0;

protected:
    // An accepted value sets code to 0 but leaves message alone, so a message from an earlier
    // rejection can stand beside code 0. Name and type must both match: a "port" sent as text gets
    // code 1, not 2.
    bool VerifyProperty(const DaemonPropertyValue& value, int, uint32_t& code, std::string& message) override {
        code = 0;
        if (value.name == "port" && value.type == DaemonProperty::kInteger) {
            if (value.number != 0) return true;
            code = 2;
            message = "Port must not be 0";
            return false;
        }
        if (value.name == "name" && value.type == DaemonProperty::kText) return true;
        code = 1;
        message = "Unknown Property";
        return false;
    }
    bool Initialize() override {
        ++initialized;
        AddThread(&worker);
        return true;
    }
    void ReleaseResources() override {}
};

class SkeletonTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so it is set once, before any daemon starts.
    // The debug variable is removed so that a value inherited from the caller cannot reach the
    // tests.
    static void SetUpTestSuite() {
        home_ = new test_support::TempFolder("tw-skel-home");
        ::setenv("QUORHOME", home_->Text().c_str(), 1);
        ::unsetenv("PAL_DAEMON_DEBUG_ENV");
    }
    static void TearDownTestSuite() {
        delete home_;
        home_ = nullptr;
    }
    void SetUp() override { home_->Write("qdaemon.ini", kProfile); }

    std::string Stored(std::string_view key) {
        return DaemonPropertyAccessor::GetCurrent()->GetString(key, "<none>");
    }

    static test_support::TempFolder* home_;
};
test_support::TempFolder* SkeletonTest::home_ = nullptr;

using V = DaemonPropertyValue;

TEST_F(SkeletonTest, RequestsVerifyOrStoreEveryProperty) {
    struct Case {
        const char* label;
        std::vector<V> request;
        bool result;
        uint32_t code;
        const char* message;
        const char* port;  // "port" afterwards
        const char* name;  // "name" afterwards
    };
    // Traced for the last case: "other" gives code 1 and "Unknown Property", then port 0
    // overwrites both with 2 and its own message. In the case before it the accepted name resets
    // the code to 0, yet the result stays false. "VERIFY" is not taken for "verify", so that
    // request stores port 9.
    const Case cases[] = {
        {"verify alone", {V::Boolean("verify", false)}, false, 0, "", "<none>", "old"},
        {"set alone", {V::Boolean("set", false)}, false, 0, "", "<none>", "old"},
        {"probe", {V::Boolean("verify", false), V::Boolean("pingpong", true)}, true, 0, "", "<none>", "old"},
        {"probe and zero port",
         {V::Boolean("verify", false), V::Boolean("pingpong", true), V::Number("port", 0)},
         false, 2, "Port must not be 0", "<none>", "old"},
        {"verify stores nothing", {V::Boolean("verify", false), V::Number("port", 5)}, true, 0, "", "<none>", "old"},
        {"set stores decimal text", {V::Boolean("set", false), V::Number("port", 8080)}, true, 0, "", "8080", "old"},
        {"names compare exactly", {V::Boolean("set", false), V::Number("Port", 8080)}, false, 1,
         "Unknown Property", "<none>", "old"},
        {"VERIFY stores", {V::Boolean("VERIFY", false), V::Number("port", 9)}, true, 0, "", "9", "old"},
        {"pingpong is unknown when storing", {V::Boolean("set", false), V::Boolean("pingpong", true)}, false, 1,
         "Unknown Property", "<none>", "old"},
        {"bad and good: the good one is stored",
         {V::Boolean("set", false), V::Number("port", 0), V::String("name", "new")}, false, 0,
         "Port must not be 0", "<none>", "new"},
        {"code of the last, message of the last rejection",
         {V::Boolean("set", false), V::String("other", ""), V::Number("port", 0)}, false, 2,
         "Port must not be 0", "<none>", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp runs once for the whole table, so each case restores the profile itself; otherwise
        // the port 8080 of one case would show up in the next.
        home_->Write("qdaemon.ini", kProfile);
        TestDaemon daemon;
        daemon.Start();
        ASSERT_EQ(daemon.GetState(), kStateRunning);
        // No expected code is 99, so a match proves that HandleRequest wrote the value.
        uint32_t code = 99;
        std::string message;
        EXPECT_EQ(daemon.HandleRequest(c.request, code, message), c.result);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(Stored("port"), c.port);
        EXPECT_EQ(Stored("name"), c.name);
        daemon.Stop();
    }
}

TEST_F(SkeletonTest, PipeFormOfRequestsAndProperties) {
    TestDaemon daemon;
    daemon.Start();
    std::vector<DaemonProperty> request(3);
    ASSERT_TRUE(V::Boolean("set", false).ToProperty(request[0]));
    ASSERT_TRUE(V::Number("port", 0).ToProperty(request[1]));
    ASSERT_TRUE(V::String("name", "pipe").ToProperty(request[2]));
    uint32_t code = 99;
    std::string message;
    EXPECT_FALSE(daemon.HandleProperties(request, code, message));
    EXPECT_EQ(message, "Port must not be 0");
    // The name is stored although the request as a whole failed on port 0, as in the table's mixed
    // case.
    EXPECT_EQ(Stored("name"), "pipe");

    EXPECT_EQ(daemon.GetProperties(2).size(), 2u);
    // Room for one is too little for the pair, so the result is empty and not cut short.
    EXPECT_TRUE(daemon.GetProperties(1).empty());
    daemon.Stop();
}

TEST_F(SkeletonTest, StartWithoutProfileEntryStaysStopped) {
    TestDaemon daemon("nobody");
    daemon.Start();
    EXPECT_EQ(daemon.GetState(), kStateStopped);
    EXPECT_EQ(daemon.initialized, 0);
    EXPECT_EQ(DaemonPropertyAccessor::GetCurrent(), nullptr);
}

TEST_F(SkeletonTest, PausedWorkerHoldsUntilContinued) {
    TestDaemon daemon;
    std::future<void> ran = daemon.worker.firstRound.get_future();
    daemon.Start();
    ASSERT_EQ(daemon.GetState(), kStateRunning);
    // Makes sure the worker is in its loop, so that the pause meets a running thread and not one
    // yet to start.
    ran.wait();
    daemon.Pause();
    EXPECT_EQ(daemon.GetState(), kStatePaused);
    EXPECT_TRUE(daemon.worker.IsPaused());
    daemon.Continue();
    EXPECT_EQ(daemon.GetState(), kStateRunning);
    EXPECT_FALSE(daemon.worker.IsPaused());
    daemon.Pause();
    // A stop releases a paused worker: the join returns.
    daemon.Stop();
    daemon.worker.Join();
    EXPECT_EQ(daemon.GetState(), kStateStopped);
    EXPECT_EQ(daemon.initialized, 1);
}

TEST_F(SkeletonTest, AccessorReadsDefaultsAndNumbers) {
    DaemonPropertyAccessor accessor("testd");
    ASSERT_TRUE(accessor.IsValid());
    EXPECT_FALSE(accessor.GetProgramDirectory().empty());
    EXPECT_EQ(accessor.GetNumber("Missing", 10), 10u);
    EXPECT_EQ(accessor.GetInteger("name", 7), 7);  // "old" is no number
    EXPECT_TRUE(accessor.SetNumber("Count", 4294967295u));
    EXPECT_EQ(accessor.GetNumber("count", 0), 4294967295u);  // keys without regard to case
    EXPECT_TRUE(accessor.SetInteger("Flag", -3));
    EXPECT_EQ(accessor.GetInteger("FLAG", 0), -3);
    // Read as a decimal scan reads them; a negative or too large number, or
    // none, gives the default.
    const std::pair<const char*, uint32_t> numbers[] = {
        {" 42", 42}, {"\t7", 7}, {"+5", 5}, {"12 tail", 12}, {"-1", 10}, {"4294967296", 10}, {"none", 10},
    };
    // "-1" must give the default 10 and not wrap round to 4294967295; 4294967296 is one past the
    // largest 32-bit value.
    for (const auto& [text, expected] : numbers) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(accessor.SetString("Number", text));
        EXPECT_EQ(accessor.GetNumber("Number", 10), expected);
    }
    // A missing section does not fail construction; it shows in IsValid and in refused writes.
    DaemonPropertyAccessor missing("nobody");
    EXPECT_FALSE(missing.IsValid());
    EXPECT_FALSE(missing.SetString("x", "y"));
}

}  // namespace
