// Keeps one setup at a time at the daemon profile: an installation or a
// removal reads the profile's daemon records, decides whether they are
// another installation's, and changes them; two runs at once would both see
// the records free and the later one would repoint the earlier one's
// without asking. The lock is an open-file-description lock on a file
// beside the profile, so it goes with the process however that ends, and
// its file names the process that holds it.
#pragma once

#include <string>

class SetupLock {
public:
    // profileFile: the daemon profile's full name.
    explicit SetupLock(const std::string& profileFile);
    ~SetupLock();
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;

    // Takes the lock without waiting; false with why (naming the holder
    // when another setup has it).
    bool Take(std::string& why);

    // The lock file of profileFile.
    static std::string FileName(const std::string& profileFile);

private:
    const std::string file_;
    int fd_ = -1;
};
