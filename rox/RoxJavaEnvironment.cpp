/*
 * Finds or creates the process's Java VM and counts each thread's uses of it. The public calls
 * copy the current entries under the Java lock and run them after letting it go; the default
 * entries then take the lock themselves and work on one shared state. DefaultAttach succeeds only
 * once DefaultVm has created a VM or DefaultEnter has recorded an environment. From then on a
 * thread's record tells how many detaches or leaves it still owes.
 */
#include "rox/RoxJavaEnvironment.h"

#include "platform/osl/mutex.h"
#include "platform/tools/diagnostics.h"
#include "rox/RoxJavaStream.h"

#include <rox_java_vm_library.h>

#include <dlfcn.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kComponent = "RoxJavaEnvironment";
constexpr const char* kClassNames[RoxJavaEnvironment::kClassCount] = {
    "kelvarn/rox/sys/OUrl",
    "kelvarn/rox/sys/connection/ONativeConnection",
    "kelvarn/rox/sys/connection/ONativeConnection$ONativeImpl",
    "java/io/OutputStream",
    "kelvarn/rox/OEnvironment",
};
// A JDK has no separate debug library: debugging is its own agent, reachable
// from this machine only.
constexpr const char* kJdwpOption = "-agentlib:jdwp=transport=dt_socket,server=y,suspend=n,address=127.0.0.1:";

using GetDefaultArgsFunction = jint (*)(void* args);
using CreateVmFunction = jint (*)(JavaVM** vm, void** env, void* args);

struct Entries {
    RoxJavaVmEntry vm = &RoxJavaEnvironment::DefaultVm;
    RoxJavaAttachEntry attach = &RoxJavaEnvironment::DefaultAttach;
    RoxJavaDetachEntry detach = &RoxJavaEnvironment::DefaultDetach;
    RoxJavaEnterEntry enter = &RoxJavaEnvironment::DefaultEnter;
    // Leaving is the same as detaching: both give back one use from the thread's count.
    RoxJavaLeaveEntry leave = &RoxJavaEnvironment::DefaultDetach;
};

// Process-wide state, all guarded by JavaLock().
struct JavaState {
    Entries entries;
    JavaVM* vm = nullptr;
    // Set when the runtime creates the VM or at the first DefaultEnter, and not cleared
    // afterwards. While it is null the entries may be replaced and DefaultAttach returns null.
    JNIEnv* knownEnv = nullptr;
    jclass classes[RoxJavaEnvironment::kClassCount] = {};
};

// DefaultVm holds this lock while CreateVm calls GetClass, which takes it again, so the mutex must
// let its owner lock it twice.
osl::Mutex& JavaLock() {
    static osl::Mutex lock;
    return lock;
}

JavaState& State() {
    static JavaState state;
    return state;
}

// The calling thread's uses of the VM. A thread the runtime attached is
// detached when it ends with uses left, so the VM never keeps a dead thread.
struct RoxJavaThread {
    JNIEnv* env = nullptr;
    // Attaches and enters not yet matched by a detach or leave; env is meaningful only while this
    // is above 0.
    uint32_t count = 0;
    bool attachedByRuntime = false;
    JavaVM* vm = nullptr;

    ~RoxJavaThread() {
        if (count > 0 && attachedByRuntime && vm) vm->DetachCurrentThread();
    }
};
thread_local RoxJavaThread t_thread;

// Returns a copy, so an entry supplied by a host does not run under the Java lock.
Entries CurrentEntries() {
    osl::Guard hold(JavaLock());
    return State().entries;
}

int DebugPort(const char* text) {
    int port = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, port);
    // The whole text must be a number from 1 to 65535. "5005" gives 5005, while "5005x", "0" and
    // "70000" give the default port.
    if (error != std::errc() || stop != end || port <= 0 || port > 65535) return RoxJavaEnvironment::kDefaultDebugPort;
    return port;
}

