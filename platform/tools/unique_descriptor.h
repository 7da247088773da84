// Owns one file descriptor and closes it when it goes.
#pragma once

#include <unistd.h>

namespace tools {

class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int fd = -1) : fd_(fd) {}
    ~UniqueDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;

    int Get() const { return fd_; }
    bool IsValid() const { return fd_ >= 0; }
    // Closes the one held and takes fd.
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now, so that a failing close (a late write error) is seen.
    bool Close() {
        const int fd = Release();
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace tools
