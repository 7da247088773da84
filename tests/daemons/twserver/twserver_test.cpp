// The twserver program as a process: it starts on a data folder and says
// when it is ready, refuses a second start on the same folder and a storage
// it cannot use (leaving it untouched), stops cleanly on SIGTERM leaving its
// storage complete, refuses bad arguments and settings with a usage text,
// keeps what it creates to its owner, names at start-up what it could not
// read and an interoperability account without a password, and refuses
// stored class definitions it cannot read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/dataview/TwServerOptions.h"
#include "core/dataview/TwStorageStream.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwStoredClassExtendedInfo.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueList.h"
#include "platform/tools/storage.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"


namespace {

namespace fs = std::filesystem;

using test_support::FreePort;
using test_support::ServerProcess;
using test_support::ServerProgram;

// Gives each test a scratch folder of its own, with a config folder in it and the path of a data
// folder. A test that needs data before the start makes it itself; otherwise the server does.
class TwServerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        // Only config is made here. The data folder stays absent on purpose: the tests for bad
        // arguments and for a busy port take its absence afterwards as proof that a refused start
        // wrote nothing.
        fs::create_directories(config());
        // A failed assertion in SetUp keeps the test body from running, so a program that was not
        // built shows up here as its path and not as a row of failed starts.
        ASSERT_TRUE(fs::exists(ServerProgram())) << ServerProgram();
    }

    fs::path config() const { return folder_ / "config"; }
    fs::path data() const { return folder_ / "data"; }
    std::vector<std::string> Args(const std::string& port) const {
        return {"-p", port, "-c", config().string(), "-d", data().string()};
    }

    // Starts the server, waits until it is ready, stops it; what it said.
    std::string RunOnce() {
        // Each run takes a fresh port, while config and data stay the same between calls. Tests
        // that call this twice therefore see the second start on what the first one left behind.
        ServerProcess server(Args(FreePort()));
        EXPECT_TRUE(server.Started());
        // ADD_FAILURE is used because an ASSERT macro cannot return from a function that gives
        // back a string. The failure is recorded and the caller goes on with whatever output there
        // was. The operands of << run from left to right, so the output is read before the exit
        // code is waited for.
        if (!server.ReadUntil("twserver: ready on port ")) {
            ADD_FAILURE() << server.ReadAll() << "exit " << server.Wait();
            return server.Output();
        }
        EXPECT_TRUE(server.Signal(SIGTERM));
        const std::string said = server.ReadAll();
        // Exit code 0 is part of what this helper checks, so a caller that only looks for a
        // warning also proves that the server started, became ready and stopped cleanly despite
        // it.
        EXPECT_EQ(server.Wait(), 0) << said;
        return said;
    }

    // The whole file as a string. A file that is missing or cannot be opened gives an empty
    // string, the same as an empty file, so a caller that cares about the difference has to check
    // for it separately.
    static std::string Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Has to stay declared before folder_: members are initialised in the order of their
    // declaration, and folder_ takes its path from this one.
    test_support::TempFolder scratch_{"tw_twserver"};
    const fs::path folder_ = scratch_.Path();
};

