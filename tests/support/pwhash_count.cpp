// Preloaded into a twserver by tests: counts the password verifications the
// server makes, one byte appended to the file TW_PWHASH_COUNT_FILE names per
// verification, so a test can tell how much work a refused login cost
// without timing it. Everything else goes to the real library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int crypto_pwhash_str_verify(const char* hash, const char* password, unsigned long long length) {
    using Verify = int (*)(const char*, const char*, unsigned long long);
    static const Verify real = reinterpret_cast<Verify>(dlsym(RTLD_NEXT, "crypto_pwhash_str_verify"));
    if (const char* file = std::getenv("TW_PWHASH_COUNT_FILE")) {
        const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (::write(fd, "v", 1) != 1) {
                // A count that cannot be written shows as a missing one.
            }
            ::close(fd);
        }
    }
    return real != nullptr ? real(hash, password, length) : -1;
}
