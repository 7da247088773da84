// Preloaded into a twserver by bench_server_churn: a thread of its own writes
// the process's heap in use (malloc's own count over every arena, and the
// blocks it mapped alone), with a sequence number, to the file
// TW_MALLOC_IN_USE_FILE names, every 50 ms, whole (a temporary file renamed
// over it). Resident memory also counts what the allocator keeps free; this
// is what the program holds. Nothing else changes.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char g_path[4096];
char g_temporary[4096 + 8];

void* WriteInUse(void*) {
    for (unsigned long long sequence = 1;; ++sequence) {
        const struct mallinfo2 info = mallinfo2();
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%llu %zu\n", sequence, info.uordblks + info.hblkhd);
        const int fd = ::open(g_temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool written = n > 0 && ::write(fd, line, static_cast<size_t>(n)) == n;
            ::close(fd);
            if (written) (void)::rename(g_temporary, g_path);
        }
        ::usleep(50 * 1000);
    }
    return nullptr;
}

__attribute__((constructor)) void StartWriter() {
    const char* path = std::getenv("TW_MALLOC_IN_USE_FILE");
    if (path == nullptr || *path == '\0' || std::strlen(path) >= sizeof g_path) return;
    std::strcpy(g_path, path);
    std::snprintf(g_temporary, sizeof g_temporary, "%s.tmp", path);
    // The thread takes no signal: the server's SIGTERM must reach the thread
    // that waits for it.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    (void)pthread_create(&thread, &attributes, WriteInUse, nullptr);
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
