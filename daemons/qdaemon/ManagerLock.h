// The lock that keeps one daemon manager per daemon profile. The manager's
// pipe and its lock live in the runtime folder, which a second login of the
// same user (another XDG_RUNTIME_DIR) does not share; the profile it would
// serve is the same, so the manager also holds a lock on a file beside the
// profile for its whole life. The file says which process holds it and
// from which runtime folder, so a refusal can name the manager that runs.
//
// An open-file-description lock: it goes with the process however that
// ends, and it can be looked at without being taken.
#pragma once

#include <string>

class ManagerLock {
public:
    enum Result { kTaken, kHeld, kFailed };

    // profileFile: the daemon profile's full name.
    explicit ManagerLock(const std::string& profileFile);
    ~ManagerLock();
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;

    // Takes the lock and writes this process and runtimeFolder into its
    // file. kHeld: another manager holds it, why names it; kFailed: why
    // says what failed.
    Result Take(const std::string& runtimeFolder, std::string& why);
    void Release();

    // Who holds the lock of profileFile ("process N, runtime folder R"),
    // or empty when nobody does.
    static std::string Holder(const std::string& profileFile);

private:
    const std::string file_;
    int fd_ = -1;
};
