// Structured storage: layout and walks, refusal of files that are not
// storages, exclusive use across processes, sharing within one, and stream
// writes that survive a killed writer whole.
#include "platform/tools/storage.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tools/commit_scope.h"
#include "platform/tools/storage_file.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace tools {
namespace {

namespace fs = std::filesystem;

// ---- helpers ----

std::optional<std::string> ReadText(Storage& s, std::string_view name) {
    Ref<StorageStream> st;
    if (s.OpenStream(name, kStorageRead, st) != kStorageOk) return std::nullopt;
    std::string text(st->GetSize(), '\0');
    if (!text.empty() && st->ReadBytes(text.data(), static_cast<uint32_t>(text.size())) != text.size())
        return std::nullopt;
    return text;
}

bool WriteText(Storage& s, std::string_view name, const std::string& text) {
    Ref<StorageStream> st;
    if (s.OpenStream(name, kStorageWrite, st) != kStorageOk) return false;
    st->SetSize(0);
    st->WriteBytes(text.data(), static_cast<uint32_t>(text.size()));
    return st->Close();
}

Ref<Storage> OpenRoot(const fs::path& path, uint32_t mode = kStorageReadWrite) {
    Ref<Storage> s = tools::Make<Storage>();
    s->Open(path.string(), mode, 1024);
    return s;
}

std::vector<std::pair<std::string, bool>> Elements(const Storage& s) {
    std::vector<StorageElement> elements;
    EXPECT_EQ(s.GetElements(elements), kStorageOk);
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : elements) out.emplace_back(e.name, e.is_storage);
    return out;
}

std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

bool HasCompanionFiles(const fs::path& p) {
    for (const char* suffix : kCompanions) {
        if (fs::exists(p.string() + suffix)) return true;
    }
    return false;
}

// The file and whatever SQLite could have put beside it.
std::map<std::string, std::optional<std::string>> Snapshot(const fs::path& p) {
    std::map<std::string, std::optional<std::string>> out;
    out[""] = FileBytes(p);
    for (const char* suffix : kCompanions) {
        const fs::path c = p.string() + suffix;
        out[suffix] = fs::exists(c) ? std::optional(FileBytes(c)) : std::nullopt;
    }
    return out;
}

void RunSql(const fs::path& p, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Recognisable contents: the version and name lead, the length and every
// byte follow from them, so a torn or mixed write cannot pass for a version.
std::string Versioned(const std::string& name, uint32_t v) {
    std::string s = "v=" + std::to_string(v) + ";n=" + name + ";";
    const size_t len = 50 + (size_t{v} * 7919u) % 20000u;
    for (size_t i = 0; i < len; ++i) s.push_back(static_cast<char>((v * 131u + i * 7u) & 0xFF));
    return s;
}

std::optional<uint32_t> VersionOf(const std::string& s) {
    if (s.rfind("v=", 0) != 0) return std::nullopt;
    const size_t end = s.find(';');
    if (end == std::string::npos || end == 2 || end > 12) return std::nullopt;
    const uint32_t v = static_cast<uint32_t>(std::stoul(s.substr(2, end - 2)));
    return v;
}

struct Target {
    bool in_sub;
    const char* name;
};
constexpr Target kTargets[] = {{false, "5"}, {false, "6"}, {false, "7"}, {true, "5"}};
constexpr char kSubName[] = "ExtendedFormatInfo";

// ---- child processes: this program re-run with TW_STORAGE_CHILD set ----

constexpr int kChildNotifyFd = 200;
constexpr int kExitInUse = 10;

int ProbeChild(const char* path) {
    Ref<Storage> s = tools::Make<Storage>();
    const uint32_t code = s->Open(path);
    if (code == kErrorInUse) return s->GetErrorText().empty() ? 11 : kExitInUse;
    if (code != kStorageOk) return 20;
    return WriteText(*s, "child", "hello from child") ? 0 : 21;
}

int WriterChild(const char* path, int notify_fd) {
    Ref<Storage> root = tools::Make<Storage>();
    if (root->Open(path) != kStorageOk) return 30;
    Ref<Storage> sub = root->OpenSubStorage(kSubName, "", kStorageReadWrite);
    if (!sub) return 31;
    uint32_t v = 0;
    for (const Target& t : kTargets) {
        if (auto text = ReadText(t.in_sub ? *sub : *root, t.name)) v = std::max(v, VersionOf(*text).value_or(0));
    }
    for (bool first = true;; first = false) {
        ++v;
        for (const Target& t : kTargets) {
            if (!WriteText(t.in_sub ? *sub : *root, t.name, Versioned(t.name, v))) return 32;
        }
        if (first) {
            const char ready = 'r';
            if (write(notify_fd, &ready, 1) != 1) return 33;
            close(notify_fd);
        }
    }
}

constexpr int kGroupWriters = 4;
constexpr size_t kGroupBytes = 200000;

std::string GroupName(int writer) { return "big" + std::to_string(writer); }

// Writes that cannot reach the disk (the file size limit stops the log from
// growing) in one commit group: every writer hears its write refused at
// once or its group lost, and each loss handler of a writer whose write
// joined the group runs. 0 when so.
int FullChild(const char* path) {
    Ref<Storage> root = tools::Make<Storage>();
    if (root->Open(path) != kStorageOk || !WriteText(*root, "base", "kept")) return 50;
    uint32_t code = kStorageOk;
    std::string text;
    const auto file = StorageFile::Open(path, true, code, text);
    if (!file) return 51;
    file->SetCommitLimits(64, std::chrono::seconds(10));
    signal(SIGXFSZ, SIG_IGN);
    struct stat db {}, log {};
    if (stat(path, &db) != 0 || stat((std::string(path) + "-wal").c_str(), &log) != 0) return 52;
    const rlim_t largest = static_cast<rlim_t>(std::max(db.st_size, log.st_size));
    const rlimit limit{largest, largest};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 53;
    std::latch written(kGroupWriters);
    std::atomic<int> joined{0}, told{0}, lost{0}, heldLost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kGroupWriters; ++t) {
        threads.emplace_back([&, t] {
            CommitScope scope;
            scope.OnLoss([&](uint32_t, const std::string&) { ++lost; });
            // Held until every writer is in: one group, whose loss the
            // holders hear as well.
            scope.Hold();
            std::string why;
            const std::vector<uint8_t> bytes(kGroupBytes, static_cast<uint8_t>('a' + t));
            const bool in = file->WriteStream(0, GroupName(t), bytes, false, why) == kStorageOk;
            if (in) ++joined;
            written.arrive_and_wait();
            scope.Release([&, in](uint32_t code, const std::string&) {
                if (in && code != kStorageOk) ++heldLost;
            });
            if (scope.Wait(&why) != kStorageOk && !why.empty()) ++told;
            if (!in) ++told;
        });
    }
    for (std::thread& t : threads) t.join();
    if (told != kGroupWriters) return 54;
    if (lost != joined) return 55;
    if (heldLost != joined) return 56;
    return 0;
}

[[maybe_unused]] const bool kIsChild = [] {
    const char* mode = std::getenv("TW_STORAGE_CHILD");
    if (!mode) return false;
    const char* path = std::getenv("TW_STORAGE_PATH");
    int code = 40;
    if (path && std::string(mode) == "probe") code = ProbeChild(path);
    if (path && std::string(mode) == "writer") code = WriterChild(path, kChildNotifyFd);
    if (path && std::string(mode) == "full") code = FullChild(path);
    _exit(code);
}();

// A child of this program; killed and reaped when the test leaves early.
class Child {
public:
    Child(const std::string& mode, const fs::path& path, int notify_fd = -1) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).rfind("TW_STORAGE_", 0) != 0) env.emplace_back(*e);
        }
        env.push_back("TW_STORAGE_CHILD=" + mode);
        env.push_back("TW_STORAGE_PATH=" + path.string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = fs::read_symlink("/proc/self/exe").string();
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (notify_fd >= 0) posix_spawn_file_actions_adddup2(&actions, notify_fd, kChildNotifyFd);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    bool Started() const { return pid_ > 0; }
    void Kill() { kill(pid_, SIGKILL); }
    // The wait status.
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

int ExitCodeOf(const std::string& mode, const fs::path& path) {
    Child child(mode, path);
    if (!child.Started()) return -1;
    const int status = child.Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.IsValid()); }
    test_support::TempFolder folder_{"tw-storage"};
    const fs::path dir_ = folder_.Path();
};

// ---- tests ----

