/*
 * Carries bytes between native streams and Java objects in one process. A stream starts either in
 * ConnectJavaComponent, where native code makes a Java component, or in openImpl, where Java asks
 * for a native module. From then on the peer's bytes go from writeImpl through Append into the
 * queue that Read empties, with Drive telling the receiver, while Write sends bytes the other way.
 * A table ties Java's handle to the live stream. Closing wakes readers before it waits for the
 * driver, and the destructor takes the stream out of the table before it waits for uses.
 */
#include "rox/RoxJavaStream.h"

#include "platform/tools/diagnostics.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxJavaEnvironment.h"
#include "rox/RoxSelfConnection.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

constexpr const char* kComponent = "RoxJavaStream";
constexpr const char* kNativeUrlScheme = "native://";
constexpr const char* kJavaUrlScheme = "java://";
constexpr const char* kModuleUrlScheme = "dll://";
constexpr size_t kMaxModuleName = 255;
constexpr size_t kMaxClassName = 1024;
constexpr size_t kLocalNameBytes = 32;

// The live streams by handle; handles are never reused.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<uint64_t, RoxJavaStream*>& Table() {
    static std::unordered_map<uint64_t, RoxJavaStream*> table;
    return table;
}
// Starts at 1, so 0 in Java's nativeImpl field can mean that no stream is held.
std::atomic<uint64_t> g_nextHandle{1};

// Streams the calling thread holds in use, and those whose driver it runs:
// a stream torn down from inside one of its own uses waits only for the
// other threads.
thread_local std::vector<const RoxJavaStream*> t_uses;
thread_local std::vector<const RoxJavaStream*> t_driving;

size_t CountOf(const std::vector<const RoxJavaStream*>& list, const RoxJavaStream* stream) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), stream));
}

void EraseOne(std::vector<const RoxJavaStream*>& list, const RoxJavaStream* stream) {
    // Searches from the back to drop the newest entry. For [A, B, A] and A the reverse search
    // stops at index 2, and the base of the next reverse position is the forward iterator to that
    // same index 2.
    const auto found = std::find(list.rbegin(), list.rend(), stream);
    if (found != list.rend()) list.erase(std::next(found).base());
}

// The environments that serve a stream opened by Java.
struct OpenedStream {
    // The served environment is cloned from this one and has to go first. Members are destroyed in
    // reverse order, so an OpenedStream that is simply dropped keeps to that too.
    std::unique_ptr<RoxEnvironment> local;
    std::unique_ptr<RoxEnvironment> served;
};
std::mutex& OpenedLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<uint64_t, OpenedStream>& Opened() {
    static std::unordered_map<uint64_t, OpenedStream> opened;
    return opened;
}

std::string StringOf(JNIEnv* env, jstring text) {
    if (!text) return {};
    const char* chars = env->GetStringUTFChars(text, nullptr);
    // A null result leaves an exception pending, which is cleared so that later JNI calls are
    // allowed. The caller sees an empty string, which the module name check refuses.
    if (!chars) {
        env->ExceptionClear();
        return {};
    }
    std::string result(chars);
    env->ReleaseStringUTFChars(text, chars);
    return result;
}

jfieldID NativeImplField(JNIEnv* env, jobject self) {
    if (!self) return nullptr;
    RoxJavaLocalRef<jclass> type(env, env->GetObjectClass(self));
    jfieldID field = env->GetFieldID(type.Get(), "nativeImpl", "J");
    // A class without the field raises a Java exception; with it cleared, the natives can report
    // failure through their own return values.
    if (!field) env->ExceptionClear();
    return field;
}

// A component class name as Java writes it: dotted identifiers.
bool IsJavaClassName(std::string_view name) {
    // Slashes are refused along with empty parts: "a.b$C" passes, while "a/b", ".a" and "a..b" do
    // not. ConnectJavaComponent relies on this when it turns the dots into slashes for FindClass.
    if (name.empty() || name.size() > kMaxClassName || name.front() == '.' || name.back() == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '$' || c == '.';
        if (!ok) return false;
    }
    return name.find("..") == std::string_view::npos;
}