TEST_F(TwServerProcessTest, ServesItsFolderAloneAndStopsCleanlyOnSigterm) {
    const std::string port = FreePort();
    ServerProcess first(Args(port));
    ASSERT_TRUE(first.Started());
    // The newline belongs to the match: without it, port 4711 would also be found in a line that
    // names port 47110.
    ASSERT_TRUE(first.ReadUntil("ready on port " + port + "\n")) << first.ReadAll() << "exit " << first.Wait();
    const std::string storage = (fs::absolute(data()) / "schedule.cal").lexically_normal().string();
    EXPECT_NE(first.Output().find("twserver: storage " + storage + "\n"), std::string::npos) << first.Output();

    {
        // A free port of its own, so that the refusal comes from the shared data folder and not
        // from a port already taken. The first server is still running throughout this block.
        ServerProcess second(Args(FreePort()));
        ASSERT_TRUE(second.Started());
        const std::string said = second.ReadAll();
        EXPECT_NE(second.Wait(), 0) << said;
        EXPECT_NE(said.find("in use"), std::string::npos) << said;
        EXPECT_EQ(said.find("ready"), std::string::npos) << said;
    }

    ASSERT_TRUE(first.Signal(SIGTERM));
    const std::string said = first.ReadAll();
    EXPECT_EQ(first.Wait(), 0) << said;
    EXPECT_NE(said.find("twserver: stopped"), std::string::npos) << said;

    // The storage is free again and holds what the server made.
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    // Opening for writing shows that the stopped server let go of the file. It does not show that
    // the server made it, since opening this way also creates a missing file, which the void list
    // test below relies on. The sub-storage and its contents, checked next, show that.
    ASSERT_EQ(root->Open(storage, tools::kStorageReadWrite), tools::kStorageOk) << root->GetErrorText();
    tools::Ref<tools::Storage> part = root->OpenSubStorage("data", {}, tools::kStorageRead);
    ASSERT_TRUE(part);
    TwStoredContainer users(binding::UString(u"Resources"), part->OpenSubStorage("Resources", {}, tools::kStorageRead),
                            GetTwResourceClass());
    // The test wrote no resource itself, so a container that loads without error and a record
    // found in it are the server's own work, complete on disk after the stop.
    EXPECT_EQ(users.GetLoadError(), 0u) << users.GetLoadErrorText();
    EXPECT_NE(users.FindByUid(binding::UString()), nullptr);

    tools::Ref<tools::StorageStream> stream;
    ASSERT_EQ(part->OpenStream("Options", tools::kStorageRead, stream), tools::kStorageOk);
    TwStorageStream in(stream, tools::kStorageRead);
    TwServerOptions options;
    // Reading the stream back as a whole options object is a stronger check than its presence: a
    // stream cut short by the stop would exist too.
    EXPECT_TRUE(TwObjectStream::Read(options, in));
    EXPECT_TRUE(fs::exists(data() / "format.cal"));
}

TEST_F(TwServerProcessTest, StorageThatIsNotUsableIsLeftUntouched) {
    fs::create_directories(data());
    const fs::path file = data() / "schedule.cal";
    const std::string junk(8192, 'x');
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its mode and its inode are recorded.
    std::ofstream(file, std::ios::binary) << junk;
    // Differs from the 0600 the server gives to files it creates, so a file that was written anew
    // in place of this one would show by its mode.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Only root may give a file to another user, so the foreign owner and group are set up only
    // then. For other users the later comparison of owner and group still runs, against the test's
    // own ids.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 4242, 4343), 0);
    }
    // The word struct is needed, since the function stat hides the type of the same name.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ServerProcess server(Args(FreePort()));
    ASSERT_TRUE(server.Started());
    const std::string said = server.ReadAll();
    EXPECT_NE(server.Wait(), 0) << said;
    EXPECT_NE(said.find("is not a usable schedule storage (not a storage file: " + file.string() +
                        "); it was left untouched: a copy of its bytes was not a usable storage either and was removed"),
              std::string::npos)
        << said;
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The inode tells an untouched file from one that was copied and renamed back: such a copy
    // could have the same name, bytes and mode, but not the same inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(Bytes(file), junk);
    std::vector<std::string> names;
    // The message speaks of a copy that was tried and removed. The folder must hold the one file
    // again, with neither that copy nor any other file of a started server beside it.
    for (const auto& entry : fs::directory_iterator(data())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"schedule.cal"});
}

