// The Java side of a RoxJavaStream's writes: a global reference to a Java
// OutputStream and its write([B)V, called on the writing thread (attached
// for the call). Tests put a stand-in in its place.
#pragma once

#include <jni.h>

#include <cstddef>

class RoxJavaOutput {
public:
    RoxJavaOutput() = default;
    // A global reference to output; IsValid() is false when it has no write.
    RoxJavaOutput(JNIEnv* env, jobject output);
    virtual ~RoxJavaOutput() = default;
    RoxJavaOutput(const RoxJavaOutput&) = delete;
    RoxJavaOutput& operator=(const RoxJavaOutput&) = delete;

    bool IsValid() const { return stream_ && write_; }
    // n, or -1 when the Java write threw (the exception is reported and
    // cleared) or no thread could be attached.
    virtual long Write(const void* data, size_t n);
    // Deletes the global reference.
    virtual void Release(JNIEnv* env);

private:
    JavaVM* vm_ = nullptr;
    jobject stream_ = nullptr;
    jmethodID write_ = nullptr;
};