TEST_F(StorageTest, LayoutSurvivesRemoveAndReopen) {
    const fs::path file = dir_ / "format.cal";
    {
        Ref<Storage> root = OpenRoot(file);
        ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        Ref<Storage> ext = root->OpenSubStorage(kSubName, "", kStorageReadWrite);
        ASSERT_TRUE(ext);
        ASSERT_TRUE(WriteText(*root, "5", "five"));
        ASSERT_TRUE(WriteText(*root, "9", "nine"));
        ASSERT_TRUE(WriteText(*ext, "5", "extended five"));
        EXPECT_EQ(root->Remove("9"), kStorageOk);
        EXPECT_EQ(root->Remove("9"), kErrorNotFound);
    }
    Ref<Storage> root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    // The walk goes in creation order and ends with 0.
    StorageWalk walk = root->Walk();
    std::string name;
    EXPECT_EQ(walk.Next(name), kElementStorage);
    EXPECT_EQ(name, kSubName);
    EXPECT_EQ(walk.Next(name), kElementStream);
    EXPECT_EQ(name, "5");
    EXPECT_EQ(walk.Next(name), kElementEnd);
    EXPECT_EQ(walk.Next(name), kElementEnd);
    EXPECT_EQ(walk.GetError(), kStorageOk);

    EXPECT_EQ(ReadText(*root, "5"), "five");
    EXPECT_EQ(ReadText(*root, "9"), std::nullopt);
    Ref<Storage> ext = root->OpenSubStorage(kSubName, "", kStorageRead);
    ASSERT_TRUE(ext);
    EXPECT_EQ(Elements(*ext), (std::vector<std::pair<std::string, bool>>{{"5", false}}));
    EXPECT_EQ(ReadText(*ext, "5"), "extended five");
}

TEST_F(StorageTest, FilesThatAreNotStoragesAreRefusedUntouched) {
    std::mt19937 rng(7);
    std::string garbage(8192, '\0');
    for (char& c : garbage) c = static_cast<char>(rng());
    std::string magic_only("SQLite format 3\0", 16);
    magic_only.resize(4096, '\x01');

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"garbage", [&](const fs::path& p) { PutFile(p, garbage); }},
        {"text", [](const fs::path& p) { PutFile(p, "Options=1\nName=calendar\n"); }},
        {"one byte", [](const fs::path& p) { PutFile(p, "x"); }},
        {"header only", [&](const fs::path& p) { PutFile(p, magic_only); }},
        {"other database", [](const fs::path& p) { RunSql(p, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); }},
        {"other table under our id",
         [](const fs::path& p) {
             RunSql(p, "PRAGMA application_id=1415007315; CREATE TABLE node(id INTEGER PRIMARY KEY, name TEXT);");
         }},
        {"extra table",
         [](const fs::path& p) {
             { ASSERT_TRUE(WriteText(*OpenRoot(p), "5", "five")); }
             RunSql(p, "CREATE TABLE extra(x)");
         }},
        {"foreign database with an interrupted transaction",
         [&](const fs::path& p) {
             // A copy taken while pages of an open transaction were on disk:
             // opening it with SQLite would roll the journal back into it.
             const fs::path live = p.string() + ".live";
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db,
                                    "PRAGMA cache_size=10; CREATE TABLE t(x); BEGIN; "
                                    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<2000) "
                                    "INSERT INTO t SELECT randomblob(500) FROM c;",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             fs::copy_file(live, p);
             fs::copy_file(live.string() + "-journal", p.string() + "-journal");
             sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"damaged page",
         [](const fs::path& p) {
             {
                 Ref<Storage> s = OpenRoot(p);
                 for (int i = 5; i < 40; ++i) ASSERT_TRUE(WriteText(*s, std::to_string(i), std::string(300, 'a')));
             }
             std::string bytes = FileBytes(p);
             ASSERT_GT(bytes.size(), 3 * 4096u);
             const size_t page = (static_cast<uint8_t>(bytes[16]) << 8) | static_cast<uint8_t>(bytes[17]);
             bytes[page] = '\x01';  // no valid page type
             PutFile(p, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir_ / (std::string(c.what) + ".cal");
        c.make(file);
        const auto before = Snapshot(file);
        Ref<Storage> s = OpenRoot(file);
        EXPECT_EQ(s->GetError(), kErrorNotStorage) << s->GetErrorText();
        EXPECT_FALSE(s->IsOpen());
        s.Clear();
        EXPECT_TRUE(Snapshot(file) == before);
    }
}

TEST_F(StorageTest, OpenResults) {
    fs::create_directory(dir_ / "folder");
    PutFile(dir_ / "empty.cal", "");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        uint32_t mode;
        uint32_t expected;
    };
    const Case cases[] = {
        {(dir_ / "new.cal").string(), kStorageReadWrite, kStorageOk},
        {(dir_ / "empty.cal").string(), kStorageReadWrite, kStorageOk},
        {(dir_ / "absent.cal").string(), kStorageRead, kErrorNotFound},
        {(dir_ / "no-folder" / "x.cal").string(), kStorageReadWrite, kErrorNotFound},
        {(dir_ / "folder").string(), kStorageReadWrite, kErrorNotAFile},
        {(dir_ / "fifo").string(), kStorageReadWrite, kErrorNotAFile},
        {"", kStorageReadWrite, kErrorInvalidName},
        {std::string("a\0b", 3), kStorageReadWrite, kErrorInvalidName},
        {(dir_ / "bad-mode.cal").string(), 0, kErrorInvalidMode},
        {(dir_ / "bad-mode.cal").string(), 8 | kStorageReadWrite, kErrorInvalidMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Ref<Storage> s = tools::Make<Storage>();
        EXPECT_EQ(s->Open(c.path, c.mode, 1024), c.expected) << s->GetErrorText();
        EXPECT_EQ(s->GetError(), c.expected);
        EXPECT_EQ(s->IsOpen(), c.expected == kStorageOk);
        EXPECT_FALSE(s->GetErrorText().empty() && c.expected != kStorageOk);
        if (c.expected == kStorageOk) {
            EXPECT_TRUE(WriteText(*s, "5", "x"));
        }
    }
    EXPECT_FALSE(fs::exists(dir_ / "absent.cal"));
    EXPECT_FALSE(fs::exists(dir_ / "bad-mode.cal"));
}

TEST_F(StorageTest, SecondProcessIsRefusedUntilTheFirstCloses) {
    const fs::path file = dir_ / "server.cal";
    Ref<Storage> s = OpenRoot(file);
    ASSERT_EQ(s->GetError(), kStorageOk) << s->GetErrorText();
    ASSERT_TRUE(WriteText(*s, "Options", "mine"));

    EXPECT_EQ(ExitCodeOf("probe", file), kExitInUse);
    // The refused attempt did not disturb the holder.
    EXPECT_TRUE(WriteText(*s, "Options", "still mine"));
    EXPECT_EQ(ReadText(*s, "Options"), "still mine");

    s.Clear();
    EXPECT_EQ(ExitCodeOf("probe", file), 0);
    s = OpenRoot(file);
    ASSERT_EQ(s->GetError(), kStorageOk) << s->GetErrorText();
    EXPECT_EQ(ReadText(*s, "child"), "hello from child");
    EXPECT_EQ(ReadText(*s, "Options"), "still mine");
}

TEST_F(StorageTest, KilledWriterLeavesEveryStreamOldOrNew) {
    const fs::path file = dir_ / "killed.cal";
    std::random_device seed_source;
    const unsigned seed = seed_source();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_ms(0, 200);
    std::map<std::string, uint32_t> last;  // by "sub/name" or "name"
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        {
            Child writer("writer", file, fds[1]);
            close(fds[1]);
            ASSERT_TRUE(writer.Started());
            char ready = 0;
            const ssize_t n = read(fds[0], &ready, 1);
            close(fds[0]);
            ASSERT_EQ(n, 1) << "the writer died before its first round";
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
            writer.Kill();
            const int status = writer.Wait();
            ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited with " << WEXITSTATUS(status);
        }
        Ref<Storage> root = OpenRoot(file);
        ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        Ref<Storage> sub = root->OpenSubStorage(kSubName, "", kStorageRead);
        ASSERT_TRUE(sub);
        for (const Target& t : kTargets) {
            const std::string key = std::string(t.in_sub ? "sub/" : "") + t.name;
            SCOPED_TRACE(key);
            const auto text = ReadText(t.in_sub ? *sub : *root, t.name);
            ASSERT_TRUE(text.has_value());
            const auto v = VersionOf(*text);
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*text, Versioned(t.name, *v));
            EXPECT_GE(*v, last[key]);
            last[key] = *v;
        }
    }
}

