// A stream between the runtime and a Java peer in this process's VM. Bytes
// to the peer go to a Java OutputStream (RoxJavaOutput); bytes from the peer
// arrive through the native writeImpl as chunks in a queue that reads
// consume. Made for "java://" + class URLs (ConnectJavaComponent connects
// the named component) and by the native openImpl, which serves a native
// module to Java code.
//
// Safe forms: Java holds a stream by a handle ("nativeImpl"), never by its
// address. Every native looks the handle up in the table of live streams
// and holds the stream in use while it works, and a stream leaves the table
// and waits out other threads' uses before it is freed: a stale or forged
// handle finds nothing. Close marks the stream closed, wakes its readers
// and waits until no other thread is inside the receive driver, so the
// owner can go on tearing down what the driver uses.
#pragma once

#include "rox/RoxJavaOutput.h"
#include "rox/RoxStream.h"

#include <jni.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class RoxJavaStream : public RoxStream {
public:
    // Called with the byte count after every chunk that arrives.
    using ReceiveDriver = std::function<void(size_t)>;

    // State 0, no output, an empty queue, a new handle in the table.
    RoxJavaStream();
    ~RoxJavaStream() override;

    uint64_t GetHandle() const { return handle_; }

    // A live stream by handle, held in use while the Use lives.
    class Use {
    public:
        explicit Use(uint64_t handle);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        explicit operator bool() const { return stream_ != nullptr; }
        RoxJavaStream* operator->() const { return stream_; }
        RoxJavaStream* Get() const { return stream_; }

    private:
        RoxJavaStream* stream_ = nullptr;
    };

    void SetUrl(std::string url);
    void SetName(std::string name);
    const std::string& GetName() const { return name_; }
    // Replaces the output (a previous one is released through env).
    void SetOutput(JNIEnv* env, std::unique_ptr<RoxJavaOutput> output);
    // Keeps a global reference to the Java environment object of a component.
    void SetJavaEnvironmentObject(JNIEnv* env, jobject object);
    // Drops the output and the Java environment object.
    void ReleaseJavaResources(JNIEnv* env);

    // 1: the stream takes the driver.
    int SetReceiveDriver(ReceiveDriver driver);
    // Queues a chunk of bytes from the peer and wakes a reader.
    void Append(const void* data, size_t n);
    // Runs the receive driver with n, unless the stream is closed.
    void Drive(size_t n);

    // No output, or neither open nor ready.
    bool IsAtEnd() const;
    size_t GetQueuedBytes() const;
    size_t GetQueuedChunks() const;
    // Readers blocked waiting for bytes.
    size_t GetWaitingReaders() const;

    std::string GetLocalUrl() const override;
    std::string GetPeerUrl() const override;
    // Up to n bytes: fewer when the stream reaches its end, or when no
    // bytes come for silenceMs.
    size_t Read(void* buffer, size_t n, int silenceMs) override;
    size_t Write(const void* buffer, size_t n) override;

protected:
    void CloseObject() override;

private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> data;
        size_t length = 0;
        size_t consumed = 0;
    };

    void EndUse();
    void StopDriver();

    const uint64_t handle_;
    std::string name_;
    std::string url_;

    // Held across a Java write, so the output is not released under it.
    std::recursive_mutex writeLock_;
    std::unique_ptr<RoxJavaOutput> output_;  // guarded by writeLock_
    jobject javaEnvironment_ = nullptr;      // guarded by writeLock_
    JavaVM* vm_ = nullptr;                   // guarded by writeLock_
    std::atomic<bool> hasOutput_{false};

    mutable std::mutex queueLock_;
    std::condition_variable data_;
    std::deque<Chunk> queue_;  // guarded by queueLock_
    size_t queuedBytes_ = 0;   // guarded by queueLock_
    size_t waiting_ = 0;       // guarded by queueLock_
    bool closed_ = false;      // guarded by queueLock_

    std::mutex driverLock_;
    std::condition_variable driverIdle_;
    ReceiveDriver driver_;     // guarded by driverLock_
    bool driverStopped_ = false;  // guarded by driverLock_
    size_t driverCalls_ = 0;   // guarded by driverLock_

    std::mutex useLock_;
    std::condition_variable unused_;
    size_t uses_ = 0;  // guarded by useLock_
};

// Registers the three natives on the Java class of the native half.
bool RoxJavaRegisterNatives(JNIEnv* env, jclass implClass);

// Starts the VM when needed, makes the named component and connects it to
// stream: 1 when connected, else 0. The third argument is not used.
int ConnectJavaComponent(RoxJavaStream* stream, const char* className, void* unused);

// A name openImpl takes: a plain module file name, no path.
bool RoxJavaIsPlainModuleName(std::string_view name);

extern "C" {
JNIEXPORT jboolean JNICALL Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_openImpl(
    JNIEnv* env, jobject self, jstring name, jobject output);
JNIEXPORT jint JNICALL Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_writeImpl(
    JNIEnv* env, jobject self, jbyteArray data, jint offset, jint length);
JNIEXPORT void JNICALL Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_closeImpl(JNIEnv* env,
                                                                                                     jobject self);
}