// A link to a missing file is not followed to create a storage elsewhere.
TEST_F(TwServerProcessTest, DanglingStorageLinkIsRefused) {
    fs::create_directories(data());
    // The folder the link points into exists, so creating the file through the link would succeed.
    // Were it missing, the creation would fail by itself and the test would prove nothing.
    fs::create_directories(folder_ / "elsewhere");
    const fs::path target = folder_ / "elsewhere" / "schedule.cal";
    fs::create_symlink(target, data() / "schedule.cal");

    ServerProcess server(Args(FreePort()));
    ASSERT_TRUE(server.Started());
    const std::string said = server.ReadAll();
    EXPECT_EQ(server.Wait(), 1) << said;
    EXPECT_NE(said.find("schedule.cal is a link to " + target.string() + ", which does not exist"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(target));
    // Looks at the folder as well as the target, so that a side file or temporary file made next
    // to the target would be noticed too.
    EXPECT_TRUE(fs::is_empty(folder_ / "elsewhere"));
}

// Replaces every occurrence of from (same length as to) in the streams of
// storage and its sub-storages; the count replaced.
int PatchStreams(tools::Storage& storage, const std::string& from, const std::string& to) {
    int patched = 0;
    std::vector<tools::StorageElement> elements;
    // A result of 0 can mean no match, a storage that could not be listed, or a failed commit
    // below. The caller therefore compares with the exact count it expects.
    if (storage.GetElements(elements) != tools::kStorageOk) return 0;
    for (const tools::StorageElement& e : elements) {
        if (e.is_storage) {
            // Recurses with write access, because the streams changed further down are reached
            // through this sub-storage. One that cannot be opened is passed over and adds nothing
            // to the count.
            tools::Ref<tools::Storage> sub = storage.OpenSubStorage(e.name, {}, tools::kStorageReadWrite);
            if (sub) patched += PatchStreams(*sub, from, to);
            continue;
        }
        tools::Ref<tools::StorageStream> stream;
        if (storage.OpenStream(e.name, tools::kStorageReadWrite, stream) != tools::kStorageOk) continue;
        std::string bytes(stream->GetSize(), '\0');
        stream->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        bool changed = false;
        // The search goes on behind the replaced text, so a replacement that contains the searched
        // bytes is not matched again. Equal lengths keep the size of the stream and the place of
        // all that follows.
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
            bytes.replace(at, to.size(), to);
            changed = true;
            ++patched;
        }
        if (!changed) continue;
        // Reading moved the position to the end; without going back, the patched bytes would be
        // appended after the old ones.
        stream->Seek(0);
        stream->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Drops what was counted so far in this storage and its sub-storages, so that a change
        // which did not reach the disk is not reported as done.
        if (!stream->Commit()) return 0;
    }
    return patched;
}

