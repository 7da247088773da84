// The process's way into its Java virtual machine: five replaceable entries
// (VM, attach, detach, enter, leave), initially the runtime's own, and the
// state they share under the one Java mutex: the VM, the first JNI
// environment seen, and the five Java classes the bridge uses, each looked
// up once.
//
// One VM per process: the runtime creates it at most once, from the JDK's
// libjvm.so found at build time (never a library found by a bare name), and
// never destroys it. A host that runs a VM already hands in its own entries
// with ROX_setJavaEnvironment before any JNI environment is known.
//
// A thread's uses are counted in its own record (thread_local): nested
// attaches need as many detaches. Only a thread the runtime attached itself
// is detached, when its count returns to 0 or when it ends; a thread the VM
// knew already is never detached by the runtime.
#pragma once

#include "rox/RoxTypeInfo.h"

#include <jni.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RoxJavaStream;

using RoxJavaVmEntry = JavaVM* (*)(RoxJavaStream* stream, const char* className);
using RoxJavaAttachEntry = JNIEnv* (*)(JavaVM* vm);
using RoxJavaDetachEntry = void (*)(JNIEnv* env);
using RoxJavaEnterEntry = void (*)(JNIEnv* env);
using RoxJavaLeaveEntry = void (*)(JNIEnv* env);

class RoxJavaEnvironment {
public:
    // The classes the bridge uses, looked up once each.
    enum ClassIndex { kUrlClass, kConnectionClass, kImplClass, kOutputStreamClass, kEnvironmentClass, kClassCount };

    static constexpr const char* kDebugVariable = "ROX_JAVA_DEBUG";
    static constexpr const char* kClassPathVariable = "CLASSPATH";
    static constexpr int kDefaultDebugPort = 1199;

    // The current entries.
    static JavaVM* GetVm(RoxJavaStream* stream, const char* className);
    static JNIEnv* Attach(JavaVM* vm);
    static void Detach(JNIEnv* env);
    static void Enter(JNIEnv* env);
    static void Leave(JNIEnv* env);

    // Replaces the entries while no JNI environment is known (a null entry
    // keeps the current one); true when they were replaced.
    static bool SetEntries(RoxJavaVmEntry vm, RoxJavaAttachEntry attach, RoxJavaDetachEntry detach,
                           RoxJavaEnterEntry enter, RoxJavaLeaveEntry leave);

    // The options the runtime's VM starts with, given the values of CLASSPATH
    // and ROX_JAVA_DEBUG (null when unset): the whole class path, and with
    // debugging the JDWP agent listening on 127.0.0.1 only.
    static std::vector<std::string> BuildVmOptions(const char* classPath, const char* debug);

    // A global reference to the class, looked up through env on first use;
    // null when the class is not found. Looking up the native half of the
    // connection class registers the runtime's natives on it.
    static jclass GetClass(JNIEnv* env, ClassIndex index);

    // The runtime's own entries.
    static JavaVM* DefaultVm(RoxJavaStream* stream, const char* className);
    static JNIEnv* DefaultAttach(JavaVM* vm);
    static void DefaultDetach(JNIEnv* env);
    static void DefaultEnter(JNIEnv* env);
};

// One attach of the calling thread for a scope; null env when there is no VM.
class RoxJavaAttach {
public:
    explicit RoxJavaAttach(JavaVM* vm) : env_(vm ? RoxJavaEnvironment::Attach(vm) : nullptr) {}
    ~RoxJavaAttach() {
        if (env_) RoxJavaEnvironment::Detach(env_);
    }
    RoxJavaAttach(const RoxJavaAttach&) = delete;
    RoxJavaAttach& operator=(const RoxJavaAttach&) = delete;

    JNIEnv* Get() const { return env_; }

private:
    JNIEnv* env_;
};

// Enter and leave around the body of a native method.
class RoxJavaEnter {
public:
    explicit RoxJavaEnter(JNIEnv* env) : env_(env) { RoxJavaEnvironment::Enter(env_); }
    ~RoxJavaEnter() { RoxJavaEnvironment::Leave(env_); }
    RoxJavaEnter(const RoxJavaEnter&) = delete;
    RoxJavaEnter& operator=(const RoxJavaEnter&) = delete;

private:
    JNIEnv* env_;
};

// A JNI local reference deleted at the end of the scope.
template <class T>
class RoxJavaLocalRef {
public:
    RoxJavaLocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~RoxJavaLocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    RoxJavaLocalRef(const RoxJavaLocalRef&) = delete;
    RoxJavaLocalRef& operator=(const RoxJavaLocalRef&) = delete;
    T Get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv* env_;
    T ref_;
};

// True when a Java exception is pending; it is reported with what and the
// exception's text, and cleared.
bool RoxJavaFailed(JNIEnv* env, std::string_view what);

ROX_EXPORT void ROX_setJavaEnvironment(RoxJavaVmEntry vm, RoxJavaAttachEntry attach, RoxJavaDetachEntry detach,
                                       RoxJavaEnterEntry enter, RoxJavaLeaveEntry leave);