TEST_F(StorageTest, OpensInOneProcessShareOneDatabase) {
    fs::create_directory(dir_ / "sub");
    const fs::path file = dir_ / "sub" / "local.cal";
    fs::create_symlink(dir_ / "sub", dir_ / "link");
    Ref<Storage> a = OpenRoot(file);
    ASSERT_EQ(a->GetError(), kStorageOk) << a->GetErrorText();
    Ref<Storage> b = OpenRoot(dir_ / "sub" / "." / "local.cal");
    ASSERT_EQ(b->GetError(), kStorageOk) << b->GetErrorText();
    Ref<Storage> c = OpenRoot(dir_ / "link" / "local.cal");
    ASSERT_EQ(c->GetError(), kStorageOk) << c->GetErrorText();
    // A second name of the same file shares too (and must not drop the lock).
    fs::create_hard_link(file, dir_ / "hard.cal");
    Ref<Storage> d = OpenRoot(dir_ / "hard.cal");
    ASSERT_EQ(d->GetError(), kStorageOk) << d->GetErrorText();
    EXPECT_EQ(ExitCodeOf("probe", file), kExitInUse);

    ASSERT_TRUE(WriteText(*a, "config", "through a"));
    EXPECT_EQ(ReadText(*b, "config"), "through a");
    Ref<Storage> data = c->OpenSubStorage("data", "", kStorageReadWrite);
    ASSERT_TRUE(data);
    ASSERT_TRUE(WriteText(*data, "5", "through c"));

    EXPECT_EQ(ReadText(*d, "config"), "through a");

    a.Clear();
    c.Clear();
    d.Clear();
    // The sub-storage and b keep the one database open.
    EXPECT_EQ(ReadText(*data, "5"), "through c");
    EXPECT_EQ(ReadText(*b, "config"), "through a");
    EXPECT_EQ(ExitCodeOf("probe", file), kExitInUse);
    data.Clear();
    b.Clear();
    // The last reference closed it: the log is folded in and the lock is gone.
    EXPECT_FALSE(HasCompanionFiles(file));
    EXPECT_EQ(ExitCodeOf("probe", file), 0);
}

TEST_F(StorageTest, RefCountStartsMarkedAndFirstAcquireMakesOne) {
    auto* raw = new Storage();
    EXPECT_EQ(raw->RefCount(), RefCounted::kNewObjectMark);
    Ref<Storage> s(raw);
    EXPECT_EQ(s->RefCount(), 1u);
    ASSERT_EQ(s->Open((dir_ / "count.cal").string()), kStorageOk);
    {
        Ref<Storage> again(s);
        EXPECT_EQ(s->RefCount(), 2u);
    }
    EXPECT_EQ(s->RefCount(), 1u);
    Ref<StorageStream> st;
    ASSERT_EQ(s->OpenStream("5", kStorageWrite, st), kStorageOk);
    EXPECT_EQ(st->RefCount(), 1u);
    Ref<Storage> sub = s->OpenSubStorage("Resources");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->RefCount(), 1u);
}

TEST_F(StorageTest, OpenStreamAndSubStorageErrors) {
    Ref<Storage> root = OpenRoot(dir_ / "errors.cal");
    ASSERT_EQ(root->GetError(), kStorageOk);
    ASSERT_TRUE(WriteText(*root, "Options", "o"));
    ASSERT_TRUE(root->OpenSubStorage("Resources"));

    struct StreamCase {
        std::string name;
        uint32_t mode;
        uint32_t expected;
    };
    const StreamCase streams[] = {
        {"Options", kStorageRead, kStorageOk},
        {"options", kStorageRead, kErrorNotFound},  // names compare exactly
        {"Missing", kStorageRead, kErrorNotFound},
        {"Resources", kStorageRead, kErrorWrongKind},
        {"Resources", kStorageWrite, kErrorWrongKind},
        {"", kStorageRead, kErrorInvalidName},
        {std::string("a\0b", 3), kStorageWrite, kErrorInvalidName},
        {std::string(kMaxElementName + 1, 'n'), kStorageWrite, kErrorInvalidName},
        {"Options", 0, kErrorInvalidMode},
        {"Options", 4, kErrorInvalidMode},
    };
    for (const StreamCase& c : streams) {
        SCOPED_TRACE(c.name + " mode " + std::to_string(c.mode));
        Ref<StorageStream> st;
        EXPECT_EQ(root->OpenStream(c.name, c.mode, st), c.expected);
        EXPECT_EQ(bool(st), c.expected == kStorageOk);
    }

    struct SubCase {
        const char* name;
        uint32_t mode;
        bool opens;
    };
    const SubCase subs[] = {
        {"Resources", kStorageRead, true},
        {"resources", kStorageRead, false},
        {"Missing", kStorageRead, false},  // read does not create
        {"Options", kStorageReadWrite, false},
        {"", kStorageReadWrite, false},
    };
    for (const SubCase& c : subs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bool(root->OpenSubStorage(c.name, "", c.mode)), c.opens);
    }
    EXPECT_EQ(Elements(*root),
              (std::vector<std::pair<std::string, bool>>{{"Options", false}, {"Resources", true}}));

    // A read-only open of the same file refuses every change.
    Ref<Storage> reader = OpenRoot(dir_ / "errors.cal", kStorageRead);
    ASSERT_EQ(reader->GetError(), kStorageOk);
    Ref<StorageStream> st;
    EXPECT_EQ(reader->OpenStream("Options", kStorageWrite, st), kErrorAccessDenied);
    EXPECT_EQ(reader->OpenStream("Options", kStorageRead, st), kStorageOk);
    EXPECT_EQ(reader->Remove("Options"), kErrorAccessDenied);
    EXPECT_FALSE(reader->OpenSubStorage("Groups", "", kStorageReadWrite));

    Ref<Storage> unopened = tools::Make<Storage>();
    EXPECT_EQ(unopened->OpenStream("Options", kStorageRead, st), kErrorNotOpen);
    EXPECT_FALSE(unopened->OpenSubStorage("Resources"));
    EXPECT_EQ(unopened->Walk().GetError(), kErrorNotOpen);
}

TEST_F(StorageTest, RewriteKeepsBytesUntilTheSizeIsCut) {
    Ref<Storage> root = OpenRoot(dir_ / "rewrite.cal");
    ASSERT_TRUE(WriteText(*root, "5", "a long first version"));

    Ref<StorageStream> st;
    ASSERT_EQ(root->OpenStream("5", kStorageWrite, st), kStorageOk);
    EXPECT_EQ(st->GetSize(), 20u);
    st->WriteBytes("SHORT", 5);
    ASSERT_TRUE(st->Commit());
    EXPECT_EQ(ReadText(*root, "5"), "SHORTg first version");
    ASSERT_TRUE(st->SetSize(5));
    ASSERT_TRUE(st->Close());
    EXPECT_EQ(ReadText(*root, "5"), "SHORT");

    // A seek beyond the end of a written stream leaves zeros.
    ASSERT_EQ(root->OpenStream("5", kStorageReadWrite, st), kStorageOk);
    st->Seek(8);
    st->WriteByte('!');
    ASSERT_TRUE(st->Close());
    EXPECT_EQ(ReadText(*root, "5"), std::string("SHORT\0\0\0!", 9));
}

TEST_F(StorageTest, StreamsAreWrittenAtCommitFlushOrRelease) {
    Ref<Storage> root = OpenRoot(dir_ / "commit.cal");
    Ref<StorageStream> st;
    ASSERT_EQ(root->OpenStream("5", kStorageWrite, st), kStorageOk);
    st->WriteString("pending");
    EXPECT_EQ(ReadText(*root, "5"), std::nullopt);  // not in the file before it is written
    st->Flush();
    EXPECT_TRUE(st->Good());
    EXPECT_TRUE(ReadText(*root, "5").has_value());

    ASSERT_EQ(root->OpenStream("6", kStorageWrite, st), kStorageOk);
    st->WriteString("on release");
    st.Clear();
    ASSERT_EQ(root->OpenStream("6", kStorageRead, st), kStorageOk);
    std::string text;
    EXPECT_TRUE(st->ReadString(text));
    EXPECT_EQ(text, "on release");

    // Opening for writing creates the stream even when nothing is written.
    ASSERT_EQ(root->OpenStream("7", kStorageWrite, st), kStorageOk);
    st.Clear();
    EXPECT_EQ(ReadText(*root, "7"), "");
}

TEST_F(StorageTest, FailedWritesAreReportedAndStoreNothing) {
    Ref<Storage> root = OpenRoot(dir_ / "fail.cal");
    ASSERT_TRUE(WriteText(*root, "5", "old"));

    // Over the size cap: the write fails and the old content stays.
    Ref<StorageStream> st;
    ASSERT_EQ(root->OpenStream("5", kStorageWrite, st), kStorageOk);
    st->SetSize(0);
    st->WriteBytes("new", 3);
    st->Seek(kMaxStreamSize);
    st->WriteByte('x');
    EXPECT_EQ(st->GetError(), StreamError::WriteFailed);
    EXPECT_FALSE(st->Commit());
    EXPECT_FALSE(st->GetFailureText().empty());
    EXPECT_FALSE(st->Close());
    EXPECT_EQ(ReadText(*root, "5"), "old");

    // Let go without Commit: nobody is left to tell but the diagnostics.
    {
        test_support::DiagnosticRecorder recorder;
        ASSERT_EQ(root->OpenStream("5", kStorageWrite, st), kStorageOk);
        st->SetSize(0);
        st->WriteBytes("new", 3);
        st->Seek(kMaxStreamSize);
        st->WriteByte('x');
        st.Clear();
        EXPECT_TRUE(recorder.Holds("storage: error: stream 5 was not written: "));
        EXPECT_EQ(ReadText(*root, "5"), "old");
    }

    // The sub-storage vanished under an open stream.
    Ref<Storage> sub = root->OpenSubStorage("data");
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->OpenStream("5", kStorageWrite, st), kStorageOk);
    st->WriteString("orphan");
    ASSERT_EQ(root->Remove("data"), kStorageOk);
    st->Flush();
    EXPECT_EQ(st->GetError(), StreamError::WriteFailed);
    EXPECT_FALSE(st->GetFailureText().empty());
    st->ResetError();
    EXPECT_FALSE(st->Close());
    Ref<StorageStream> other;
    EXPECT_EQ(sub->OpenStream("6", kStorageWrite, other), kErrorNotFound);
    EXPECT_EQ(Elements(*root), (std::vector<std::pair<std::string, bool>>{{"5", false}}));

    // A closed stream neither reads nor writes.
    ASSERT_EQ(root->OpenStream("5", kStorageReadWrite, st), kStorageOk);
    ASSERT_TRUE(st->Close());
    st->WriteByte('x');
    EXPECT_EQ(st->GetError(), StreamError::NotOpen);
    EXPECT_FALSE(st->Commit());
}

