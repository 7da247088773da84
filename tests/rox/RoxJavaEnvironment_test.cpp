// The runtime's Java entries without a VM: the options a VM would start
// with, and the attach counting and entry replacement against a stand-in
// VM whose invocation table records what the runtime asks of it.
#include "rox/RoxJavaEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kJdwp = "-agentlib:jdwp=transport=dt_socket,server=y,suspend=n,address=127.0.0.1:";

// The stand-in VM: a thread is attached once AttachCurrentThread ran on it.
thread_local bool t_attached = false;
std::atomic<int> g_attaches{0};
std::atomic<int> g_detaches{0};
JNIInvokeInterface_ g_invoke{};
JNINativeInterface_ g_native{};
JavaVM g_vm{&g_invoke};
JNIEnv g_env{&g_native};

jint JNICALL FakeGetEnv(JavaVM*, void** env, jint) {
    if (!t_attached) return JNI_EDETACHED;
    *env = &g_env;
    return JNI_OK;
}
jint JNICALL FakeAttach(JavaVM*, void** env, void*) {
    ++g_attaches;
    t_attached = true;
    *env = &g_env;
    return JNI_OK;
}
jint JNICALL FakeDetach(JavaVM*) {
    ++g_detaches;
    t_attached = false;
    return JNI_OK;
}
jint JNICALL FakeGetJavaVM(JNIEnv*, JavaVM** vm) {
    *vm = &g_vm;
    return JNI_OK;
}

int g_replacedCalls = 0;
JavaVM* ReplacedVm(RoxJavaStream*, const char*) {
    ++g_replacedCalls;
    return nullptr;
}
JNIEnv* ReplacedAttach(JavaVM*) {
    ++g_replacedCalls;
    return nullptr;
}
void ReplacedOther(JNIEnv*) { ++g_replacedCalls; }

// A native method's entry makes the stand-in's environment the known one.
class RoxJavaEntries : public ::testing::Test {
protected:
    void SetUp() override {
        g_invoke.GetEnv = &FakeGetEnv;
        g_invoke.AttachCurrentThread = &FakeAttach;
        g_invoke.DetachCurrentThread = &FakeDetach;
        g_native.GetJavaVM = &FakeGetJavaVM;
        RoxJavaEnvironment::Enter(&g_env);
    }
    void TearDown() override { RoxJavaEnvironment::Leave(&g_env); }
};

TEST(RoxJavaVmOptions, ClassPathAndDebuggingAsTheVariablesSay) {
    const std::string longPath(3000, 'p');
    const struct {
        const char* classPath;
        const char* debug;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, nullptr, {"-Xrs"}},
        {"a.jar:b", nullptr, {"-Djava.class.path=a.jar:b", "-Xrs"}},
        {nullptr, "0", {std::string(kJdwp) + "1199", "-Xrs"}},
        {nullptr, "5005", {std::string(kJdwp) + "5005", "-Xrs"}},
        {nullptr, "on", {std::string(kJdwp) + "1199", "-Xrs"}},
        {nullptr, "70000", {std::string(kJdwp) + "1199", "-Xrs"}},
        {nullptr, "", {"-Xrs"}},
        {longPath.c_str(), "1", {"-Djava.class.path=" + longPath, std::string(kJdwp) + "1", "-Xrs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.classPath ? c.classPath : "(unset)").substr(0, 20) + " / " +
                     (c.debug ? c.debug : "(unset)"));
        const std::vector<std::string> options = RoxJavaEnvironment::BuildVmOptions(c.classPath, c.debug);
        EXPECT_EQ(options, c.expected);
        for (const std::string& option : options) EXPECT_EQ(option.find("java.compiler"), std::string::npos);
    }
}

TEST_F(RoxJavaEntries, TwoNestedAttachesNeedTwoDetaches) {
    std::thread([] {
        const int attaches = g_attaches, detaches = g_detaches;
        JNIEnv* first = RoxJavaEnvironment::Attach(&g_vm);
        JNIEnv* second = RoxJavaEnvironment::Attach(&g_vm);
        EXPECT_EQ(first, &g_env);
        EXPECT_EQ(second, &g_env);
        EXPECT_EQ(g_attaches, attaches + 1);
        RoxJavaEnvironment::Detach(second);
        EXPECT_EQ(g_detaches, detaches);
        RoxJavaEnvironment::Detach(first);
        EXPECT_EQ(g_detaches, detaches + 1);
    }).join();
}

TEST_F(RoxJavaEntries, OnlyThreadsTheRuntimeAttachedAreDetached) {
    const int detaches = g_detaches;
    std::thread([] {
        // Attached before the runtime saw it: the runtime leaves it so.
        t_attached = true;
        RoxJavaEnvironment::Detach(RoxJavaEnvironment::Attach(&g_vm));
        EXPECT_TRUE(t_attached);
    }).join();
    EXPECT_EQ(g_detaches, detaches);
    // A thread that ends with an attach left is detached as it ends.
    std::thread([] { EXPECT_NE(RoxJavaEnvironment::Attach(&g_vm), nullptr); }).join();
    EXPECT_EQ(g_detaches, detaches + 1);
}

TEST_F(RoxJavaEntries, EntriesSetOnceAnEnvironmentIsKnownChangeNothing) {
    ROX_setJavaEnvironment(&ReplacedVm, &ReplacedAttach, &ReplacedOther, &ReplacedOther, &ReplacedOther);
    EXPECT_EQ(RoxJavaEnvironment::GetVm(nullptr, nullptr), &g_vm);
    std::thread([] { RoxJavaEnvironment::Detach(RoxJavaEnvironment::Attach(&g_vm)); }).join();
    EXPECT_EQ(g_replacedCalls, 0);
}

}  // namespace
