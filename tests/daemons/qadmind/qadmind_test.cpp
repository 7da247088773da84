// qadmind as a program under its own qdaemon (a runtime folder and a
// profile folder of its own per test), with a fake daemon beside it, called
// by a runtime client over TCP on 127.0.0.1.
#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/PipeConnection.h"
#include "daemons/qadmind/AdminClient.h"
#include "daemons/qadmind/PasswordScrambler.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "platform/os2/program_start.h"
#include "rox/ORoxException.h"
#include "rox/RoxContext.h"
#include "rox/RoxRequest.h"
#include "tests/daemons/process_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

using namespace admin;
using process_test::FreePort;
using process_test::Lines;
using process_test::PollUntil;
using process_test::ReadFile;

namespace fs = std::filesystem;

// The build sets this folder. kAdmin and kFake go into the profile as Path, and Running compares
// the same text with a process's first argument, so the three uses have to stay in step.
const std::string kBin = TW_QDAEMON_BIN;
const std::string kManager = kBin + "/qdaemon";
const std::string kAdmin = kBin + "/qadmind";
const std::string kFake = kBin + "/qdaemon_fake";

// Process ids of program whose environment names folder.
std::vector<pid_t> Running(const std::string& program, const std::string& folder) {
    // Walks /proc by process id. With the error_code form a /proc that cannot be opened gives an
    // empty loop and so an empty result, not an exception.
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Skips entries such as "self" or "net"; what is left is all digits, as std::stoi below
        // needs.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // cmdline separates its arguments by zero bytes, so the text up to the first one is the
        // program path. A kernel thread has an empty cmdline and matches no program.
        const std::string command = ReadFile(entry.path().string() + "/cmdline");
        if (command.substr(0, command.find('\0')) != program) continue;
        // The runtime folder is part of the environment a test hands down, so this keeps apart
        // processes of the same program that belong to another test running at the same time.
        if (ReadFile(entry.path().string() + "/environ").find(folder) == std::string::npos) continue;
        found.push_back(std::stoi(name));
    }
    return found;
}

// The local addresses (hex, as /proc/net lists them) listening on port.
std::vector<std::string> ListeningAddresses(uint32_t port) {
    std::vector<std::string> found;
    // A colon, four hex digits and the closing zero take 6 bytes. Port 8120, for example, gives
    // ":1FB8", the form the tables use after the address.
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    // Both tables are read, so that a listener on an IPv6 address would show up in the result too.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        for (const std::string& line : Lines(ReadFile(table))) {
            // The first four columns are enough. The heading line is read the same way and drops
            // out below, because its fourth word is not a state number.
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // State 0A is a listening socket. "0100007F:1FB8" matches port 8120, and cutting the
            // last 5 characters leaves the address "0100007F". The size check keeps the substr
            // position from wrapping below zero.
            if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted) {
                found.push_back(local.substr(0, local.size() - 5));
            }
        }
    }
    return found;
}

// A password whose scrambled form an ini line keeps as it is.
std::pair<std::string, std::string> PlainScrambled() {
    // Tries "old0", "old1" and so on until the scrambled text has letters and digits alone, since
    // other characters could be changed by the ini format. If none is found the pair is empty,
    // which the caller has to check.
    for (int n = 0; n < 1000000; ++n) {
        const std::string plain = "old" + std::to_string(n);
        const std::string scrambled = PasswordScrambler::Encrypt(plain, PasswordScrambler::kDefaultKeyText).value();
        bool plainText = true;
        // The cast matters: std::isalnum is undefined for a negative char, and scrambled bytes may
        // be above 127.
        for (char ch : scrambled) plainText = plainText && std::isalnum(static_cast<unsigned char>(ch));
        if (plainText) return {plain, scrambled};
    }
    return {};
}

