// A server killed in the middle of a stream of inserts and changes keeps
// every change that a live query had already reported. The test runs this
// program again as a child that serves on a scratch folder and writes each
// reported change to a pipe; the parent kills it after some reports and
// reads the storage back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDataView.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/remote_object.h"
#include "platform/tools/storage.h"
#include "dataview_test_support.h"
#include "layer_test_support.h"
#include "request_test_support.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

using binding::UString;

constexpr const char* kFolderVariable = "TW_KILL_CHILD_FOLDER";
constexpr const char* kPipeVariable = "TW_KILL_CHILD_PIPE";
constexpr size_t kReportsBeforeKill = 40;

class NoDefaultData final : public TwDefaultDataProvider {
public:
    void GetDefaultDataPath(UString& path) override { path = UString(); }
};

// Writes "<uid> <title>" for each added or changed entry, one write a line,
// so a kill never leaves half a line in the pipe.
class PipeListener final : public dataview_test::QueryListenerBase {
public:
    explicit PipeListener(int fd) : fd_(fd) {}
    void updateQuery(const TwPropertySetUpdateList& changes) override {
        for (uint16_t i = 0; i < changes.Count(); ++i) {
            const TwPropertySetUpdate& entry = *changes.At(i);
            UString title;
            const TwValueHolder* held = FindPropertyValueByName(entry.Values, UString(u"Title"));
            if (held == nullptr || !ExtractUString(*held, title)) continue;
            const std::string line = binding::Narrow(entry.Uid) + " " + binding::Narrow(title) + "\n";
            if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(3);
        }
    }

private:
    int fd_;
};

// The format manager, storage and server of one folder in this process.
class Site {
public:
    explicit Site(const std::string& folder) {
        manager_ = CreateFormatManager(binding::Wide(folder + "/format.cal"));
        root_ = tools::Make<tools::Storage>();
        root_->Open(folder + "/schedule.cal", tools::kStorageReadWrite, 1024);
        if (IsUsable()) {
            server_ = tools::Make<TwScheduleServer>(root_, std::make_unique<NoDefaultData>(), UString(),
                                                   TwServerSettings());
        }
    }
    ~Site() {
        if (server_) {
            server_->GetScheduler()->WaitUntilIdle();
            reqtest::SpinUntil([this] { return server_->RefCount() == 1; });
            server_.Clear();
        }
        DeleteFormatManager();
    }
    bool IsUsable() const { return manager_->IsUsable() && root_->IsOpen(); }
    TwScheduleServer& Server() { return *server_; }
    TwStoredContainer* Events() { return server_->GetBaseContainer(UString(u"Events"), UString(u"a")); }

private:
    TwFormatManager* manager_ = nullptr;
    tools::Ref<tools::Storage> root_;
    tools::Ref<TwScheduleServer> server_;
};

TwPropertySetUpdateList Change(uint16_t type, const std::string& uid, const char16_t* title) {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = binding::Wide(uid);
    change->Type = type;
    TwValueHolder value;
    if (type == TwContainerLayer::UpdateAdded) {
        InsertUString(value, change->Uid);
        AppendPropertyValue(change->Values, UString(u"Uid"), value);
    }
    InsertUString(value, UString(title));
    AppendPropertyValue(change->Values, UString(u"Title"), value);
    return changes;
}

// The child: a's calendar under a live query, then inserts of "e<i>" as
// "v0" and changes of the one before to "v1" until it is killed.
TEST(KillChild, Serve) {
    const char* folder = std::getenv(kFolderVariable);
    const char* pipe = std::getenv(kPipeVariable);
    if (folder == nullptr || pipe == nullptr) GTEST_SKIP() << "runs only as the child of the kill test";
    ASSERT_TRUE(SetPasswordHashCost({1, 8192}));
    Site site(folder);
    ASSERT_TRUE(site.IsUsable());
    TwStoredContainer* resources = site.Server().GetBaseContainer(UString(u"Resources"), UString());
    TwResource* user = dataview_test::InsertUser(*resources, u"a", u"alice");
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(SetResourcePassword(*user, UString(u"pa")));
    binding::Reference<TwDataView> view = tools::Make<TwDataView>();
    view->Attach(&site.Server());
    view->loginByUid(UString(u"a"), UString(u"pa"));
    binding::Reference<PipeListener> listener = tools::Make<PipeListener>(std::atoi(pipe));
    const UString path(u"Client.Rights.Events");
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Title");
    view->createQuery(path, UString(u"a"), TwPropertySetQuery(), names, listener->AsListener());
    for (int i = 0;; ++i) {
        view->updateContainer(path, UString(u"a"), Change(TwContainerLayer::UpdateAdded, "e" + std::to_string(i), u"v0"));
        if (i > 0) {
            view->updateContainer(path, UString(u"a"),
                                  Change(TwContainerLayer::UpdateChanged, "e" + std::to_string(i - 1), u"v1"));
        }
        // Keeps the queue short; the stream itself never stops.
        if (i % 8 == 7) site.Server().GetScheduler()->WaitUntilIdle();
    }
}

TEST(KillTest, ReportedChangesSurviveKill) {
    test_support::TempFolder scratch("tw_kill");
    ASSERT_TRUE(scratch.IsValid());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Everything the child needs is made before the fork.
    std::vector<std::string> settings = {std::string(kFolderVariable) + "=" + scratch.Text(),
                                         std::string(kPipeVariable) + "=" + std::to_string(fds[1])};
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    for (std::string& s : settings) env.push_back(s.data());
    env.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=KillChild.Serve";
    char* argv[] = {program.data(), filter.data(), nullptr};

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        ::execve(argv[0], argv, env.data());
        ::_exit(127);
    }
    ::close(fds[1]);

    std::string received;
    size_t lines = 0;
    bool killed = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
        for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n' ? 1 : 0;
        if (!killed && lines >= kReportsBeforeKill) {
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(killed) << "the child ended after " << lines << " reports, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The last title reported for each uid.
    std::map<std::string, std::string> reported;
    std::istringstream in(received);
    std::string uid, title;
    while (in >> uid >> title) reported[uid] = title;
    ASSERT_GE(reported.size(), kReportsBeforeKill / 2);

    Site site(scratch.Text());
    ASSERT_TRUE(site.IsUsable());
    TwStoredContainer* events = site.Events();
    ASSERT_NE(events, nullptr);
    for (const auto& [id, last] : reported) {
        SCOPED_TRACE(id);
        const auto* event = dynamic_cast<const TwEvent*>(events->FindByUid(binding::Wide(id)));
        ASSERT_NE(event, nullptr);
        // A change may have been stored after the last report, never before.
        const std::string stored = binding::Narrow(event->Title);
        EXPECT_TRUE(stored == last || (last == "v0" && stored == "v1")) << stored;
    }
}

}  // namespace