// A stored class whose default value is a list of 2,000 void lists: written
// with one void each, then every inner count patched to 65,535 (the same
// length on disk). Read without bounds that is a gigabyte of void elements.
TEST_F(TwServerProcessTest, DefaultsOfVoidListsPastTheCapStopTheStart) {
    constexpr uint16_t kLists = 2000;
    fs::create_directories(data());
    const std::string formatFile = (fs::absolute(data()) / "format.cal").lexically_normal().string();
    // A list of lists of void. The same type object serves for the property and for the value put
    // into its default below.
    TwNamedObject* nested = GetSequenceType(GetSequenceType(GetVoidType()));
    {
        const binding::UString path = binding::UString::FromBytes(formatFile, binding::UString::kCharsetUtf8);
        TwFormatManager* manager = CreateFormatManager(path);
        ASSERT_TRUE(manager->IsUsable()) << manager->GetErrorText();
        // "[][]void" is found by name only once "[]void" exists, which the
        // first default's read makes.
        TwGenericObjectClass cls(binding::UString(u"TwVoidListsTest"), 1);
        ASSERT_NE(cls.AddProperty(binding::UString(u"Voids"), GetSequenceType(GetVoidType())),
                  TwGenericObjectClass::kRefused);
        ASSERT_NE(cls.AddProperty(binding::UString(u"Holes"), nested), TwGenericObjectClass::kRefused);
        ASSERT_TRUE(manager->RegisterClass(&cls)) << manager->GetLastRegisterError();
        TwStoredClassExtendedInfo* ext = manager->FindExtendedInfo(binding::UString(u"TwVoidListsTest"), 1);
        ASSERT_NE(ext, nullptr);
        // One default for each property, in the order they were added: index 0 is Voids, index 1
        // is Holes. The cast and the assignment below depend on that order.
        ASSERT_EQ(ext->Defaults.Count(), 2);

        TwValueList inner(GetVoidType());
        inner.InsertDefault(0);
        TwValueList outer(GetSequenceType(GetVoidType()));
        // The same list of one void goes in at every index, so all 2,000 inner counts are written
        // as 1 and the stored bytes can be predicted.
        for (uint16_t i = 0; i < kLists; ++i) outer.Insert(i, &inner);
        TwValueHolder holes;
        holes.SetValue(&outer, nested);
        static_cast<TwValueHolder*>(ext->Defaults.GetObject(1))->Assign(holes);
        // Registering the class stored its first defaults; the record has to be written again to
        // hold the changed one.
        ASSERT_TRUE(manager->GetExtendedContainer()->WriteObject(*ext));
        // The manager works on format.cal, so it is deleted before the patching below opens the
        // same file for writing.
        DeleteFormatManager();
    }
    // Both patterns start with the outer count, low byte first: 2,000 is 0x07D0, written as D0 07.
    // The inner counts follow one another directly, as a void element takes no bytes. Each pattern
    // is 2 + 2,000 * 2 = 4,002 bytes long, and the patched one announces 2,000 * 65,535 =
    // 131,070,000 elements.
    std::string written{char(kLists & 0xFF), char(kLists >> 8)}, bomb = written;
    for (uint16_t i = 0; i < kLists; ++i) {
        // The length is given because the second byte is zero: as a plain C string the literal
        // would end after its first byte. The FF FF below has no zero byte and needs no length.
        written += std::string("\x01\x00", 2);
        bomb += "\xFF\xFF";
    }
    {
        tools::Ref<tools::Storage> root(new tools::Storage());
        ASSERT_EQ(root->Open(formatFile, tools::kStorageReadWrite), tools::kStorageOk) << root->GetErrorText();
        // Exactly one match shows that the predicted bytes are the stored ones. With 0 the server
        // would start on a valid file, and the test would not reach the limit it is about.
        ASSERT_EQ(PatchStreams(*root, written, bomb), 1);
    }
    {
        // The storage beside it, as a server leaves it: a format.cal alone
        // is a folder that lost its storage, refused before it is read.
        tools::Ref<tools::Storage> root(new tools::Storage());
        ASSERT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk)
            << root->GetErrorText();
    }

    ServerProcess server(Args(FreePort()));
    ASSERT_TRUE(server.Started());
    const std::string said = server.ReadAll();
    EXPECT_NE(server.Wait(), 0) << said;
    EXPECT_NE(said.find("twserver: error: the class definitions " + formatFile + " are not usable: 1 default value records "
                        "could not be read"),
              std::string::npos)
        << said;
    // The reason is checked as well as the refusal, so that a start stopped by something else
    // about the prepared folder does not pass.
    EXPECT_NE(said.find("truncated or malformed"), std::string::npos) << said;
    EXPECT_EQ(said.find("ready"), std::string::npos) << said;
}

