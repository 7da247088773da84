/*
 * Compares the effective user id with root and the profile manager's user, unless a forced answer
 * is set, which one atomic holds for the whole process.
 */
#include "daemons/manager/AdministrationRight.h"

#include "daemons/manager/PipeConnection.h"

#include <unistd.h>

#include <atomic>

namespace {

// 0 the real check, 1 forced yes, 2 forced no.
std::atomic<int> g_forced{0};

}  // namespace

bool AdministrationRight::IsGranted() {
    if (const int forced = g_forced.load(); forced != 0) return forced == 1;
    const uid_t self = ::geteuid();
    return self == 0 || self == GetProfileManagerUser();
}

void AdministrationRight::ForceForTesting(std::optional<bool> answer) {
    g_forced.store(!answer ? 0 : (*answer ? 1 : 2));
}