JavaVM* CreateVm() {
    void* library = dlopen(kRoxJavaVmLibrary, RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        std::string("the Java VM library did not load: ") + dlerror());
        return nullptr;
    }
    auto getDefaults = reinterpret_cast<GetDefaultArgsFunction>(dlsym(library, "JNI_GetDefaultJavaVMInitArgs"));
    auto create = reinterpret_cast<CreateVmFunction>(dlsym(library, "JNI_CreateJavaVM"));
    if (!getDefaults || !create) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "the Java VM library lacks its entries");
        dlclose(library);
        return nullptr;
    }
    std::vector<std::string> texts = RoxJavaEnvironment::BuildVmOptions(
        std::getenv(RoxJavaEnvironment::kClassPathVariable), std::getenv(RoxJavaEnvironment::kDebugVariable));
    std::vector<JavaVMOption> options(texts.size());
    // The options point into the strings of texts, so texts must stay alive and unchanged until
    // the VM is created.
    for (size_t i = 0; i < texts.size(); ++i) options[i].optionString = texts[i].data();
    JavaVMInitArgs args{};
    // A current VM creates no 1.1 VM and picks its own compiler, so no
    // compiler property is given.
    args.version = JNI_VERSION_1_8;
    (void)getDefaults(&args);
    // Set after the defaults are asked for, so nothing that call writes can replace these fields.
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option the VM does not recognize makes the creation fail instead of being passed over.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    // The library stays loaded: a VM is made once per process.
    if (create(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK || !vm || !env) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "the Java VM could not be created");
        return nullptr;
    }
    // The creating thread now belongs to the VM, so a later attach on it finds its environment
    // through GetEnv and is not marked as made by the runtime.
    State().knownEnv = env;
    // Java code may open native streams before the runtime needs the class.
    if (!RoxJavaEnvironment::GetClass(env, RoxJavaEnvironment::kImplClass)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the bridge's Java classes are not on the class path");
    }
    return vm;
}

}  // namespace

JavaVM* RoxJavaEnvironment::GetVm(RoxJavaStream* stream, const char* className) {
    return CurrentEntries().vm(stream, className);
}

JNIEnv* RoxJavaEnvironment::Attach(JavaVM* vm) { return CurrentEntries().attach(vm); }

void RoxJavaEnvironment::Detach(JNIEnv* env) { CurrentEntries().detach(env); }

void RoxJavaEnvironment::Enter(JNIEnv* env) { CurrentEntries().enter(env); }

void RoxJavaEnvironment::Leave(JNIEnv* env) { CurrentEntries().leave(env); }

bool RoxJavaEnvironment::SetEntries(RoxJavaVmEntry vm, RoxJavaAttachEntry attach, RoxJavaDetachEntry detach,
                                    RoxJavaEnterEntry enter, RoxJavaLeaveEntry leave) {
    osl::Guard hold(JavaLock());
    JavaState& state = State();
    if (state.knownEnv) return false;
    if (vm) state.entries.vm = vm;
    if (attach) state.entries.attach = attach;
    if (detach) state.entries.detach = detach;
    if (enter) state.entries.enter = enter;
    if (leave) state.entries.leave = leave;
    return true;
}

std::vector<std::string> RoxJavaEnvironment::BuildVmOptions(const char* classPath, const char* debug) {
    std::vector<std::string> options;
    if (classPath && *classPath) options.push_back(std::string("-Djava.class.path=") + classPath);
    // Any non-empty value turns debugging on, even one that is no port: "yes" listens on the
    // default port.
    if (debug && *debug) options.push_back(kJdwpOption + std::to_string(DebugPort(debug)));
    // The host program keeps its own handling of the termination signals.
    options.emplace_back("-Xrs");
    return options;
}

jclass RoxJavaEnvironment::GetClass(JNIEnv* env, ClassIndex index) {
    if (!env || index < 0 || index >= kClassCount) return nullptr;
    osl::Guard hold(JavaLock());
    // A reference to the slot, so the assignment below fills the cache. A class that is not found
    // leaves it null and is looked up again next time.
    jclass& cached = State().classes[index];
    if (cached) return cached;
    jclass local = env->FindClass(kClassNames[index]);
    if (!local) {
        // A failed FindClass leaves a Java exception pending, and most JNI calls may not be made
        // until it is cleared.
        env->ExceptionClear();
        return nullptr;
    }
    // A local reference is valid only in this thread and until its native call returns; the cache
    // needs one that lasts.
    cached = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    // Reached only when the slot is first filled. If registering fails the class stays cached, so
    // it is not tried again.
    if (cached && index == kImplClass && !RoxJavaRegisterNatives(env, cached)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the bridge's natives were not registered");
    }
    return cached;
}