TEST_F(TwServerProcessTest, BadArgumentsGiveOneLineAndExitCodeTwo) {
    const std::string c = config().string();
    const std::string d = data().string();
    // In order: no arguments, no port, an option without its value, a port that is no number,
    // ports just outside 1 to 65535 and a negative one, a repeated option, an empty folder name, a
    // last option without its value, a stray word, an unknown option, a configuration folder that
    // does not exist, and one that is a file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-c", c, "-d", d},
        {"-p"},
        {"-p", "abc", "-c", c, "-d", d},
        {"-p", "0", "-c", c, "-d", d},
        {"-p", "65536", "-c", c, "-d", d},
        {"-p", "-1", "-c", c, "-d", d},
        {"-p", "4711", "-p", "4712", "-c", c, "-d", d},
        {"-p", "4711", "-c", "", "-d", d},
        {"-p", "4711", "-c", c, "-d"},
        {"-p", "4711", "-c", c, "-d", d, "extra"},
        {"-x", "-p", "4711"},
        {"-p", "4711", "-c", c + "/absent", "-d", d},
        {"-p", "4711", "-c", c + "/twserver.conf", "-d", d},
    };
    // Makes the last case name an existing regular file; without it that case would only repeat
    // the one with the absent folder.
    std::ofstream(config() / "twserver.conf") << "# nothing set\n";
    for (const auto& args : cases) {
        std::string shown;
        // The brackets make an empty argument visible in a failure message, as in [-c][].
        for (const auto& a : args) shown += "[" + a + "]";
        ServerProcess server(args);
        ASSERT_TRUE(server.Started());
        const std::string said = server.ReadAll();
        EXPECT_EQ(server.Wait(), 2) << shown << "\n" << said;
        EXPECT_TRUE(said.starts_with("twserver: error: ")) << shown << "\n" << said;
        EXPECT_TRUE(said.ends_with("; try twserver --help\n")) << shown << "\n" << said;
        // Together with the two checks above, one newline means the whole output is a single line:
        // the error, its cause and the hint.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << shown << "\n" << said;
    }
    {
        ServerProcess server({"-p", "4711", "-c", c + "/absent", "-d", d});
        ASSERT_TRUE(server.Started());
        const std::string said = server.ReadAll();
        EXPECT_NE(said.find("twserver: error: the configuration folder " + c + "/absent does not exist;"),
                  std::string::npos)
            << said;
        // The exit code is not looked at here, since the loop above has already checked it for the
        // same arguments.
        server.Wait();
    }
    // Holds for all the runs above together: even those whose data folder argument was valid must
    // not have created it.
    EXPECT_FALSE(fs::exists(data()));
}

// The port is tried first: a busy one is named with the system's reason,
// and nothing is written.
TEST_F(TwServerProcessTest, ABusyPortIsRefusedBeforeAnyFileIsWritten) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, which lets the system choose a free one; getsockname
    // below then tells which. The socket also listens, so the port counts as in use even for a
    // server that sets SO_REUSEADDR.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    ServerProcess server(Args(port));
    ASSERT_TRUE(server.Started());
    // The holding socket stays open until the server has said all it has to say. Closed earlier,
    // it could free the port before the server tried it.
    const std::string said = server.ReadAll();
    ::close(holder);
    EXPECT_EQ(server.Wait(), 1) << said;
    // The whole output is compared, not searched, so any further line, such as one about a storage
    // already opened, would fail the test.
    EXPECT_EQ(said, "twserver: error: cannot listen on 127.0.0.1 port " + port + ": " + std::strerror(EADDRINUSE) + "\n");
    EXPECT_FALSE(fs::exists(data()));
    // Only the settings the test wrote (test servers hash cheaply).
    for (const fs::directory_entry& entry : fs::directory_iterator(config())) {
        EXPECT_EQ(entry.path().filename(), "twserver.conf") << "no default data was copied";
    }
}

TEST_F(TwServerProcessTest, BadSettingsStopTheStartWithoutShowingTheSecret) {
    std::ofstream(config() / "twserver.conf") << "InteroperabilityPassword = OpenSesame\nListenAddress = nowhere\n";
    ServerProcess server(Args(FreePort()));
    ASSERT_TRUE(server.Started());
    const std::string said = server.ReadAll();
    EXPECT_NE(server.Wait(), 0) << said;
    EXPECT_NE(said.find("line 2: ListenAddress"), std::string::npos) << said;
    EXPECT_EQ(said.find("OpenSesame"), std::string::npos) << said;
    EXPECT_EQ(said.find("ready"), std::string::npos) << said;
}