// The name a component's connection is made with: "rox" and the process
// number, cut at its last '.'.
std::string LocalName() {
    std::string name = "rox" + std::to_string(getpid());
    // Keeps at most 31 characters, one fewer than kLocalNameBytes. Process 4321 gives "rox4321", 7
    // characters without a dot, so neither cut changes it.
    if (name.size() >= kLocalNameBytes) name.resize(kLocalNameBytes - 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

// Ends the stream behind handle: marks it closed and wakes its reader
// before the environments that serve it go (their reader threads are
// joined then), so this never waits on a blocked read.
void CloseHandle(JNIEnv* env, uint64_t handle) {
    OpenedStream opened;
    {
        // The entry is moved out under the lock and torn down after it, so joining threads does
        // not block other opens and closes. If two threads close the same handle, only one gets
        // the environments. A stream from ConnectJavaComponent has no entry here, so for it only
        // the steps on the stream itself apply.
        std::lock_guard<std::mutex> hold(OpenedLock());
        if (auto found = Opened().find(handle); found != Opened().end()) {
            opened = std::move(found->second);
            Opened().erase(found);
        }
    }
    {
        // This scope ends the use before the environments go. The stream's destructor does not
        // wait for uses of its own thread, so a Use still alive here would later touch a freed
        // stream.
        RoxJavaStream::Use stream(handle);
        if (stream) {
            stream->Close();
            stream->ReleaseJavaResources(env);
        }
    }
    // The peer's connection goes first: its reader thread is joined while
    // the modules a request it still runs may call are loaded.
    if (opened.served) (void)opened.served->DeregisterServer(opened.served->RegisterSelfAsServer());
    opened.served.reset();
    opened.local.reset();
}

bool OpenModule(JNIEnv* env, jobject self, jfieldID field, jstring name, jobject output) {
    const std::string module = StringOf(env, name);
    if (!RoxJavaIsPlainModuleName(module)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "openImpl refused a module name that is not plain");
        return false;
    }
    auto stream = std::make_unique<RoxJavaStream>();
    const uint64_t handle = stream->GetHandle();
    // Java gets the handle before serving starts, because the peer may answer through writeImpl as
    // soon as the first bytes reach its output. A failure below sets the field back to 0.
    env->SetLongField(self, field, static_cast<jlong>(handle));
    auto javaOutput = std::make_unique<RoxJavaOutput>(env, output);
    bool ok = javaOutput->IsValid();
    if (ok) {
        stream->SetOutput(env, std::move(javaOutput));
        stream->SetName(module);
        stream->SetUrl(kNativeUrlScheme + module);
        // Output and state are both set before the stream is handed over: without either one
        // IsAtEnd is true and a Read returns 0 at once.
        stream->SetState(RoxStream::kReady);
        OpenedStream opened;
        opened.local = std::make_unique<RoxEnvironment>(0);
        (void)opened.local->RegisterSelfAsServer();
        ok = opened.local->RegisterServer(kModuleUrlScheme + module) != nullptr;
        if (ok) {
            // The stream passes to the served environment here, and the natives reach it only by
            // handle from now on. The entry in Opened keeps both environments alive until
            // CloseHandle takes it out.
            opened.served = RoxEnvironment::Clone(*opened.local, std::move(stream));
            std::lock_guard<std::mutex> hold(OpenedLock());
            Opened()[handle] = std::move(opened);
        }
    }
    if (!ok) {
        // Releasing through the env at hand leaves the destructor nothing to release, so it need
        // not attach the thread.
        if (stream) stream->ReleaseJavaResources(env);
        stream.reset();
        env->SetLongField(self, field, 0);
    }
    return ok;
}

}  // namespace

RoxJavaStream::RoxJavaStream() : handle_(g_nextHandle.fetch_add(1)) {
    SetState(0);
    // Entered in the table only once its state is set, so a lookup from another thread does not
    // meet a stream without one.
    std::lock_guard<std::mutex> hold(TableLock());
    Table()[handle_] = this;
}