// Each test goes through the same order: WriteProfile, StartManager, StartAdmin, Connect. The
// manager finds its folders through the environment set in SetUp, starts qadmind from the
// profile's Path, and qadmind listens on the profile's Port. The helpers use ASSERT, which leaves
// the helper but not the test that called it.
class QadmindTest : public ::testing::Test {
protected:
    // The environment is set before a process starts, because the manager and the daemons below it
    // inherit it, and the client code in this process works with the same folders.
    void SetUp() override {
        ASSERT_TRUE(runtime_.IsValid() && home_.IsValid() && work_.IsValid());
        ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
        ::setenv("QUORHOME", home_.Text().c_str(), 1);
        ::unsetenv("PAL_DAEMON_DEBUG_ENV");
        // Each test has a runtime folder of its own, so a pipe connection kept from the test
        // before must not be reused here.
        ClearPipeConnectionPool();
        // Chosen before WriteProfile, which writes the number into the profile of qadmind.
        port_ = FreePort();
    }
    void TearDown() override {
        // A manager that was not started or has already ended is skipped. That lets a test call
        // TearDown itself between its cases although gtest calls it once more at the end.
        if (manager_.IsValid() && !manager_.TryWait()) {
            (void)manager_.Signal(SIGTERM);
            // SIGTERM gives the manager up to 10 seconds to end in order; after that it is killed,
            // and Wait then collects its exit status either way.
            PollUntil([&] { return manager_.TryWait().has_value(); }, std::chrono::seconds(10));
            if (!manager_.TryWait()) (void)manager_.Signal(SIGKILL);
            (void)manager_.Wait();
        }
        // Daemons are processes of their own and can outlive a killed manager. The runtime folder
        // limits the kill to those of this test.
        for (const std::string& program : {kAdmin, kFake}) {
            for (pid_t pid : Running(program, runtime_.Text())) ::kill(pid, SIGKILL);
        }
        ClearPipeConnectionPool();
    }

    // adminSettings is added at the end of the [qadmind] section and must consist of whole lines
    // ending in a line feed, or the [fake] heading would stick to the last one.
    void WriteProfile(const std::string& adminSettings = {}) {
        // The order of these three entries is the order in which a logged-in client is expected to
        // get the daemons.
        std::string text =
            "[daemons]\nqadmind=Quorvel Admin Server\nfake=Fake Daemon\nqschdled=Quorvel Schedule Server\n";
        text += "[qadmind]\nIdentifier=qadmind\nDisplay Name=Quorvel Admin Server\n"
                "Manufactor=Tarnwell Labs, Inc.\nPath=" +
                kAdmin + "\nVersion=1\nMode=on demand\nPort=" + std::to_string(port_) + "\n" + adminSettings;
        text += "[fake]\nIdentifier=fake\nDisplay Name=Fake Daemon\nManufactor=Tidewell\nPath=" + kFake +
                "\nVersion=1\nMode=on demand\n";
        text += "[qschdled]\nIdentifier=qschdled\nDisplay Name=Quorvel Schedule Server\n"
                "Manufactor=Kelvarn Corp.\nPath=" +
                kBin + "/qschdled\nVersion=1\nMode=on demand\n";
        home_.Write("qdaemon.ini", text);
    }
    std::string Profile() const { return ReadFile(home_.In("qdaemon.ini")); }
    // The stored "Password" of qadmind, or "".
    std::string StoredPassword() const {
        // The profile writer indents keys and ends lines with CR LF.
        for (std::string line : Lines(Profile())) {
            // A line of blanks alone makes find_first_not_of return npos, and erase then empties
            // the line.
            line.erase(0, line.find_first_not_of(" \t"));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Takes the first line that starts with the 9 characters "Password=", whatever its
            // section. That works as long as no other section of the test profile has such a key.
            if (line.rfind("Password=", 0) == 0) return line.substr(9);
        }
        return "";
    }
    // Collects standard output and standard error of the manager, which is where the tests look
    // for the messages of qadmind too.
    std::string Output() const { return work_.In("manager.out"); }

