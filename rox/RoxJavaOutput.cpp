/*
 * Hands native bytes to a Java OutputStream: the constructor finds its write method and pins the
 * stream, and each Write copies the bytes into a new Java array.
 */
#include "rox/RoxJavaOutput.h"

#include "rox/RoxJavaEnvironment.h"

#include <climits>

RoxJavaOutput::RoxJavaOutput(JNIEnv* env, jobject output) {
    if (!env || !output) return;
    jclass type = RoxJavaEnvironment::GetClass(env, RoxJavaEnvironment::kOutputStreamClass);
    if (!type || !env->IsInstanceOf(output, type) || env->GetJavaVM(&vm_) != JNI_OK) return;
    write_ = env->GetMethodID(type, "write", "([B)V");
    if (!write_) {
        env->ExceptionClear();
        return;
    }
    // Taken last, so an early return leaves no reference to delete.
    stream_ = env->NewGlobalRef(output);
}

long RoxJavaOutput::Write(const void* data, size_t n) {
    // Java array lengths are 32-bit, so a larger n is refused, not cut.
    if (!IsValid() || n > INT_MAX) return -1;
    RoxJavaAttach attach(vm_);
    JNIEnv* env = attach.Get();
    if (!env) return -1;
    RoxJavaLocalRef<jbyteArray> array(env, env->NewByteArray(static_cast<jsize>(n)));
    if (!array) {
        env->ExceptionClear();
        return -1;
    }
    env->SetByteArrayRegion(array.Get(), 0, static_cast<jsize>(n), static_cast<const jbyte*>(data));
    env->CallVoidMethod(stream_, write_, array.Get());
    if (RoxJavaFailed(env, "the Java peer's write threw")) return -1;
    return static_cast<long>(n);
}

void RoxJavaOutput::Release(JNIEnv* env) {
    // The destructor deletes nothing, so the owner calls this first, with an env.
    if (stream_ && env) env->DeleteGlobalRef(stream_);
    stream_ = nullptr;
    write_ = nullptr;
}