JavaVM* RoxJavaEnvironment::DefaultVm(RoxJavaStream*, const char*) {
    osl::Guard hold(JavaLock());
    JavaState& state = State();
    if (state.vm) return state.vm;
    // A host's thread came in through DefaultEnter before any VM was asked for, so that thread's
    // VM is used and no second one is created.
    if (state.knownEnv) {
        if (state.knownEnv->GetJavaVM(&state.vm) != JNI_OK) state.vm = nullptr;
        return state.vm;
    }
    // A failure leaves the pointer null, so the next call tries again.
    state.vm = CreateVm();
    return state.vm;
}

JNIEnv* RoxJavaEnvironment::DefaultAttach(JavaVM*) {
    osl::Guard hold(JavaLock());
    JavaState& state = State();
    if (!state.knownEnv) return nullptr;
    // A nested use returns the environment already recorded. Two attaches make the count 2, and
    // only the second detach ends the use.
    if (t_thread.count > 0) {
        ++t_thread.count;
        return t_thread.env;
    }
    JavaVM* vm = state.vm;
    if (!vm && state.knownEnv->GetJavaVM(&vm) != JNI_OK) return nullptr;
    JNIEnv* env = nullptr;
    bool attached = false;
    // GetEnv fails on a thread the VM does not know yet; only such a thread is attached here and
    // marked for detaching.
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK) {
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
        attached = true;
    }
    // The record is written after the last step that can fail, so a failed attach leaves the count
    // at 0 and owes no detach.
    t_thread.env = env;
    t_thread.count = 1;
    t_thread.attachedByRuntime = attached;
    t_thread.vm = vm;
    return env;
}

void RoxJavaEnvironment::DefaultDetach(JNIEnv*) {
    osl::Guard hold(JavaLock());
    if (!State().knownEnv || t_thread.count == 0) return;
    if (--t_thread.count > 0) return;
    if (t_thread.attachedByRuntime && t_thread.vm) t_thread.vm->DetachCurrentThread();
    // Forgets the environment, which may no longer be valid. The temporary assigned here has a
    // count of 0, so its destructor detaches nothing.
    t_thread = RoxJavaThread{};
}

void RoxJavaEnvironment::DefaultEnter(JNIEnv* env) {
    osl::Guard hold(JavaLock());
    JavaState& state = State();
    if (!state.knownEnv) state.knownEnv = env;
    // Inside an earlier attach only the count goes up; the mark that the runtime attached the
    // thread stays, so the last leave or detach still honours it.
    if (t_thread.count > 0) {
        ++t_thread.count;
        return;
    }
    t_thread.env = env;
    t_thread.count = 1;
    // A thread running a native method is already known to the VM, so the last leave must not
    // detach it.
    t_thread.attachedByRuntime = false;
    t_thread.vm = nullptr;
}

bool RoxJavaFailed(JNIEnv* env, std::string_view what) {
    if (!env->ExceptionCheck()) return false;
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the exception is described, because the calls below may not be made with one
    // pending. The reference taken above keeps the object reachable.
    env->ExceptionClear();
    std::string text(what);
    if (thrown) {
        RoxJavaLocalRef<jclass> type(env, env->GetObjectClass(thrown));
        jmethodID toString = type ? env->GetMethodID(type.Get(), "toString", "()Ljava/lang/String;") : nullptr;
        RoxJavaLocalRef<jstring> described(
            env, toString ? static_cast<jstring>(env->CallObjectMethod(thrown, toString)) : nullptr);
        // Finding or calling toString can itself throw. That second exception is dropped, and the
        // report then carries only what.
        env->ExceptionClear();
        if (described) {
            if (const char* chars = env->GetStringUTFChars(described.Get(), nullptr)) {
                // With what as "open", an IOException with the message "gone" is reported as
                // "open: java.io.IOException: gone".
                text += ": ";
                text += chars;
                env->ReleaseStringUTFChars(described.Get(), chars);
            }
        }
        env->DeleteLocalRef(thrown);
    }
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, text);
    return true;
}

// A host must call this before any environment is known; later calls change nothing, and the
// result is not passed on.
ROX_EXPORT void ROX_setJavaEnvironment(RoxJavaVmEntry vm, RoxJavaAttachEntry attach, RoxJavaDetachEntry detach,
                                       RoxJavaEnterEntry enter, RoxJavaLeaveEntry leave) {
    (void)RoxJavaEnvironment::SetEntries(vm, attach, detach, enter, leave);
}