    void StartManager() {
        // O_TRUNC empties the file at each start, so a test that starts several managers in turn
        // finds only the messages of the current one.
        const int out = ::open(Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        os2::ProgramStart start{.program = kManager, .standardOutput = out, .standardError = out, .nullInput = true};
        // Reaches qdaemon_fake by inheritance through the manager, which starts it later on
        // demand.
        start.environment.push_back("TW_FAKE_DAEMON=fake normal " + work_.In("fake.log"));
        // The result is kept and the handle closed before the check, because a failed ASSERT
        // returns at once and would leave the handle open.
        const std::error_code started = os2::StartProgram(start, manager_);
        ::close(out);
        ASSERT_FALSE(started) << started.message();
        // A started process does not answer yet. Without this wait the first registry call could
        // come before the manager listens.
        ASSERT_TRUE(PollUntil([] { return DaemonClient::IsManagerRunning(); })) << ReadFile(Output());
    }
    // qadmind's state as the manager reports it; 99 when it does not answer.
    uint32_t AdminState() {
        uint32_t state = 0;
        // 99 differs from the states the tests compare with, so a poll simply goes on while the
        // manager gives no answer.
        return registry_.GetState("qadmind", state) == kResultDone ? state : 99;
    }
    void StartAdmin() {
        // Three steps: the manager accepts the start, it reports the daemon running, and the port
        // shows up as listening. After the last one a client can connect.
        ASSERT_EQ(registry_.Start("qadmind"), kResultDone) << ReadFile(Output());
        ASSERT_TRUE(PollUntil([&] { return AdminState() == kStateRunning; })) << ReadFile(Output());
        ASSERT_TRUE(PollUntil([&] { return !ListeningAddresses(port_).empty(); })) << ReadFile(Output());
    }
    void Connect(AdminClient& client) { ASSERT_TRUE(client.Connect("127.0.0.1", port_)) << ReadFile(Output()); }

    // Runs qadmind -setpassword with input on its standard input.
    int SetPassword(const std::string& input) {
        // The input goes through a file, so the program reads it to the end and then meets end of
        // file instead of waiting for a terminal.
        const std::string file = work_.Write("password.in", input);
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        os2::Process process;
        const std::error_code started =
            os2::StartProgram({.program = kAdmin, .arguments = {"-setpassword"}, .standardInput = in}, process);
        ::close(in);
        EXPECT_FALSE(started) << started.message();
        // Wait returns once the program has ended. An end by a signal, or no status at all,
        // becomes -1, which no exit code of a normal end equals.
        const std::optional<os2::ExitStatus> status = process.Wait();
        return status && status->exited ? status->code : -1;
    }

    // The folders are declared before manager_ and therefore destroyed after it.
    test_support::TempFolder runtime_{"tw-qa-run"};
    test_support::TempFolder home_{"tw-qa-home"};
    test_support::TempFolder work_{"tw-qa-work"};
    os2::Process manager_;
    // A direct way to the manager, beside the one through qadmind, so states can be checked
    // without the program under test.
    DaemonRegistry registry_;
    uint32_t port_ = 0;
};

// Without a Password line in the profile qadmind still runs and hands out its objects, but no
// check succeeds and the objects give nothing away.
TEST_F(QadmindTest, WithoutAPasswordNobodyGetsIn) {
    WriteProfile();
    StartManager();
    StartAdmin();
    EXPECT_EQ(ListeningAddresses(port_), std::vector<std::string>{"0100007F"});

    AdminClient client;
    Connect(client);
    RoxIfc passwords = client.GetPasswordManager();
    RoxIfc manager = client.GetDaemonManager();
    ASSERT_NE(passwords.object, nullptr);
    ASSERT_NE(manager.object, nullptr);
    EXPECT_FALSE(client.CheckPassword(passwords, "", ""));
    EXPECT_FALSE(client.CheckPassword(passwords, "admin", "x"));
    EXPECT_FALSE(client.Login(manager, "", ""));
    // The profile names three daemons, so an empty list here comes from the missing login. A
    // controller is withheld for the same reason.
    EXPECT_TRUE(AdminClient::GetDaemons(manager).empty());
    RoxIfc controller = AdminClient::GetDaemonController(manager, "fake");
    EXPECT_EQ(controller.object, nullptr);
    // The objects are offered under the shared domain name only.
    RoxIfc other = client.CreateObject("PasswordManager.qadmind.daemons.example.org", kXPasswordManagerKey);
    EXPECT_EQ(other.object, nullptr);
    AdminClient::Release(passwords);
    AdminClient::Release(manager);
}

TEST_F(QadmindTest, ThePasswordSetOnTheCommandLineAdministersTheDaemons) {
    WriteProfile();
    // A bare line end is refused with exit code 1, and the profile stays without a password.
    EXPECT_EQ(SetPassword("\n"), 1);
    EXPECT_EQ(StoredPassword(), "");
    // Runs before the manager is started. The line end is not part of the password, as the later
    // checks pass with "s3cret" alone.
    ASSERT_EQ(SetPassword("s3cret\n"), 0);
    const std::string hash = StoredPassword();
    // The stored text starts with the name of the hash method, which tells it from an old
    // scrambled password.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(Profile().find("s3cret"), std::string::npos);
    StartManager();
    StartAdmin();

    AdminClient client;
    Connect(client);
    RoxIfc passwords = client.GetPasswordManager();
    ASSERT_NE(passwords.object, nullptr);
    // Not checked yet: a new password is ignored.
    client.SetPassword(passwords, "n3w");
    EXPECT_EQ(StoredPassword(), hash);
    // Differs in one capital letter. After the failed check the object still may not set a
    // password, so the stored hash stays the same.
    EXPECT_FALSE(client.CheckPassword(passwords, "", "S3cret"));
    client.SetPassword(passwords, "n3w");
    EXPECT_EQ(StoredPassword(), hash);
    // The user name "anyone" exists nowhere in the profile: the password alone decides.
    EXPECT_TRUE(client.CheckPassword(passwords, "anyone", "s3cret"));

    RoxIfc manager = client.GetDaemonManager();
    ASSERT_NE(manager.object, nullptr);
    // The password object has passed its check by now, yet the manager object needs a login of its
    // own: its list is empty until Login succeeds.
    EXPECT_FALSE(client.Login(manager, "", "S3cret"));
    EXPECT_TRUE(AdminClient::GetDaemons(manager).empty());
    EXPECT_TRUE(client.Login(manager, "", "s3cret"));
    EXPECT_EQ(AdminClient::GetDaemons(manager),
              (std::vector<DaemonEntry>{{"qadmind", "Quorvel Admin Server"},
                                        {"fake", "Fake Daemon"},
                                        {"qschdled", "Quorvel Schedule Server"}}));
    // Written in capitals, the identifier of a listed daemon gives no controller.
    RoxIfc none = AdminClient::GetDaemonController(manager, "QSCHDLED");
    EXPECT_EQ(none.object, nullptr);

    RoxIfc fake = AdminClient::GetDaemonController(manager, "fake");
    ASSERT_NE(fake.object, nullptr);
    // The status is read right after each command without polling, so a command has to come back
    // with the new state already reached.
    AdminClient::Start(fake);
    EXPECT_EQ(AdminClient::GetStatus(fake), kRunning);
    AdminClient::Stop(fake);
    EXPECT_EQ(AdminClient::GetStatus(fake), kStopped);
    AdminClient::Start(fake);
    AdminClient::Pause(fake);
    EXPECT_EQ(AdminClient::GetStatus(fake), kPaused);
    AdminClient::Resume(fake);
    EXPECT_EQ(AdminClient::GetStatus(fake), kRunning);
    // Neither value is in the profile; they are what the running fake daemon itself reports.
    EXPECT_EQ(AdminClient::GetProperties(fake),
              (std::vector<PropertyEntry>{{"port", kUnsigned, "8120"}, {"configdir", kString, "/srv/fake"}}));
    // A method beyond the controller's is answered with an exception.
    (void)ROX_request(static_cast<RoxContext*>(fake.object), 15, 0, nullptr, nullptr, 0);
    // The request only records the failure; it is thrown here, when the client asks for it. The
    // status call after it shows that object and connection are still usable.
    EXPECT_THROW(ROX_handleException(1), ORoxException);
    EXPECT_EQ(AdminClient::GetStatus(fake), kRunning);

    // A second client is served while the first stays connected.
    AdminClient second;
    Connect(second);
    RoxIfc secondManager = second.GetDaemonManager();
    ASSERT_NE(secondManager.object, nullptr);
    // A login counts for the object it was made on: the first client's does not open the list for
    // the second.
    EXPECT_TRUE(AdminClient::GetDaemons(secondManager).empty());
    EXPECT_TRUE(second.Login(secondManager, "", "s3cret"));
    EXPECT_EQ(AdminClient::GetDaemons(secondManager).size(), 3u);
    EXPECT_EQ(AdminClient::GetStatus(fake), kRunning);
    AdminClient::Release(secondManager);

    RoxIfc self = AdminClient::GetDaemonController(manager, "qadmind");
    ASSERT_NE(self.object, nullptr);
    // qadmind can be administered through itself, and offers its port as its one property.
    EXPECT_EQ(AdminClient::GetProperties(self),
              (std::vector<PropertyEntry>{{"Port", kUnsigned, std::to_string(port_)}}));
    // Starts at a value neither refusal uses, so an answer that leaves the code unset would be
    // noticed.
    uint16_t code = 99;
    std::string message;
    EXPECT_FALSE(AdminClient::VerifyProperty(self, {"Port", kUnsigned, "0"}, code, message));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(message, "Port must not be 0");
    // ListenAddress is a profile setting, but not a property a client can reach: code 1 stands for
    // an unknown name, code 2 above for a value that is refused.
    EXPECT_FALSE(AdminClient::VerifyProperty(self, {"ListenAddress", kString, "0.0.0.0"}, code, message));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(message, "Unknown Property");
    EXPECT_TRUE(AdminClient::VerifyProperty(self, {"Port", kUnsigned, "9000"}, code, message));

    // A checked object sets a new password; the old one no longer opens.
    client.SetPassword(passwords, "n3w");
    EXPECT_NE(StoredPassword(), hash);
    // A new object is needed, because the first one is already logged in and would prove nothing
    // about the new password. No restart lies in between.
    RoxIfc again = client.GetDaemonManager();
    EXPECT_FALSE(client.Login(again, "", "s3cret"));
    EXPECT_TRUE(client.Login(again, "", "n3w"));
    // Goes over pointers, since a list of RoxIfc values would hand copies to Release.
    for (RoxIfc* ifc : {&passwords, &manager, &fake, &self, &again}) AdminClient::Release(*ifc);
}

// The scrambled form is upgraded by use: a wrong password leaves the line as it is, the first
// right one replaces it with a hash, and the second right check then runs against that hash.
TEST_F(QadmindTest, AnOldScrambledPasswordIsReplacedByItsHash) {
    const auto [plain, scrambled] = PlainScrambled();
    ASSERT_FALSE(scrambled.empty());
    // Written before the start, as a profile from the time of scrambled passwords would look.
    WriteProfile("Password=" + scrambled + "\n");
    StartManager();
    StartAdmin();
    AdminClient client;
    Connect(client);
    RoxIfc passwords = client.GetPasswordManager();
    ASSERT_NE(passwords.object, nullptr);
    EXPECT_FALSE(client.CheckPassword(passwords, "", plain + "x"));
    EXPECT_EQ(StoredPassword(), scrambled);
    EXPECT_TRUE(client.CheckPassword(passwords, "", plain));
    EXPECT_EQ(StoredPassword().rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(client.CheckPassword(passwords, "", plain));
    // Scrambled under another key, the same password is another text.
    AdminClient otherKey("12345678");
    ASSERT_TRUE(otherKey.Connect("127.0.0.1", port_));
    RoxIfc second = otherKey.GetPasswordManager();
    EXPECT_FALSE(otherKey.CheckPassword(second, "", plain));
    AdminClient::Release(second);
    AdminClient::Release(passwords);
}

// A qadmind that cannot listen serves nobody, so it does not count as
// running: the manager reports it stopped, the start as failed, and its
// messages say why. Started again once it can listen, it runs.
TEST_F(QadmindTest, ARemoteListenAddressNeedsClearTextAllowedAndATakenPortKeepsItStopped) {
    struct Case {
        const char* label;
        std::string settings;
        bool portTaken;
        const char* reason;  // in its messages
        const char* systemReason;  // what the system answered, in its messages too
    };
    const Case cases[] = {
        {"a remote address without clear text allowed", "ListenAddress=10.11.12.13\n", false,
         "AllowClearTextRemote=true", ""},
        {"its port taken", "", true, "cannot listen on", "Address already in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteProfile(c.settings);
        // Made in both cases to keep the closing simple, but bound only when the port is to be
        // taken.
        const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (c.portTaken) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port_));
            // Bound to the address qadmind itself uses by default, so the two collide on exactly
            // the same address and port.
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(holder, 1), 0);
        }
        StartManager();
        EXPECT_NE(registry_.Start("qadmind"), kResultDone);
        // The process is still there, as the count of 1 below shows: "stopped" is the state of the
        // service, not the end of the program.
        EXPECT_EQ(AdminState(), kStateStopped);
        EXPECT_NE(ReadFile(Output()).find(c.reason), std::string::npos) << ReadFile(Output());
        EXPECT_NE(ReadFile(Output()).find(c.systemReason), std::string::npos) << ReadFile(Output());
        EXPECT_EQ(Running(kAdmin, runtime_.Text()).size(), 1u) << "it waits to be started again";
        if (c.portTaken) {
            // A listener of qadmind would add a second entry for the same port.
            EXPECT_EQ(ListeningAddresses(port_).size(), 1u) << "only the holder listens";
            ::close(holder);
            // With the holder's socket closed the port is free, and a plain start now gets through
            // all three steps.
            StartAdmin();
        } else {
            ::close(holder);
            EXPECT_TRUE(ListeningAddresses(port_).empty());
        }
        // Ends the manager and qadmind of this case, so that the next one begins with a new
        // profile and an empty message file.
        TearDown();
    }
}