TEST_F(StorageTest, RemovingASubStorageRemovesEverythingBelow) {
    Ref<Storage> root = OpenRoot(dir_ / "tree.cal");
    Ref<Storage> user = root->OpenSubStorage("uidEvents");
    ASSERT_TRUE(user);
    Ref<Storage> inner = user->OpenSubStorage("inner");
    ASSERT_TRUE(inner);
    ASSERT_TRUE(WriteText(*user, "5", "event"));
    ASSERT_TRUE(WriteText(*inner, "5", "deep"));
    ASSERT_TRUE(WriteText(*root, "Options", "kept"));

    ASSERT_EQ(root->Remove("uidEvents"), kStorageOk);
    EXPECT_EQ(Elements(*root), (std::vector<std::pair<std::string, bool>>{{"Options", false}}));
    // Objects still held see nothing left below them.
    for (Storage* gone : {user.get(), inner.get()}) {
        std::vector<StorageElement> elements;
        EXPECT_EQ(gone->GetElements(elements), kErrorNotFound);
        EXPECT_TRUE(elements.empty());
        EXPECT_EQ(ReadText(*gone, "5"), std::nullopt);
    }
    Ref<Storage> again = root->OpenSubStorage("uidEvents");
    ASSERT_TRUE(again);
    EXPECT_TRUE(Elements(*again).empty());
}