// The test process keeps the default umask; the server does not use it.
TEST_F(TwServerProcessTest, WhatItCreatesIsForItsOwnerOnly) {
    const std::string port = FreePort();
    ServerProcess server(Args(port));
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.ReadUntil("ready on port " + port + "\n")) << server.ReadAll() << "exit " << server.Wait();
    // Looked at while it runs, so that the side files of the storages count.
    std::vector<std::string> seen;
    const auto check = [&](const fs::path& path) {
        // lstat looks at an entry itself, so a symbolic link would be judged by its own mode and
        // not by that of its target.
        struct stat info {};
        // Inside the lambda a failed assertion leaves only the lambda; the test is marked as
        // failed, but the remaining entries are still checked.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        // The mask 07777 takes in the set-user, set-group and sticky bits too, so the mode must be
        // exactly 0700 or 0600 with nothing added.
        EXPECT_EQ(info.st_mode & 07777, S_ISDIR(info.st_mode) ? 0700u : 0600u) << path;
        seen.push_back(fs::relative(path, folder_).string());
    };
    // The recursive iterator gives only what lies inside the folder, so the folder itself is
    // checked separately.
    check(data());
    for (const auto& entry : fs::recursive_directory_iterator(data())) check(entry.path());
    // The mail spool is made at start, for the owner only, with its failed/.
    for (const char* file : {"data/schedule.cal", "data/format.cal", "data/mail-spool", "data/mail-spool/failed"}) {
        // The loop above accepts whatever it finds, even an empty folder. These names make sure
        // that the files that matter were among those checked.
        EXPECT_NE(std::find(seen.begin(), seen.end(), file), seen.end()) << file;
    }
    ASSERT_TRUE(server.Signal(SIGTERM));
    const std::string said = server.ReadAll();
    EXPECT_EQ(server.Wait(), 0) << said;
    // A folder the server made itself must not set off the warnings about open modes that the next
    // test provokes.
    EXPECT_EQ(said.find("warning"), std::string::npos) << said;
}

TEST_F(TwServerProcessTest, DataOpenToOthersIsWarnedOf) {
    // Lets the server create its files with their proper modes first, which are then loosened for
    // the second run.
    RunOnce();
    ASSERT_EQ(::chmod(data().c_str(), 0750), 0);
    ASSERT_EQ(::chmod((data() / "schedule.cal").c_str(), 0644), 0);
    // RunOnce also requires the ready line and exit code 0, so open modes lead to a warning for
    // each path and do not stop the start.
    const std::string said = RunOnce();
    const std::string folder = fs::absolute(data()).lexically_normal().string();
    EXPECT_NE(said.find("twserver: warning: the data folder " + folder +
                        " is open to other users (mode 0750); make it 0700\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("twserver: warning: the storage file " + folder +
                        "/schedule.cal is open to other users (mode 0644); make it 0600\n"),
              std::string::npos)
        << said;
}