// Covers a stop through the manager, a start after it, and a shutdown of the manager itself, the
// first and the last with a client still connected.
TEST_F(QadmindTest, StoppingWithAClientConnectedIsClean) {
    WriteProfile();
    StartManager();
    StartAdmin();
    const std::vector<pid_t> admins = Running(kAdmin, runtime_.Text());
    ASSERT_EQ(admins.size(), 1u);
    AdminClient client;
    Connect(client);
    RoxIfc manager = client.GetDaemonManager();
    ASSERT_NE(manager.object, nullptr);
    EXPECT_FALSE(client.Login(manager, "", "x"));

    ASSERT_EQ(registry_.Stop("qadmind"), kResultDone);
    ASSERT_TRUE(PollUntil([&] { return AdminState() == kStateStopped; }));
    // The stop has cut the connection, so the call throws. A returned false would mean that
    // qadmind had answered and refused the password.
    EXPECT_THROW((void)client.Login(manager, "", "x"), ORoxException);
    // The object has to be released even though the other side is gone.
    AdminClient::Release(manager);
    EXPECT_TRUE(ListeningAddresses(port_).empty());

    // Started again, it listens and serves again.
    StartAdmin();
    // The first client's connection ended with the stop, so a new client is used.
    AdminClient second;
    Connect(second);
    RoxIfc again = second.GetDaemonManager();
    ASSERT_NE(again.object, nullptr);
    EXPECT_FALSE(second.Login(again, "", "x"));

    os2::Process shutdown;
    // A second run of the manager program asks the running one to shut down. Its own end does not
    // mean that the daemons have ended, hence the poll for qadmind.
    ASSERT_FALSE(os2::StartProgram({.program = kManager, .arguments = {"-shutdown"}, .nullInput = true}, shutdown));
    (void)shutdown.Wait();
    ASSERT_TRUE(PollUntil([&] { return Running(kAdmin, runtime_.Text()).empty(); })) << ReadFile(Output());
    AdminClient::Release(again);
    // Read after qadmind has ended, because a sanitizer build writes reports such as leaks at
    // exit; they would land in this file through standard error.
    EXPECT_EQ(ReadFile(Output()).find("Sanitizer"), std::string::npos) << ReadFile(Output());
}

}  // namespace
