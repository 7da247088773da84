// The Java bridge with a real VM: every test runs as a process of its own
// (one VM per process), started with CLASSPATH naming the bridge's jar and
// the Java test peer (kelvarn.test.JavaTestPeer), which speaks the wire
// protocol in Java.
#include "rox/RoxEnvironment.h"
#include "rox/RoxJavaEnvironment.h"
#include "rox/RoxJavaStream.h"
#include "rox/RoxLastError.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxRequest.h"
#include "rox/XInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

// The VM takes SIGSEGV for itself (safepoints, null checks, stack banging),
// and its own allocations are no leaks of ours.
extern "C" const char* __asan_default_options() {
    // The AddressSanitizer runtime calls this by name at start-up and reads its options from it;
    // in a build without the sanitizer nothing calls it.
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

namespace {

// FindClass wants slashes between package parts, while the java: URL takes dots;
// AMissingComponentDoesNotConnect checks that the slash form of the URL does not connect.
constexpr const char* kPeerClass = "kelvarn/test/JavaTestPeer";
constexpr const char* kPeerUrl = "java://kelvarn.test.JavaTestPeer";
// A server library of the runtime's tests, in the build's lib folder.
constexpr const char* kTestModule = "librox_test_server.so";

// A plain int is enough, because the test reads it only after joining the thread that could have
// raised it.
int g_replacedEntryCalls = 0;
JavaVM* ReplacedVm(RoxJavaStream*, const char*) {
    ++g_replacedEntryCalls;
    return nullptr;
}
JNIEnv* ReplacedAttach(JavaVM*) {
    ++g_replacedEntryCalls;
    return nullptr;
}
void ReplacedDetach(JNIEnv*) { ++g_replacedEntryCalls; }

class RoxJavaVm : public ::testing::Test {
protected:
    // A failed ASSERT_NE ends SetUp early, and the test body is then skipped. TearDown still runs,
    // hence its check of env_, and gives back the one attach made here.
    void SetUp() override {
        vm_ = RoxJavaEnvironment::GetVm(nullptr, nullptr);
        ASSERT_NE(vm_, nullptr);
        env_ = RoxJavaEnvironment::Attach(vm_);
        ASSERT_NE(env_, nullptr);
    }
    void TearDown() override {
        if (env_) RoxJavaEnvironment::Detach(env_);
    }

    jclass PeerClass() {
        jclass peer = env_->FindClass(kPeerClass);
        if (!peer) env_->ExceptionDescribe();
        return peer;
    }

    // JavaTestPeer.openAndFind(module, service).
    std::string OpenAndFind(const char* module, const char* service) {
        jclass peer = PeerClass();
        if (!peer) return "no peer class";
        jmethodID method =
            env_->GetStaticMethodID(peer, "openAndFind", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
        jstring moduleText = env_->NewStringUTF(module);
        jstring serviceText = env_->NewStringUTF(service);
        auto answer = static_cast<jstring>(env_->CallStaticObjectMethod(peer, method, moduleText, serviceText));
        // A pending exception has to be looked for before answer is used, and cleared, since most
        // JNI calls are not allowed while one is pending. The peer's failure then shows up as the
        // text "threw" in the comparison.
        if (env_->ExceptionCheck()) {
            env_->ExceptionDescribe();
            env_->ExceptionClear();
            return "threw";
        }
        const char* chars = env_->GetStringUTFChars(answer, nullptr);
        std::string result(chars);
        env_->ReleaseStringUTFChars(answer, chars);
        return result;
    }

    // The native half of a connection the peer opened, and its handle.
    jlong HandleOf(jobject connection, jobject* impl) {
        // Each field is looked up on the runtime class of the object that holds it. The handle is
        // nonzero while the connection is open and reads 0 after close, as
        // CloseImplDuringANativeReadReturns expects.
        jclass type = env_->GetObjectClass(connection);
        jfieldID implField =
            env_->GetFieldID(type, "m_impl", "Lkelvarn/rox/sys/connection/ONativeConnection$ONativeImpl;");
        *impl = env_->GetObjectField(connection, implField);
        jfieldID handleField = env_->GetFieldID(env_->GetObjectClass(*impl), "nativeImpl", "J");
        return env_->GetLongField(*impl, handleField);
    }

    JavaVM* vm_ = nullptr;
    JNIEnv* env_ = nullptr;
};

TEST_F(RoxJavaVm, TwoNestedAttachesNeedTwoDetaches) {
    // A new thread starts unattached, so the two attaches below are the only ones it holds.
    std::thread([&] {
        JNIEnv* first = RoxJavaEnvironment::Attach(vm_);
        JNIEnv* second = RoxJavaEnvironment::Attach(vm_);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(second, first);
        JNIEnv* probe = nullptr;
        RoxJavaEnvironment::Detach(second);
        // GetEnv reports the thread's state without changing it: still attached after one detach
        // of two, detached after the second.
        EXPECT_EQ(vm_->GetEnv(reinterpret_cast<void**>(&probe), JNI_VERSION_1_8), JNI_OK);
        RoxJavaEnvironment::Detach(first);
        EXPECT_EQ(vm_->GetEnv(reinterpret_cast<void**>(&probe), JNI_VERSION_1_8), JNI_EDETACHED);
    }).join();
    // The thread that made the VM was never attached by the runtime: its
    // last detach leaves it attached.
    JNIEnv* probe = nullptr;
    EXPECT_EQ(vm_->GetEnv(reinterpret_cast<void**>(&probe), JNI_VERSION_1_8), JNI_OK);
}

TEST_F(RoxJavaVm, EntriesSetAfterTheVmIsKnownChangeNothing) {
    ROX_setJavaEnvironment(&ReplacedVm, &ReplacedAttach, &ReplacedDetach, &ReplacedDetach, &ReplacedDetach);
    EXPECT_EQ(RoxJavaEnvironment::GetVm(nullptr, nullptr), vm_);
    // The fixture's thread is already attached; a new one makes Attach and Detach start from
    // nothing, where a replaced entry would be called if it had taken effect.
    std::thread([&] {
        JNIEnv* env = RoxJavaEnvironment::Attach(vm_);
        EXPECT_NE(env, nullptr);
        RoxJavaEnvironment::Detach(env);
    }).join();
    EXPECT_EQ(g_replacedEntryCalls, 0);
}

TEST_F(RoxJavaVm, JavaComponentHandshakesAndAnswersACall) {
    RoxEnvironment client(0);
    RoxConnection* connection = client.RegisterServer(kPeerUrl);
    ASSERT_NE(connection, nullptr);
    RoxIfc proxy{nullptr, nullptr};
    ASSERT_EQ(client.CreateObject(connection, "kelvarn.test.Anything", &kXInterfaceKey, &proxy), 1);
    // Method 4 of the peer's object answers its argument plus one.
    int32_t argument = 41, result = 0;
    // values[i] is the address of the argument that call[i] describes: 41 goes in from the first,
    // and the reply is written to result through the second.
    void* values[] = {&argument, &result};
    const RoxParamDesc call[] = {{kRoxLong, RoxRequest::kIn, nullptr}, {kRoxLong, RoxRequest::kOut, nullptr}};
    EXPECT_EQ(ROX_request(static_cast<RoxContext*>(proxy.object), 4, 0, values, call, 2), 1);
    EXPECT_EQ(result, 42);
    // The reference from CreateObject is given back while client, which is destroyed at the end of
    // the test, still exists.
    RoxReleaseIfc(proxy);
}

TEST_F(RoxJavaVm, AComponentOfAnotherProtocolVersionIsRefused) {
    // Cleared first, so that an error left from earlier cannot pass for the one expected below.
    RoxLastError::Set(0);
    RoxEnvironment client(0);
    EXPECT_EQ(client.RegisterServer("java://kelvarn.test.JavaTestPeerVersion3"), nullptr);
    EXPECT_EQ(RoxLastError::Get(), RoxLastError::kIncompatibleProtocol);
}

TEST_F(RoxJavaVm, AMissingComponentDoesNotConnect) {
    RoxEnvironment client(0);
    EXPECT_EQ(client.RegisterServer("java://kelvarn.test.NoSuchComponent"), nullptr);
    EXPECT_EQ(client.RegisterServer("java://kelvarn/test/JavaTestPeer"), nullptr);
}

TEST_F(RoxJavaVm, OpenImplReachesTheModulesFactory) {
    EXPECT_EQ(OpenAndFind(kTestModule, "test.Echo"), "found");
}

TEST_F(RoxJavaVm, OpenImplRefusesAModuleNameWithAPath) {
    // The last name ends in the very module that OpenImplReachesTheModulesFactory opens, so a name
    // is refused for its form, even if its last part exists.
    for (const char* name : {"../x", "/tmp/x", "", "a/../librox_test_server.so"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OpenAndFind(name, "test.Echo"), "refused");
    }
}

TEST_F(RoxJavaVm, CloseImplDuringANativeReadReturns) {
    jclass peer = PeerClass();
    ASSERT_NE(peer, nullptr);
    jmethodID open =
        env_->GetStaticMethodID(peer, "open", "(Ljava/lang/String;)Lkelvarn/rox/sys/connection/ONativeConnection;");
    jstring module = env_->NewStringUTF(kTestModule);
    jobject connection = env_->CallStaticObjectMethod(peer, open, module);
    ASSERT_NE(connection, nullptr);
    jobject impl = nullptr;
    const jlong handle = HandleOf(connection, &impl);
    ASSERT_NE(handle, 0);
    jmethodID write = env_->GetMethodID(env_->GetObjectClass(connection), "write", "([BII)I");
    // With four bytes, offset 2 and count 10 would end at 12, and offset -1 starts before the
    // array.
    jbyteArray bytes = env_->NewByteArray(4);
    // Bytes outside the array are refused.
    EXPECT_EQ(env_->CallIntMethod(connection, write, bytes, 2, 10), -1);
    EXPECT_EQ(env_->CallIntMethod(connection, write, bytes, -1, 2), -1);
    {
        // The serving side's reader is blocked in a read of the stream.
        RoxJavaStream::Use stream(static_cast<uint64_t>(handle));
        // Waiting for a reader makes sure that close meets a blocked read. The Use ends with this
        // block, before close is called.
        ASSERT_TRUE(stream);
        while (stream->GetWaitingReaders() == 0) std::this_thread::yield();
    }
    jmethodID close = env_->GetMethodID(env_->GetObjectClass(connection), "close", "()V");
    // Coming back at all is part of the check: a close that waited for the blocked reader to
    // finish by itself would hang here.
    env_->CallVoidMethod(connection, close);
    ASSERT_FALSE(env_->ExceptionCheck());
    EXPECT_FALSE(RoxJavaStream::Use(static_cast<uint64_t>(handle)));
    EXPECT_EQ(HandleOf(connection, &impl), 0);
    // A stale handle written back reaches nothing.
    jfieldID handleField = env_->GetFieldID(env_->GetObjectClass(impl), "nativeImpl", "J");
    env_->SetLongField(impl, handleField, handle);
    // Offset 0 and count 4 fit the array, so it is not the range that makes this write fail.
    EXPECT_EQ(env_->CallIntMethod(connection, write, bytes, 0, 4), -1);
    env_->CallVoidMethod(connection, close);
    EXPECT_FALSE(env_->ExceptionCheck());
}

}  // namespace