RoxJavaStream::~RoxJavaStream() {
    {
        // First of all the stream leaves the table, so no new Use can begin and the count awaited
        // below can only fall.
        std::lock_guard<std::mutex> hold(TableLock());
        Table().erase(handle_);
    }
    StopDriver();
    {
        std::unique_lock<std::mutex> hold(useLock_);
        // Uses held by this thread cannot end while it waits here, so they are discounted. With
        // three uses, one of them its own, the wait ends when uses_ has fallen to 1.
        unused_.wait(hold, [&] { return uses_ <= CountOf(t_uses, this); });
    }
    JavaVM* vm = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(writeLock_);
        vm = vm_;
        // With nothing left to release, vm stays null and the thread is not attached to the VM
        // just for this.
        if (!output_ && !javaEnvironment_) vm = nullptr;
    }
    if (vm) {
        RoxJavaAttach attach(vm);
        // If attaching failed the env is null; the pointers are then dropped without deleting the
        // global references.
        ReleaseJavaResources(attach.Get());
    }
}

RoxJavaStream::Use::Use(uint64_t handle) {
    // The table lock is held until the use is counted. The destructor needs the same lock to erase
    // its entry, so it cannot free the stream between the lookup and the increment. The order is
    // table lock, then useLock_; code that needs both has to keep it.
    std::lock_guard<std::mutex> hold(TableLock());
    const auto found = Table().find(handle);
    if (found == Table().end()) return;
    stream_ = found->second;
    std::lock_guard<std::mutex> use(stream_->useLock_);
    ++stream_->uses_;
    t_uses.push_back(stream_);
}

RoxJavaStream::Use::~Use() {
    if (!stream_) return;
    EraseOne(t_uses, stream_);
    // This has to come last: once the count drops, a destructor waiting on another thread may go
    // on and free the stream.
    stream_->EndUse();
}

void RoxJavaStream::EndUse() {
    std::lock_guard<std::mutex> hold(useLock_);
    --uses_;
    // Notified under the lock, so a waiting destructor cannot leave its wait and destroy unused_
    // while this call still runs.
    unused_.notify_all();
}

void RoxJavaStream::SetUrl(std::string url) { url_ = std::move(url); }

void RoxJavaStream::SetName(std::string name) { name_ = std::move(name); }

void RoxJavaStream::SetOutput(JNIEnv* env, std::unique_ptr<RoxJavaOutput> output) {
    std::unique_ptr<RoxJavaOutput> previous;
    {
        std::lock_guard<std::recursive_mutex> hold(writeLock_);
        previous = std::move(output_);
        output_ = std::move(output);
        if (env && !vm_ && env->GetJavaVM(&vm_) != JNI_OK) vm_ = nullptr;
        hasOutput_ = output_ != nullptr;
        // Released explicitly, since destroying a RoxJavaOutput does not delete its global
        // reference.
        if (previous) previous->Release(env);
    }
    // hasOutput_ changes outside queueLock_. Taking the lock before notifying closes the gap in
    // which a reader has checked its condition but is not yet asleep, and would miss the wakeup.
    std::lock_guard<std::mutex> hold(queueLock_);
    data_.notify_all();
}

void RoxJavaStream::SetJavaEnvironmentObject(JNIEnv* env, jobject object) {
    std::lock_guard<std::recursive_mutex> hold(writeLock_);
    if (!env) return;
    if (!vm_ && env->GetJavaVM(&vm_) != JNI_OK) vm_ = nullptr;
    // The old reference is deleted before the new one is made, so object must be a reference of
    // the caller's own, not the one held here.
    if (javaEnvironment_) env->DeleteGlobalRef(javaEnvironment_);
    javaEnvironment_ = object ? env->NewGlobalRef(object) : nullptr;
}

void RoxJavaStream::ReleaseJavaResources(JNIEnv* env) {
    {
        // A write in progress on another thread finishes first.
        std::lock_guard<std::recursive_mutex> hold(writeLock_);
        if (output_) output_->Release(env);
        output_.reset();
        // Makes IsAtEnd true, so the readers woken below return with what they have so far.
        hasOutput_ = false;
        if (javaEnvironment_ && env) env->DeleteGlobalRef(javaEnvironment_);
        javaEnvironment_ = nullptr;
    }
    std::lock_guard<std::mutex> hold(queueLock_);
    data_.notify_all();
}