TEST_F(StorageTest, ThreadsWriteThroughOneStorage) {
    Ref<Storage> root = OpenRoot(dir_ / "threads.cal");
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Ref<Storage> sub = root->OpenSubStorage("shared");
            for (int i = 0; i < kEach; ++i) {
                const std::string name = std::to_string(t * 100 + i);
                if (!sub || !WriteText(*sub, name, Versioned(name, 1)) || ReadText(*sub, name) != Versioned(name, 1))
                    ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    Ref<Storage> sub = root->OpenSubStorage("shared");
    std::vector<StorageElement> elements;
    ASSERT_EQ(sub->GetElements(elements), kStorageOk);
    ASSERT_EQ(elements.size(), size_t{kThreads * kEach});
    for (const auto& e : elements) EXPECT_EQ(ReadText(*sub, e.name), Versioned(e.name, 1));
}

// An object write as the stored container makes it (open for writing, cut,
// write, close) runs two statements: the open's look-up of the name and its
// parent (no read of the old bytes), and one that checks again and writes.
TEST_F(StorageTest, ObjectWriteRunsTwoStatements) {
    const fs::path file = dir_ / "count.cal";
    Ref<Storage> root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    Ref<Storage> sub = root->OpenSubStorage(kSubName);
    ASSERT_TRUE(sub);
    uint32_t code = kStorageOk;
    std::string text;
    const auto shared = StorageFile::Open(file.string(), true, code, text);  // the same database
    ASSERT_TRUE(shared) << text;
    struct Case {
        const char* what;
        Storage* where;
    };
    const Case cases[] = {{"new in the root", root.get()},
                          {"rewrite in the root", root.get()},
                          {"new in a sub-storage", sub.get()},
                          {"rewrite in a sub-storage", sub.get()}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(5 + n++ / 2);
        const uint64_t before = shared->GetStatementCount();
        ASSERT_TRUE(WriteText(*c.where, name, std::string(470, 'e')));
        EXPECT_EQ(shared->GetStatementCount() - before, 2u);
        EXPECT_EQ(ReadText(*c.where, name), std::string(470, 'e'));
    }
}

// PutStream stores a whole stream in one statement when its hint is right,
// in two when not; it never writes over a sub-storage or into a removed one.
TEST_F(StorageTest, PutStreamWritesWholeStreamsInOneStatement) {
    const fs::path file = dir_ / "put.cal";
    Ref<Storage> root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    Ref<Storage> sub = root->OpenSubStorage(kSubName);
    ASSERT_TRUE(sub && root->OpenSubStorage("dir"));
    uint32_t code = kStorageOk;
    std::string text;
    const auto shared = StorageFile::Open(file.string(), true, code, text);
    ASSERT_TRUE(shared) << text;
    struct Case {
        const char* what;
        Storage* where;
        const char* name;
        bool exists;
        uint32_t code;
        uint64_t statements;
        const char* stored;  // the stream's text afterwards; nullptr: none
    };
    const Case cases[] = {
        {"new, hinted new", sub.get(), "5", false, kStorageOk, 1, "a"},
        {"there, hinted there", sub.get(), "5", true, kStorageOk, 1, "b"},
        {"there, hinted new", sub.get(), "5", false, kStorageOk, 1, "c"},
        {"new, hinted there", sub.get(), "6", true, kStorageOk, 2, "d"},
        {"empty", root.get(), "7", false, kStorageOk, 1, ""},
        {"over a sub-storage", root.get(), "dir", true, kErrorWrongKind, 3, nullptr},
        {"bad name", root.get(), "", false, kErrorInvalidName, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = shared->GetStatementCount();
        const std::string bytes = c.stored ? c.stored : "x";
        std::string why = "unset";
        EXPECT_EQ(c.where->PutStream(c.name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                                     c.exists, &why),
                  c.code);
        EXPECT_EQ(shared->GetStatementCount() - before, c.statements);
        EXPECT_EQ(why.empty(), c.code == kStorageOk) << why;
        if (c.stored) {
            EXPECT_EQ(ReadText(*c.where, c.name), c.stored);
        }
    }
    EXPECT_EQ(Elements(*root), (std::vector<std::pair<std::string, bool>>{
                                   {kSubName, true}, {"dir", true}, {"7", false}}));

    const uint8_t byte = 1;
    ASSERT_EQ(root->Remove(kSubName), kStorageOk);
    EXPECT_EQ(sub->PutStream("8", std::span(&byte, 1), false), kErrorNotFound);
    Ref<Storage> reader = OpenRoot(file, kStorageRead);
    EXPECT_EQ(reader->PutStream("9", std::span(&byte, 1), false), kErrorAccessDenied);
    EXPECT_EQ(Make<Storage>()->PutStream("9", std::span(&byte, 1)), kErrorNotOpen);
}

// A write-only stream reads its stored bytes only when it needs them.
TEST_F(StorageTest, WriteOnlyStreamReadsItsBytesWhenNeeded) {
    const fs::path file = dir_ / "lazy.cal";
    Ref<Storage> root = OpenRoot(file);
    ASSERT_TRUE(WriteText(*root, "5", "old bytes"));
    uint32_t code = kStorageOk;
    std::string text;
    const auto shared = StorageFile::Open(file.string(), true, code, text);
    ASSERT_TRUE(shared) << text;

    // Opened and closed untouched: the look-up only, nothing rewritten.
    Ref<StorageStream> st;
    uint64_t before = shared->GetStatementCount();
    ASSERT_EQ(root->OpenStream("5", kStorageWrite, st), kStorageOk);
    ASSERT_TRUE(st->Close());
    EXPECT_EQ(shared->GetStatementCount() - before, 1u);
    EXPECT_EQ(ReadText(*root, "5"), "old bytes");

    // Removed before its bytes were needed: written as a new stream.
    ASSERT_EQ(root->OpenStream("5", kStorageWrite, st), kStorageOk);
    ASSERT_EQ(root->Remove("5"), kStorageOk);
    st->WriteBytes("new", 3);
    ASSERT_TRUE(st->Close()) << st->GetFailureText();
    EXPECT_EQ(ReadText(*root, "5"), "new");

    // Replaced by a sub-storage of the name: refused, the sub-storage stays.
    ASSERT_EQ(root->OpenStream("5", kStorageWrite, st), kStorageOk);
    ASSERT_EQ(root->Remove("5"), kStorageOk);
    ASSERT_TRUE(root->OpenSubStorage("5"));
    ASSERT_TRUE(st->SetSize(0));
    st->WriteBytes("stream", 6);
    EXPECT_FALSE(st->Close());
    EXPECT_NE(st->GetFailureText().find("sub-storage"), std::string::npos) << st->GetFailureText();
    EXPECT_EQ(Elements(*root), (std::vector<std::pair<std::string, bool>>{{"5", true}}));
}

// The open checks the header, the schema and the roots only: a damaged page
// of one stream's bytes is met by the read of that stream, which fails with
// kErrorDamaged; the other streams stay readable and the full check finds it.
TEST_F(StorageTest, DamagedStreamPageFailsItsReadOnly) {
    const fs::path file = dir_ / "page.cal";
    const std::string big = test_support::NoiseBytes(12000);
    {
        Ref<Storage> root = OpenRoot(file);
        ASSERT_TRUE(WriteText(*root, "5", "five"));
        ASSERT_TRUE(WriteText(*root, "big", big));
        ASSERT_TRUE(WriteText(*root, "6", "six"));
        std::string text = "unset";
        EXPECT_EQ(root->VerifyIntegrity(&text), kStorageOk);
        EXPECT_EQ(text, "");
    }
    ASSERT_TRUE(test_support::DamageOverflowPageOf(file, big));

    Ref<Storage> root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    Ref<StorageStream> st;
    EXPECT_EQ(root->OpenStream("big", kStorageRead, st), kErrorDamaged);
    EXPECT_FALSE(st);
    EXPECT_EQ(ReadText(*root, "5"), "five");
    EXPECT_EQ(ReadText(*root, "6"), "six");
    EXPECT_EQ(Elements(*root), (std::vector<std::pair<std::string, bool>>{{"5", false}, {"big", false}, {"6", false}}));

    // A write-only stream that must keep the damaged bytes fails, stores nothing.
    ASSERT_EQ(root->OpenStream("big", kStorageWrite, st), kStorageOk);
    st->WriteBytes("new", 3);
    EXPECT_EQ(st->GetError(), StreamError::WriteFailed);
    EXPECT_FALSE(st->Close());
    EXPECT_NE(st->GetFailureText().find("damaged"), std::string::npos) << st->GetFailureText();
    // A rewrite from the start reads nothing, but replacing the row frees
    // the damaged chain: that write fails too.
    ASSERT_EQ(root->OpenStream("big", kStorageWrite, st), kStorageOk);
    ASSERT_TRUE(st->SetSize(0));
    st->WriteBytes("new", 3);
    EXPECT_FALSE(st->Close());
    EXPECT_NE(st->GetFailureText().find("damaged"), std::string::npos) << st->GetFailureText();

    std::string text;
    EXPECT_EQ(root->VerifyIntegrity(&text), kErrorNotStorage);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(ReadText(*root, "6"), "six");

    // A bulk read hands out the streams before the damaged one, then fails.
    std::vector<std::string> seen;
    EXPECT_EQ(root->ReadStreams([&](std::string_view name, uint32_t, std::span<const uint8_t> b) {
        seen.push_back(std::string(name) + "=" + std::string(b.begin(), b.end()));
    }),
              kErrorDamaged);
    EXPECT_EQ(seen, (std::vector<std::string>{"5=five", "6=six"}));
}

// A bulk read sees every stream of its storage exactly once, in the byte
// order of the names, over several chunks; neither sub-storages nor other
// storages' streams; an oversized stream by its code; a name stored as bytes
// (sorted after every text) ends the walk. The visitor may write meanwhile.
TEST_F(StorageTest, ReadStreamsHandsOutEveryStreamOnceInNameOrder) {
    const fs::path file = dir_ / "bulk.cal";
    using Seen = std::pair<std::string, std::string>;  // name, bytes or code
    std::vector<Seen> expected;
    {
        Ref<Storage> root = OpenRoot(file);
        ASSERT_TRUE(WriteText(*root, "5", "root"));
        Ref<Storage> sub = root->OpenSubStorage(kSubName);
        ASSERT_TRUE(sub);
        ASSERT_TRUE(sub->OpenSubStorage("inner"));
        ASSERT_TRUE(WriteText(*sub, "5", "v5"));
        ASSERT_TRUE(WriteText(*sub, "big", "x"));
        ASSERT_TRUE(WriteText(*sub, "as-bytes", "b"));
    }
    // Enough streams for several reads of the walk, stored as the storage
    // stores them.
    for (int i = 5; i < 10005; ++i) expected.emplace_back(std::to_string(i), "v" + std::to_string(i));
    RunSql(file,
           "WITH RECURSIVE n(i) AS (SELECT 6 UNION ALL SELECT i + 1 FROM n WHERE i < 10004) "
           "INSERT INTO node(parent, name, is_storage, data) "
           "SELECT (SELECT id FROM node WHERE name='ExtendedFormatInfo'), CAST(i AS TEXT), 0, CAST('v' || i AS BLOB) "
           "FROM n;"
           "UPDATE node SET data=zeroblob(67108865) WHERE name='big';"
           "UPDATE node SET name=CAST('as-bytes' AS BLOB) WHERE name='as-bytes';");
    expected.emplace_back("big", "code " + std::to_string(kErrorTooLarge));
    // Written before the walk reaches its place in the order, so it is seen.
    expected.emplace_back("written-meanwhile", "w");
    std::sort(expected.begin(), expected.end());
    expected.emplace_back("as-bytes", "b");

    Ref<Storage> root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    Ref<Storage> sub = root->OpenSubStorage(kSubName);
    std::vector<Seen> seen;
    ASSERT_EQ(sub->ReadStreams([&](std::string_view name, uint32_t code, std::span<const uint8_t> b) {
        if (seen.empty()) {
            EXPECT_TRUE(WriteText(*sub, "written-meanwhile", "w"));
        }
        seen.emplace_back(name, code == kStorageOk ? std::string(b.begin(), b.end()) : "code " + std::to_string(code));
    }),
              kStorageOk);
    EXPECT_EQ(seen, expected);

    Ref<Storage> empty = root->OpenSubStorage("empty");
    int calls = 0;
    EXPECT_EQ(empty->ReadStreams([&](std::string_view, uint32_t, std::span<const uint8_t>) { ++calls; }), kStorageOk);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Make<Storage>()->ReadStreams([&](std::string_view, uint32_t, std::span<const uint8_t>) {}),
              kErrorNotOpen);
}

// Asked for them, a bulk read hands out the sub-storages in their place in
// the name order, by their code and without bytes, so one pass sees every
// element; their contents stay theirs.
TEST_F(StorageTest, ReadStreamsWithStoragesSeesEveryElementOnce) {
    Ref<Storage> root = OpenRoot(dir_ / "elements.cal");
    Ref<Storage> sub = root->OpenSubStorage(kSubName);
    ASSERT_TRUE(sub);
    ASSERT_TRUE(WriteText(*sub, "5", "five"));
    Ref<Storage> inner = sub->OpenSubStorage("6");
    ASSERT_TRUE(inner);
    ASSERT_TRUE(WriteText(*inner, "7", "inside"));
    ASSERT_TRUE(WriteText(*sub, "8", "eight"));
    for (const bool withStorages : {true, false}) {
        SCOPED_TRACE(withStorages);
        std::vector<std::string> seen;
        ASSERT_EQ(sub->ReadStreams(
                      [&](std::string_view name, uint32_t code, std::span<const uint8_t> b) {
                          seen.push_back(std::string(name) + "=" +
                                         (code == kStorageOk ? std::string(b.begin(), b.end())
                                                             : "code " + std::to_string(code) + "/" +
                                                                   std::to_string(b.size())));
                      },
                      withStorages),
                  kStorageOk);
        std::vector<std::string> expected{"5=five", "8=eight"};
        if (withStorages) expected.insert(expected.begin() + 1, "6=code " + std::to_string(kErrorWrongKind) + "/0");
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(StorageTest, DamagedRowsReadAsBytesOrFail) {
    const fs::path file = dir_ / "rows.cal";
    {
        Ref<Storage> root = OpenRoot(file);
        for (const char* name : {"text", "null", "number", "big", "odd"}) ASSERT_TRUE(WriteText(*root, name, "x"));
    }
    RunSql(file,
           "UPDATE node SET data='as text' WHERE name='text';"
           "UPDATE node SET data=NULL WHERE name='null';"
           "UPDATE node SET data=42 WHERE name='number';"
           "UPDATE node SET data=zeroblob(67108865) WHERE name='big';"
           "UPDATE node SET is_storage=7 WHERE name='odd';");
    Ref<Storage> root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    EXPECT_EQ(ReadText(*root, "text"), "as text");
    EXPECT_EQ(ReadText(*root, "null"), "");
    EXPECT_EQ(ReadText(*root, "number"), "42");
    Ref<StorageStream> st;
    EXPECT_EQ(root->OpenStream("big", kStorageRead, st), kErrorTooLarge);
    EXPECT_EQ(root->OpenStream("odd", kStorageRead, st), kErrorWrongKind);
    EXPECT_TRUE(root->OpenSubStorage("odd", "", kStorageRead));
    EXPECT_EQ(root->Remove("big"), kStorageOk);
}

}  // namespace
}  // namespace tools

// ---- commit groups ----

namespace tools {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Writers under commit scopes that all write before any is done share
// commits up to the group's size; each hears success only once the commit
// holding its write is made, and every write is there after a reopen.
TEST_F(StorageTest, ScopedWritersShareCommitsUpToTheGroupSize) {
    constexpr int kWriters = 6;
    const struct {
        uint32_t groupWrites;
        uint64_t commits;
    } cases[] = {{64, 1}, {2, 3}, {1, 6}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("group of " + std::to_string(c.groupWrites));
        const fs::path path = dir_ / ("group" + std::to_string(n++) + ".cal");
        {
            uint32_t code = kStorageOk;
            std::string text;
            const auto file = StorageFile::Open(path.string(), true, code, text);
            ASSERT_TRUE(file) << text;
            // Long enough that only the writers' ends or a full group commit.
            file->SetCommitLimits(c.groupWrites, std::chrono::seconds(30));
            const uint64_t before = file->GetCommitCount();
            std::latch written(kWriters);
            std::vector<uint32_t> outcome(kWriters, 99);
            std::vector<uint64_t> seen(kWriters, 0);
            std::vector<std::thread> threads;
            for (int t = 0; t < kWriters; ++t) {
                threads.emplace_back([&, t] {
                    CommitScope scope;
                    std::string why;
                    const std::string name = std::to_string(t);
                    EXPECT_EQ(file->WriteStream(0, name, Bytes(Versioned(name, 1)), false, why), kStorageOk) << why;
                    EXPECT_TRUE(scope.HasWrites());
                    written.arrive_and_wait();
                    outcome[t] = scope.Wait(&why);
                    seen[t] = file->GetCommitCount();
                });
            }
            for (std::thread& t : threads) t.join();
            EXPECT_EQ(file->GetCommitCount() - before, c.commits);
            for (int t = 0; t < kWriters; ++t) {
                EXPECT_EQ(outcome[t], kStorageOk);
                EXPECT_GT(seen[t], before);
            }
        }
        Ref<Storage> root = OpenRoot(path);
        ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        for (int t = 0; t < kWriters; ++t) EXPECT_EQ(ReadText(*root, std::to_string(t)), Versioned(std::to_string(t), 1));
    }
}

// Without a scope, or once the thread's scope has ended, a write returns
// only after its own commit; a scope without writes ends at once.
TEST_F(StorageTest, WritesOutsideAScopeWaitForTheirCommit) {
    uint32_t code = kStorageOk;
    std::string text;
    const auto file = StorageFile::Open((dir_ / "alone.cal").string(), true, code, text);
    ASSERT_TRUE(file) << text;
    file->SetCommitLimits(64, std::chrono::seconds(30));
    uint64_t before = file->GetCommitCount();
    ASSERT_EQ(file->WriteStream(0, "a", Bytes("1"), false, text), kStorageOk) << text;
    EXPECT_EQ(file->GetCommitCount(), before + 1);

    CommitScope scope;
    EXPECT_EQ(CommitScope::Current(), &scope);
    bool heard = false;
    scope.Then([&](uint32_t outcome, const std::string&) { heard = outcome == kStorageOk; });
    EXPECT_TRUE(heard);
    EXPECT_EQ(CommitScope::Current(), nullptr);
    before = file->GetCommitCount();
    ASSERT_EQ(file->WriteStream(0, "b", Bytes("2"), false, text), kStorageOk) << text;
    EXPECT_EQ(file->GetCommitCount(), before + 1);
    EXPECT_FALSE(scope.HasWrites());
}

// A scope that shares in writes made under another thread's scope settles
// only once their group is stored, and takes on a failure its member reports.
TEST_F(StorageTest, AScopeSettlesWithTheWritesItSharesIn) {
    uint32_t code = kStorageOk;
    std::string text;
    const auto file = StorageFile::Open((dir_ / "shared.cal").string(), true, code, text);
    ASSERT_TRUE(file) << text;
    // A group that waits long unless its scopes end: the share must not keep it open.
    file->SetCommitLimits(64, std::chrono::seconds(30));
    const uint64_t before = file->GetCommitCount();
    {
        CommitScope scope;
        CommitScope::Done share = scope.Share();
        EXPECT_TRUE(scope.HasWrites());
        std::thread worker([&] {
            CommitScope own;
            std::string why;
            EXPECT_EQ(file->WriteStream(0, "w", Bytes("worker"), false, why), kStorageOk) << why;
            own.Then(std::move(share));
        });
        worker.join();
        EXPECT_EQ(scope.Wait(&text), kStorageOk) << text;
        EXPECT_EQ(file->GetCommitCount(), before + 1);
    }
    {
        CommitScope scope;
        CommitScope::Done share = scope.Share();
        std::string lost;
        scope.OnLoss([&](uint32_t, const std::string& why) { lost = why; });
        std::thread worker([&] { share(kErrorDiskFull, "no room"); });
        worker.join();
        EXPECT_EQ(scope.Wait(&text), kErrorDiskFull);
        EXPECT_EQ(text, "no room");
        EXPECT_EQ(lost, "no room");
    }
}

// A group a scope holds is not committed while held, past its delay and its
// size (and takes every writer meanwhile); the holder hears, on release,
// how exactly the groups its writes joined ended.
TEST_F(StorageTest, AHeldGroupWaitsForItsHolderAndTellsItTheOutcome) {
    uint32_t code = kStorageOk;
    std::string text;
    const fs::path path = dir_ / "held.cal";
    {
        const auto file = StorageFile::Open(path.string(), true, code, text);
        ASSERT_TRUE(file) << text;
        file->SetCommitLimits(1, std::chrono::milliseconds(1));
        const uint64_t before = file->GetCommitCount();
        CommitScope scope;
        scope.Hold();
        ASSERT_EQ(file->WriteStream(0, "held", Bytes("1"), false, text), kStorageOk) << text;
        // A second scoped writer gets in, though the group is full.
        std::thread other([&] {
            CommitScope own;
            std::string why;
            EXPECT_EQ(file->WriteStream(0, "beside", Bytes("2"), false, why), kStorageOk) << why;
            own.Then(nullptr);
        });
        other.join();
        // Far past the delay: still not committed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(file->GetCommitCount(), before);
        std::optional<uint32_t> heard;
        scope.Release([&](uint32_t outcome, const std::string&) { heard = outcome; });
        EXPECT_EQ(scope.Wait(&text), kStorageOk) << text;
        EXPECT_EQ(heard, std::optional<uint32_t>(kStorageOk));
        EXPECT_EQ(file->GetCommitCount(), before + 1);

        // Nothing written while held: heard at once.
        CommitScope idle;
        idle.Hold();
        heard.reset();
        idle.Release([&](uint32_t outcome, const std::string&) { heard = outcome; });
        EXPECT_EQ(heard, std::optional<uint32_t>(kStorageOk));
    }
    Ref<Storage> root = OpenRoot(path);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    EXPECT_EQ(ReadText(*root, "held"), "1");
    EXPECT_EQ(ReadText(*root, "beside"), "2");
}

// A writer that waits for a held group (without a scope, perhaps holding a
// lock the holder needs next) gets it committed after a moment: the holder
// may wait for that writer without both waiting for ever. That the group
// went before its holder let go is told.
TEST_F(StorageTest, AWriterWaitingForAHeldGroupIsNotHeldForEver) {
    test_support::DiagnosticRecorder log;
    uint32_t code = kStorageOk;
    std::string text;
    const auto file = StorageFile::Open((dir_ / "waited.cal").string(), true, code, text);
    ASSERT_TRUE(file) << text;
    CommitScope scope;
    scope.Hold();
    ASSERT_EQ(file->WriteStream(0, "held", Bytes("1"), false, text), kStorageOk) << text;
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        std::string why;
        EXPECT_EQ(file->WriteStream(0, "waiting", Bytes("2"), false, why), kStorageOk) << why;
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(done) << "the waiting writer is still held";
    scope.Release(nullptr);
    waiter.join();
    EXPECT_EQ(scope.Wait(&text), kStorageOk) << text;
    EXPECT_TRUE(log.Holds("was committed before its holders let go"));
}

// A writer that keeps a group open at every commit leaves no moment when
// no group is open: the log is still copied into the file and stays bounded.
TEST_F(StorageTest, TheLogStaysBoundedUnderWritersThatNeverPause) {
    uint32_t code = kStorageOk;
    std::string text;
    const std::string path = (dir_ / "busy.cal").string();
    const auto file = StorageFile::Open(path, true, code, text);
    ASSERT_TRUE(file) << text;
    const std::vector<uint8_t> page(8000, 0x5a);
    {
        CommitScope scope;
        for (int i = 0; i < 5000; ++i) {
            std::string why;
            ASSERT_EQ(file->WriteStream(0, "s" + std::to_string(i), page, false, why), kStorageOk) << why;
        }
        ASSERT_EQ(scope.Wait(&text), kStorageOk) << text;
    }
    // 5,000 streams of two pages each; a log of them all would hold 10,000.
    const auto logged = std::filesystem::file_size(path + "-wal");
    EXPECT_LT(logged, 6000u * 4096u) << logged;
}

// Writers that wait for their own commit (some alone, some meeting others),
// scoped writers and callers waiting for every commit, all at once: nobody
// waits for ever, every write is stored, and no commit is made for nothing.
TEST_F(StorageTest, LoneScopedAndWaitingWritersAllSettle) {
    const fs::path path = dir_ / "mixed.cal";
    constexpr int kLone = 3;
    constexpr int kScoped = 3;
    constexpr int kEach = 30;
    {
        uint32_t code = kStorageOk;
        std::string text;
        const auto file = StorageFile::Open(path.string(), true, code, text);
        ASSERT_TRUE(file) << text;
        file->SetCommitLimits(4, std::chrono::milliseconds(1));
        const uint64_t before = file->GetCommitCount();
        std::atomic<int> failures{0};
        std::atomic<bool> writing{true};
        std::vector<std::thread> threads;
        for (int t = 0; t < kLone + kScoped; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    const std::string name = std::to_string(t * 100 + i);
                    std::string why;
                    std::optional<CommitScope> scope;
                    if (t >= kLone) scope.emplace();
                    if (file->WriteStream(0, name, Bytes(Versioned(name, 1)), false, why) != kStorageOk) ++failures;
                    if (scope && scope->Wait(&why) != kStorageOk) ++failures;
                }
            });
        }
        std::thread waiter([&] {
            while (writing) file->WaitForCommits();
        });
        for (std::thread& t : threads) t.join();
        writing = false;
        waiter.join();
        EXPECT_EQ(failures.load(), 0);
        const uint64_t commits = file->GetCommitCount() - before;
        EXPECT_GT(commits, 0u);
        EXPECT_LE(commits, uint64_t{(kLone + kScoped) * kEach});
    }
    Ref<Storage> root = OpenRoot(path);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    for (int t = 0; t < kLone + kScoped; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = std::to_string(t * 100 + i);
            EXPECT_EQ(ReadText(*root, name), Versioned(name, 1));
        }
    }
}