// A user record written under one ProtectionKey, the server started under
// another: it still starts, and names the users container and the count.
TEST_F(TwServerProcessTest, UserRecordsItCannotReadAreNamedAtStart) {
    const auto settings = [&](const char* key) {
        std::ofstream(config() / "twserver.conf", std::ios::trunc) << "ProtectionKey = " << key << "\n";
        // The stream above is closed by the end of its statement, so the mode is set on the
        // finished file. It holds a key, hence access for the owner only.
        ASSERT_EQ(::chmod((config() / "twserver.conf").c_str(), 0600), 0);
    };
    settings("first-key");
    RunOnce();
    {
        // The key is static state of TwObjectStream, shared by the whole test process. The
        // destructor puts it back even when an assertion leaves the block early. As the first
        // object declared it is destroyed last, after the container and the storage that work
        // under the changed key.
        struct KeyRestorer {
            std::string saved = TwObjectStream::GetProtectionKey();
            ~KeyRestorer() { TwObjectStream::SetProtectionKey(saved); }
        } restore;
        // The same key as the first run of the server, so that its records load here without error
        // and the new one is written as that server would have written it.
        ASSERT_TRUE(TwObjectStream::SetProtectionKey("first-key"));
        tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
        ASSERT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
        TwStoredContainer users(binding::UString(u"Resources"),
                                root->OpenSubStorage("data")->OpenSubStorage("Resources"), GetTwResourceClass());
        ASSERT_EQ(users.GetLoadError(), 0u) << users.GetLoadErrorText();
        TwPropertyValueList values;
        for (const auto& [name, text] : {std::pair{u"Uid", u"u1"}, std::pair{u"Password", u"a stored hash"}}) {
            TwValueHolder value;
            const binding::UString t(text);
            value.SetValue(&t, GetUStringType());
            AppendPropertyValue(values, binding::UString(name), value);
        }
        // The values were appended by property name only; their handles are resolved before the
        // container makes an object of them.
        users.ResolveValueHandles(values);
        // The storage and the container are released at the end of this block, before the next
        // server opens the same file.
        ASSERT_NE(users.InsertObject(values), nullptr);
    }
    settings("second-key");
    const std::string said = RunOnce();
    // The count is 1, for the record added above: the resource the server itself made at its first
    // start is not counted as unreadable.
    EXPECT_NE(said.find("twserver: error: 1 user record in \"Resources\" could not be read and is kept untouched"),
              std::string::npos)
        << said;
}

// A new storage holds the interoperability account, here with the empty
// password: the server's own invitations need none, but the peers it lists
// could not log in, which it says at every start.
TEST_F(TwServerProcessTest, InteroperabilityAccountWithoutPasswordIsWarnedOfWhilePeersAreListed) {
    // The first run makes the storage and its account with no peers listed, and must keep quiet
    // about it. The second run uses the same storage, so the peer setting alone brings out the
    // warning.
    EXPECT_EQ(RunOnce().find("interoperability"), std::string::npos);
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"PeerServers", "127.0.0.1:7118"}}));
    const std::string said = RunOnce();
    EXPECT_NE(said.find("twserver: warning: the interoperability account has an empty password"), std::string::npos)
        << said;
}

}  // namespace

namespace {

TEST_F(TwServerProcessTest, ConfigurationFolderGetsTheDefaultZonesOnce) {
    const fs::path copied = config() / "defcal.txt";
    const std::string said = RunOnce();
    ASSERT_TRUE(fs::exists(copied)) << said;
    // Goes two levels up from the program and into res: a program at /srv/tw/bin/twserver would
    // have its file at /srv/tw/res/defcal.txt.
    const fs::path installed = fs::path(ServerProgram()).parent_path().parent_path() / "res" / "defcal.txt";
    EXPECT_EQ(Bytes(copied), Bytes(installed));
    // Two missing or empty files would compare as equal above; finding a known zone rules that
    // out.
    EXPECT_NE(Bytes(copied).find("Uid:UTC\n"), std::string::npos);
    EXPECT_EQ(fs::status(copied).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_NE(said.find("default time zones copied"), std::string::npos) << said;

    // The operator's own file stays.
    std::ofstream(copied, std::ios::binary | std::ios::trunc) << "Begin:TimeZones\nUid:OWN\nEnd:TimeZones\n";
    const std::string again = RunOnce();
    EXPECT_EQ(Bytes(copied), "Begin:TimeZones\nUid:OWN\nEnd:TimeZones\n");
    EXPECT_EQ(again.find("default time zones copied"), std::string::npos) << again;
}

}  // namespace