int RoxJavaStream::SetReceiveDriver(ReceiveDriver driver) {
    std::lock_guard<std::mutex> hold(driverLock_);
    // A call already running in Drive works on its own copy and finishes with the old driver.
    driver_ = std::move(driver);
    return 1;
}

void RoxJavaStream::Append(const void* data, size_t n) {
    // Empty chunks are kept out, so a queue that is not empty always has at least one byte for
    // Read.
    if (n == 0) return;
    Chunk chunk;
    // Allocation and copy happen before queueLock_ is taken, so a large chunk does not hold up
    // readers.
    chunk.data = std::make_unique<uint8_t[]>(n);
    std::memcpy(chunk.data.get(), data, n);
    chunk.length = n;
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.push_back(std::move(chunk));
    queuedBytes_ += n;
    data_.notify_all();
}

void RoxJavaStream::Drive(size_t n) {
    ReceiveDriver driver;
    {
        std::lock_guard<std::mutex> hold(driverLock_);
        if (driverStopped_ || !driver_) return;
        // The driver runs from a copy and without driverLock_, so it may itself set a new driver
        // or close the stream. The count taken under the lock is what StopDriver waits on.
        driver = driver_;
        ++driverCalls_;
    }
    t_driving.push_back(this);
    try {
        driver(n);
    } catch (...) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the receive driver failed");
    }
    EraseOne(t_driving, this);
    std::lock_guard<std::mutex> hold(driverLock_);
    --driverCalls_;
    driverIdle_.notify_all();
}

void RoxJavaStream::StopDriver() {
    std::unique_lock<std::mutex> hold(driverLock_);
    // Set under the same lock that Drive checks, so no call starts after this point; nothing sets
    // it back.
    driverStopped_ = true;
    // Waits only for drivers on other threads. With two calls running, one of them on this thread,
    // it returns when driverCalls_ reaches 1; waiting for 0 would block a driver that closes its
    // own stream.
    driverIdle_.wait(hold, [&] { return driverCalls_ <= CountOf(t_driving, this); });
}

bool RoxJavaStream::IsAtEnd() const {
    const uint8_t state = GetState();
    // Takes no lock, because Read calls it while holding queueLock_; hasOutput_ is atomic for that
    // reason.
    return !hasOutput_ || (state != kOpen && state != kReady);
}

size_t RoxJavaStream::GetQueuedBytes() const {
    std::lock_guard<std::mutex> hold(queueLock_);
    return queuedBytes_;
}

size_t RoxJavaStream::GetQueuedChunks() const {
    std::lock_guard<std::mutex> hold(queueLock_);
    return queue_.size();
}

size_t RoxJavaStream::GetWaitingReaders() const {
    std::lock_guard<std::mutex> hold(queueLock_);
    return waiting_;
}

std::string RoxJavaStream::GetLocalUrl() const { return url_; }

std::string RoxJavaStream::GetPeerUrl() const { return url_; }

size_t RoxJavaStream::Read(void* buffer, size_t n, int silenceMs) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t copied = 0;
    std::unique_lock<std::mutex> hold(queueLock_);
    // Close or the end of the stream stops the loop even when bytes are still queued.
    while (copied < n && !closed_ && !IsAtEnd()) {
        if (queue_.empty()) {
            const auto ready = [&] { return !queue_.empty() || closed_ || IsAtEnd(); };
            ++waiting_;
            bool woken = true;
            if (silenceMs < 0) {
                data_.wait(hold, ready);
            } else {
                // The limit applies to each wait, not to the whole call, so a peer that keeps
                // sending can hold a reader longer than silenceMs. With 0 an empty queue ends the
                // read at once; a negative value waits without limit.
                woken = data_.wait_for(hold, std::chrono::milliseconds(silenceMs), ready);
            }
            --waiting_;
            if (!woken) break;
            continue;
        }
        Chunk& chunk = queue_.front();
        // Takes what both sides allow. With chunks of 5 and 3 bytes and n = 6, the first pass
        // takes 5 and pops the chunk, the second takes 1 and leaves it with consumed = 1;
        // queuedBytes_ goes from 8 to 2.
        const size_t take = std::min(n - copied, chunk.length - chunk.consumed);
        std::memcpy(out + copied, chunk.data.get() + chunk.consumed, take);
        chunk.consumed += take;
        queuedBytes_ -= take;
        copied += take;
        if (chunk.consumed == chunk.length) queue_.pop_front();
    }
    return copied;
}