// A group that cannot be stored fails for every writer in it, each writer's
// loss handler runs, and nothing of it (nor anything before) is lost.
TEST_F(StorageTest, AGroupThatCannotBeStoredFailsForEveryWriterInIt) {
    const fs::path file = dir_ / "full.cal";
    EXPECT_EQ(ExitCodeOf("full", file), 0);
    Ref<Storage> root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    EXPECT_EQ(ReadText(*root, "base"), "kept");
    for (int t = 0; t < kGroupWriters; ++t) {
        const std::optional<std::string> text = ReadText(*root, GroupName(t));
        // Not acknowledged, so it may be there or not, but never torn.
        if (text) {
            EXPECT_EQ(*text, std::string(kGroupBytes, static_cast<char>('a' + t)));
        }
    }
}

// Leaves a writer's log and stamp beside path, as a killed process does.
void KillWriterOn(const fs::path& path) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    Child writer("writer", path, fds[1]);
    close(fds[1]);
    ASSERT_TRUE(writer.Started());
    char ready = 0;
    const ssize_t n = read(fds[0], &ready, 1);
    close(fds[0]);
    ASSERT_EQ(n, 1) << "the writer died before its first round";
    writer.Kill();
    ASSERT_TRUE(WIFSIGNALED(writer.Wait()));
}