size_t RoxJavaStream::Write(const void* buffer, size_t n) {
    // Recursive, because the Java write may call back into this stream on the same thread, and a
    // plain mutex would deadlock there.
    std::lock_guard<std::recursive_mutex> hold(writeLock_);
    if (!output_) return 0;
    const long written = output_->Write(buffer, n);
    // A failed Java write and a missing output both come back as 0 bytes written.
    return written < 0 ? 0 : static_cast<size_t>(written);
}

void RoxJavaStream::CloseObject() {
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        // Set before StopDriver waits: a driver on another thread may be blocked in Read on this
        // very stream, and it returns only once closed_ wakes it.
        closed_ = true;
        data_.notify_all();
    }
    StopDriver();
}

bool RoxJavaIsPlainModuleName(std::string_view name) {
    // The name becomes part of a module URL, so nothing that could form a path gets through:
    // "abc-1.x" passes, while "a/b", "a..b" and ".abc" are refused. The length test also makes
    // front() below valid.
    if (name.empty() || name.size() > kMaxModuleName || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return name.front() != '.';
}

// Works in three stages: makes a Java connection whose native half holds this stream's handle,
// creates the component and asks it to accept an environment, then fills in the connection and
// takes its output. A failure in the later stages is undone at the end; the stream object stays
// the caller's either way.
int ConnectJavaComponent(RoxJavaStream* stream, const char* className, void*) {
    if (!stream || !className || !IsJavaClassName(className)) return 0;
    JavaVM* vm = RoxJavaEnvironment::GetVm(stream, className);
    if (!vm) return 0;
    RoxJavaAttach attach(vm);
    JNIEnv* env = attach.Get();
    if (!env) return 0;
    jclass connectionType = RoxJavaEnvironment::GetClass(env, RoxJavaEnvironment::kConnectionClass);
    jclass implType = RoxJavaEnvironment::GetClass(env, RoxJavaEnvironment::kImplClass);
    jclass urlType = RoxJavaEnvironment::GetClass(env, RoxJavaEnvironment::kUrlClass);
    jclass environmentType = RoxJavaEnvironment::GetClass(env, RoxJavaEnvironment::kEnvironmentClass);
    if (!connectionType || !implType || !urlType || !environmentType) return 0;

    RoxJavaLocalRef<jstring> localName(env, env->NewStringUTF(LocalName().c_str()));
    jmethodID connectionInit = env->GetMethodID(connectionType, "<init>", "(Ljava/lang/String;)V");
    if (!connectionInit || RoxJavaFailed(env, "no connection constructor")) return 0;
    RoxJavaLocalRef<jobject> connection(env, env->NewObject(connectionType, connectionInit, localName.Get()));
    if (!connection || RoxJavaFailed(env, "the connection was not made")) return 0;
    jfieldID implField =
        env->GetFieldID(connectionType, "m_impl", "Lkelvarn/rox/sys/connection/ONativeConnection$ONativeImpl;");
    jfieldID nativeField = env->GetFieldID(implType, "nativeImpl", "J");
    if (!implField || !nativeField || RoxJavaFailed(env, "the connection lacks its native half")) return 0;
    RoxJavaLocalRef<jobject> impl(env, env->GetObjectField(connection.Get(), implField));
    if (!impl) return 0;
    // Set before Java code can reach the connection, so a writeImpl call finds the stream. It is
    // cleared again when connecting fails.
    env->SetLongField(impl.Get(), nativeField, static_cast<jlong>(stream->GetHandle()));

    const std::string url = kJavaUrlScheme + std::string(className);
    stream->SetUrl(url);
    bool connected = false;
    jmethodID environmentInit = env->GetMethodID(environmentType, "<init>", "(I)V");
    // NewObject is skipped when the constructor lookup failed. A null result then makes every
    // following step fall through to the failure branch.
    RoxJavaLocalRef<jobject> javaEnvironment(env, environmentInit && !RoxJavaFailed(env, "no environment constructor")
                                               ? env->NewObject(environmentType, environmentInit, 0)
                                               : nullptr);
    std::string slashed(className);
    // FindClass takes slashes, so "a.b.C" is looked up as "a/b/C".
    std::replace(slashed.begin(), slashed.end(), '.', '/');
    RoxJavaLocalRef<jclass> componentType(env, javaEnvironment ? env->FindClass(slashed.c_str()) : nullptr);
    if (componentType) {
        jmethodID componentInit = env->GetMethodID(componentType.Get(), "<init>", "()V");
        // Looked up only when the constructor was found, since JNI does not allow another lookup
        // while the first one's exception is pending.
        jmethodID initialize = componentInit ? env->GetMethodID(componentType.Get(), "initializeComponent",
                                                                "(Lkelvarn/rox/OEnvironment;)Z")
                                             : nullptr;
        if (componentInit && initialize) {
            RoxJavaLocalRef<jobject> component(env, env->NewObject(componentType.Get(), componentInit));
            if (component && !RoxJavaFailed(env, "the component was not made")) {
                connected = env->CallBooleanMethod(component.Get(), initialize, javaEnvironment.Get()) == JNI_TRUE;
                // The value returned by a call that threw means nothing, so it is overridden here.
                if (RoxJavaFailed(env, "the component's initializeComponent threw")) connected = false;
            }
        }
    }
    (void)RoxJavaFailed(env, "the component " + std::string(className) + " was not connected");

    if (connected) {
        jfieldID status = env->GetFieldID(connectionType, "m_status", "I");
        jfieldID connectedValue = env->GetStaticFieldID(connectionType, "CONNECTED", "I");
        jfieldID localUrl = env->GetFieldID(connectionType, "m_localUrl", "Lkelvarn/rox/sys/OUrl;");
        jfieldID remoteUrl = env->GetFieldID(connectionType, "m_remoteUrl", "Lkelvarn/rox/sys/OUrl;");
        jfieldID outputField = env->GetFieldID(
            connectionType, "m_outputStream", "Lkelvarn/rox/sys/connection/ONativeConnection$ONativeOutputStream;");
        jmethodID urlInit = env->GetMethodID(urlType, "<init>", "(Ljava/lang/String;)V");
        jmethodID connectedInit = env->GetMethodID(environmentType, "<init>",
                                                   "(Lkelvarn/rox/OEnvironment;Lkelvarn/rox/sys/IConnection;)V");
        connected = status && connectedValue && localUrl && remoteUrl && outputField && urlInit && connectedInit &&
                    !RoxJavaFailed(env, "the connection lacks a member");
        if (connected) {
            // The status value is read from the Java class itself, so it need not be repeated
            // here.
            env->SetIntField(connection.Get(), status, env->GetStaticIntField(connectionType, connectedValue));
            RoxJavaLocalRef<jstring> urlText(env, env->NewStringUTF(url.c_str()));
            RoxJavaLocalRef<jobject> urlObject(env, env->NewObject(urlType, urlInit, urlText.Get()));
            // One URL object serves as both ends, as GetLocalUrl and GetPeerUrl both return url_.
            env->SetObjectField(connection.Get(), localUrl, urlObject.Get());
            env->SetObjectField(connection.Get(), remoteUrl, urlObject.Get());
            RoxJavaLocalRef<jobject> output(env, env->GetObjectField(connection.Get(), outputField));
            auto javaOutput = std::make_unique<RoxJavaOutput>(env, output.Get());
            connected = javaOutput->IsValid() && !RoxJavaFailed(env, "the connection's output was not taken");
            if (connected) {
                stream->SetOutput(env, std::move(javaOutput));
                // Open, not ready: the transport's handshake follows.
                stream->SetState(RoxStream::kOpen);
                // This second environment joins the component's environment to the connection. The
                // stream keeps a global reference to it, because the local references here end
                // with this function.
                RoxJavaLocalRef<jobject> connectionEnvironment(
                    env, env->NewObject(environmentType, connectedInit, javaEnvironment.Get(), connection.Get()));
                connected = connectionEnvironment && !RoxJavaFailed(env, "the connection's environment was not made");
                if (connected) stream->SetJavaEnvironmentObject(env, connectionEnvironment.Get());
            }
        }
    }
    if (!connected) {
        // Undoes the connection on both sides: the stream loses its output and state, and Java's
        // handle goes to 0, so later writeImpl calls return -1. The URL stays set.
        stream->ReleaseJavaResources(env);
        stream->SetState(0);
        env->SetLongField(impl.Get(), nativeField, 0);
    }
    return connected ? 1 : 0;
}

bool RoxJavaRegisterNatives(JNIEnv* env, jclass implClass) {
    const JNINativeMethod methods[] = {
        {const_cast<char*>("openImpl"), const_cast<char*>("(Ljava/lang/String;Ljava/io/OutputStream;)Z"),
         reinterpret_cast<void*>(&Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_openImpl)},
        {const_cast<char*>("writeImpl"), const_cast<char*>("([BII)I"),
         reinterpret_cast<void*>(&Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_writeImpl)},
        {const_cast<char*>("closeImpl"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(&Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_closeImpl)},
    };
    // The count has to match the array above. Registration fails with a Java exception when a name
    // or signature differs from the class's native methods.
    if (env->RegisterNatives(implClass, methods, 3) == JNI_OK) return true;
    env->ExceptionClear();
    return false;
}

extern "C" JNIEXPORT jboolean JNICALL Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_openImpl(
    JNIEnv* env, jobject self, jstring name, jobject output) {
    RoxJavaEnter enter(env);
    jfieldID field = NativeImplField(env, self);
    if (!field) return JNI_FALSE;
    try {
        // Opening again on the same object first closes the stream it holds. The field is cleared
        // before that, so Java code that runs during the close finds no handle.
        if (const jlong held = env->GetLongField(self, field); held != 0) {
            env->SetLongField(self, field, 0);
            CloseHandle(env, static_cast<uint64_t>(held));
        }
        return OpenModule(env, self, field, name, output) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "openImpl failed");
        env->SetLongField(self, field, 0);
        return JNI_FALSE;
    }
}

extern "C" JNIEXPORT jint JNICALL Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_writeImpl(
    JNIEnv* env, jobject self, jbyteArray data, jint offset, jint length) {
    RoxJavaEnter enter(env);
    jfieldID field = NativeImplField(env, self);
    const jlong handle = field ? env->GetLongField(self, field) : 0;
    if (handle == 0 || !data || offset < 0 || length < 0) return -1;
    // Added in 64 bits: offset 2147483647 plus length 1 would overflow a jint, but here gives
    // 2147483648, which is greater than any array length.
    if (static_cast<int64_t>(offset) + length > env->GetArrayLength(data)) return -1;
    try {
        // Held until the function returns, so the stream is not freed by another thread between
        // Append and Drive.
        RoxJavaStream::Use stream(static_cast<uint64_t>(handle));
        if (!stream) return -1;
        std::vector<jbyte> bytes(static_cast<size_t>(length));
        env->GetByteArrayRegion(data, offset, length, bytes.data());
        stream->Append(bytes.data(), bytes.size());
        // Runs after Append, so the driver finds the bytes already queued. A length of 0 queues
        // nothing but still calls the driver with 0.
        stream->Drive(bytes.size());
        return length;
    } catch (...) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "writeImpl failed");
        return -1;
    }
}

extern "C" JNIEXPORT void JNICALL Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_closeImpl(
    JNIEnv* env, jobject self) {
    RoxJavaEnter enter(env);
    jfieldID field = NativeImplField(env, self);
    const jlong handle = field ? env->GetLongField(self, field) : 0;
    if (handle == 0) return;
    // Cleared before the close, so a repeated closeImpl returns early and a late writeImpl gets
    // -1.
    env->SetLongField(self, field, 0);
    try {
        CloseHandle(env, static_cast<uint64_t>(handle));
    } catch (...) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "closeImpl failed");
    }
}