// The stream name of the root as the file's own bytes hold it, without any
// log beside it: what survives when the process is killed now.
std::optional<std::string> ReadFromFileAlone(const fs::path& path, const std::string& name) {
    sqlite3* db = nullptr;
    const std::string uri = "file:" + path.string() + "?immutable=1";
    std::optional<std::string> out;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT data FROM node WHERE parent=0 AND name=?1", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
                out = std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// A file restored over one a writer had open, with that writer's log still
// beside it, is refused with both left as they are: the log would mix the
// writer's pages into the restored file. Moved aside, the file opens as it
// was backed up.
TEST_F(StorageTest, ALogIsReplayedOnlyOntoTheFileItWasWrittenOn) {
    const fs::path file = dir_ / "restored.cal";
    const fs::path log = file.string() + "-wal";
    const fs::path stamp = file.string() + "-stamp";
    {
        Ref<Storage> root = OpenRoot(file);
        ASSERT_TRUE(WriteText(*root, "5", "backed up"));
        EXPECT_TRUE(fs::exists(stamp));
    }
    EXPECT_FALSE(HasCompanionFiles(file));
    EXPECT_FALSE(fs::exists(stamp));
    fs::copy_file(file, dir_ / "backup.cal");
    ASSERT_NO_FATAL_FAILURE(KillWriterOn(file));
    ASSERT_GT(fs::file_size(log), 0u);
    fs::rename(dir_ / "backup.cal", file);

    auto before = Snapshot(file);
    before["stamp"] = FileBytes(stamp);
    Ref<Storage> s = OpenRoot(file);
    EXPECT_EQ(s->GetError(), kErrorForeignLog) << s->GetErrorText();
    EXPECT_NE(s->GetErrorText().find("was written on another file"), std::string::npos) << s->GetErrorText();
    EXPECT_FALSE(s->IsOpen());
    s.Clear();
    auto after = Snapshot(file);
    after["stamp"] = FileBytes(stamp);
    EXPECT_TRUE(after == before);

    fs::rename(log, dir_ / "aside-wal");
    fs::rename(stamp, dir_ / "aside-stamp");
    s = OpenRoot(file);
    ASSERT_EQ(s->GetError(), kStorageOk) << s->GetErrorText();
    EXPECT_EQ(ReadText(*s, "5"), "backed up");
    EXPECT_EQ(ReadText(*s, "6"), std::nullopt);
}

// The bytes of a storage file holding one stream of size bytes.
std::string StorageBytes(const fs::path& path, size_t size) {
    {
        Ref<Storage> root = OpenRoot(path);
        EXPECT_TRUE(WriteText(*root, "theirs", std::string(size, 'o')));
    }
    return FileBytes(path);
}

// Whether test holds within a generous deadline (checked every few ms).
bool Eventually(const std::function<bool()>& test) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!test()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Once the path no longer names the file or the log an open storage writes,
// or the file was written over in place, no write is acknowledged any more
// and the reason is logged; what was acknowledged is in the file while that
// is still in place, log or no log, and in a copy beside the path when the
// file was replaced, removed or written over.
TEST_F(StorageTest, AFileOrLogReplacedOrRemovedWhileOpenTakesNoMoreWrites) {
    // Another storage's bytes, as a copy over the file in place writes them
    // (the inode stays); of another size than the file it meets.
    const std::string other = StorageBytes(dir_ / "other.cal", 20000);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> disturb;
        bool file_in_place;
    };
    const Case cases[] = {
        {"file replaced",
         [](const fs::path& p) {
             fs::copy_file(p, p.string() + ".copy");
             fs::rename(p.string() + ".copy", p);
         },
         false},
        {"file removed", [](const fs::path& p) { fs::remove(p); }, false},
        {"file written over in place", [&](const fs::path& p) { PutFile(p, other); }, false},
        {"log removed", [](const fs::path& p) { fs::remove(p.string() + "-wal"); }, true},
        {"log replaced",
         [](const fs::path& p) {
             PutFile(p.string() + "-wal.new", "");
             fs::rename(p.string() + "-wal.new", p.string() + "-wal");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir_ / (std::string(c.what) + ".cal");
        Ref<Storage> root = OpenRoot(file);
        ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        ASSERT_TRUE(WriteText(*root, "a", "acknowledged"));
        c.disturb(file);
        const std::string left = fs::exists(file) ? FileBytes(file) : std::string();

        test_support::DiagnosticRecorder log;
        for (const char* name : {"b", "c"}) {
            Ref<StorageStream> st;
            ASSERT_EQ(root->OpenStream(name, kStorageWrite, st), kStorageOk);
            st->WriteBytes("never", 5);
            EXPECT_FALSE(st->Close());
            EXPECT_NE(st->GetFailureText().find("while"), std::string::npos) << st->GetFailureText();
            EXPECT_NE(st->GetFailureText().find("takes no more writes"), std::string::npos) << st->GetFailureText();
        }
        EXPECT_TRUE(log.Holds("takes no more writes"));
        EXPECT_EQ(log.Take().size(), 1u);
        // Where what was acknowledged is now, even if the process is killed.
        const fs::path kept = c.file_in_place ? file : fs::path(file.string() + ".before-replace");
        EXPECT_EQ(ReadFromFileAlone(kept, "a"), "acknowledged");
        EXPECT_EQ(ReadFromFileAlone(kept, "b"), std::nullopt);
        root.Clear();
        if (!c.file_in_place) {
            // What lies at the path now is the operator's: never written
            // into, and no log of the replaced file is left to meet it.
            EXPECT_EQ(fs::exists(file) ? FileBytes(file) : std::string(), left);
            EXPECT_FALSE(HasCompanionFiles(file));
            EXPECT_FALSE(fs::exists(file.string() + "-stamp"));
            continue;
        }
        root = OpenRoot(file);
        ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        EXPECT_EQ(ReadText(*root, "a"), "acknowledged");
        EXPECT_EQ(ReadText(*root, "b"), std::nullopt);
        EXPECT_TRUE(WriteText(*root, "d", "taken again"));
    }
}

// A file written over in place whose pages the open no longer holds in
// memory or in its log: no copy of a mix of both is made and called whole.
// The loss is told, what the other program wrote stays exactly as it wrote
// it, and the log of the acknowledged writes stays beside it, where the next
// open refuses it as another file's rather than lose it unsaid.
TEST_F(StorageTest, AFileWrittenOverIsNeitherReadNorWrittenAgain) {
    const fs::path file = dir_ / "large.cal";
    {
        Ref<Storage> root = OpenRoot(file);
        // Far beyond what the open keeps in memory, and never read below.
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(WriteText(*root, "big" + std::to_string(i), std::string(500000, 'b')));
    }
    const std::string other = StorageBytes(dir_ / "other.cal", 100);
    Ref<Storage> root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    ASSERT_TRUE(WriteText(*root, "a", "acknowledged"));
    PutFile(file, other);

    test_support::DiagnosticRecorder log;
    EXPECT_FALSE(WriteText(*root, "b", "never"));
    EXPECT_TRUE(log.Holds("was written over while open")) << testing::PrintToString(log.Take());
    EXPECT_TRUE(log.Holds("could not be kept: part of it was no longer held in memory or in the log"));
    EXPECT_FALSE(fs::exists(file.string() + ".before-replace"));
    std::vector<StorageElement> elements;
    EXPECT_EQ(root->GetElements(elements), kErrorFileLost);
    root.Clear();
    EXPECT_TRUE(FileBytes(file) == other) << "the file written over was written into";
    EXPECT_GT(fs::file_size(file.string() + "-wal"), 0u);
    root = OpenRoot(file);
    EXPECT_EQ(root->GetError(), kErrorForeignLog) << root->GetErrorText();
    fs::rename(file.string() + "-wal", dir_ / "aside-wal");
    fs::rename(file.string() + "-stamp", dir_ / "aside-stamp");
    root = OpenRoot(file);
    ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
    EXPECT_EQ(ReadText(*root, "theirs"), std::string(100, 'o'));
}

// A file or log lost while nothing is written is found by the check that
// runs while the file is idle: what was acknowledged is kept at once, where
// a kill cannot take it, and the reason is logged with no write tried.
TEST_F(StorageTest, ALossWhileIdleIsFoundAndKeptWithoutAWrite) {
    const std::string other = StorageBytes(dir_ / "other.cal", 20000);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> disturb;
        const char* reason;
        bool file_in_place;
    };
    const Case cases[] = {
        {"log removed", [](const fs::path& p) { fs::remove(p.string() + "-wal"); }, "write-ahead log was removed",
         true},
        {"file removed", [](const fs::path& p) { fs::remove(p); }, "was removed while open", false},
        {"file written over", [&](const fs::path& p) { PutFile(p, other); }, "was written over while open", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir_ / (std::string(c.what) + ".cal");
        Ref<Storage> root = OpenRoot(file);
        ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        root->SetPlaceCheckPeriod(std::chrono::milliseconds(10));
        ASSERT_TRUE(WriteText(*root, "a", "acknowledged"));
        test_support::DiagnosticRecorder log;
        c.disturb(file);
        ASSERT_TRUE(Eventually([&] { return log.Holds("takes no more writes"); }));
        EXPECT_TRUE(log.Holds(c.reason)) << testing::PrintToString(log.Take());
        const fs::path kept = c.file_in_place ? file : fs::path(file.string() + ".before-replace");
        EXPECT_EQ(ReadFromFileAlone(kept, "a"), "acknowledged");
        EXPECT_FALSE(WriteText(*root, "b", "never"));
    }
}

// A commit whose log is synced is stored: a loss found only after that sync
// (here the log removed right then, as an operator may at any moment) keeps
// what the log holds, so the writer hears it stored and it is there after a
// reopen; only the writes after it are refused. Alone, and in a group the
// committer makes.
TEST_F(StorageTest, ACommitFoundLostOnlyAfterItsSyncIsStoredAndTheNextIsRefused) {
    static std::atomic<bool> remove_log{false};
    StorageFile::SetAfterSyncHookForTests([](const std::string& path) {
        if (remove_log.exchange(false)) fs::remove(path + "-wal");
    });
    for (const bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "in a group of the committer" : "alone");
        const fs::path file = dir_ / (scoped ? "scoped.cal" : "alone.cal");
        Ref<Storage> root = OpenRoot(file);
        ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        ASSERT_TRUE(WriteText(*root, "a", "first"));
        remove_log = true;
        std::string why;
        uint32_t code = kStorageOk;
        if (scoped) {
            CommitScope scope;
            code = root->PutStream("b", std::span(reinterpret_cast<const uint8_t*>("second"), 6), false, &why);
            if (code == kStorageOk) code = scope.Wait(&why);
        } else {
            code = root->PutStream("b", std::span(reinterpret_cast<const uint8_t*>("second"), 6), false, &why);
        }
        EXPECT_EQ(code, kStorageOk) << why;
        EXPECT_FALSE(remove_log);
        EXPECT_EQ(root->PutStream("c", std::span(reinterpret_cast<const uint8_t*>("third"), 5), false, &why),
                  kErrorFileLost);
        EXPECT_NE(why.find("takes no more writes"), std::string::npos) << why;
        root.Clear();
        root = OpenRoot(file);
        ASSERT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        EXPECT_EQ(ReadText(*root, "b"), "second");
        EXPECT_EQ(ReadText(*root, "c"), std::nullopt);
    }
    StorageFile::SetAfterSyncHookForTests(nullptr);
}

// A log is never folded into a file it may not belong to, nor deleted, by an
// open that refuses the file or only reads it: a log without its file (or
// with an empty one) is refused, and a log without a stamp beside a sound
// file is named in the refusal it causes, the file and log left as they
// were. Moved away, the file opens as it is.
TEST_F(StorageTest, ARefusedOpenLeavesTheFileAndAnyLogAsTheyWere) {
    // The log of a writer killed on a file it had opened before: it holds
    // the pages that writer changed, not its whole file.
    const fs::path written = dir_ / "written.cal";
    ASSERT_NO_FATAL_FAILURE(KillWriterOn(written));
    ASSERT_NO_FATAL_FAILURE(KillWriterOn(written));
    const std::string foreign = FileBytes(written.string() + "-wal");
    ASSERT_GT(foreign.size(), 0u);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // the file at the path, before its log goes beside it
        uint32_t code;
        const char* reason;
    };
    const Case cases[] = {
        {"no file", [](const fs::path&) {}, kErrorForeignLog, "is missing while its write-ahead log"},
        {"an empty file", [](const fs::path& p) { PutFile(p, ""); }, kErrorForeignLog, "is empty while"},
        {"a sound file of its own, no stamp",
         [](const fs::path& p) {
             Ref<Storage> root = OpenRoot(p);
             for (int i = 0; i < 40; ++i) ASSERT_TRUE(WriteText(*root, "mine" + std::to_string(i), std::string(3000, 'm')));
         },
         kErrorNotStorage, "which has no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir_ / (std::string(c.what) + ".cal");
        ASSERT_NO_FATAL_FAILURE(c.make(file));
        const bool existed = fs::exists(file);
        PutFile(file.string() + "-wal", foreign);
        const auto before = Snapshot(file);
        Ref<Storage> root = OpenRoot(file);
        std::string why = root->GetErrorText();
        uint32_t code = root->GetError();
        if (code == kStorageOk) code = root->VerifyIntegrity(&why);
        EXPECT_EQ(code, c.code) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        root.Clear();
        EXPECT_EQ(fs::exists(file), existed);
        EXPECT_TRUE(Snapshot(file) == before);
        EXPECT_FALSE(fs::exists(file.string() + "-stamp"));

        std::error_code gone;
        fs::rename(file.string() + "-wal", dir_ / "aside-wal", gone);
        ASSERT_FALSE(gone) << gone.message();
        root = OpenRoot(file);
        EXPECT_EQ(root->GetError(), kStorageOk) << root->GetErrorText();
        if (fs::file_size(file) > 0) EXPECT_EQ(root->VerifyIntegrity(), kStorageOk);
    }
}

}  // namespace
}  // namespace tools
