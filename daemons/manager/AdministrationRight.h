// Whether this process may administrate the daemons: it runs as root or as
// the manager's user (PipeConnection.h). The manager enforces the right
// itself (its pipe admits no other peer); tools ask here only to decide
// what they offer.
#pragma once

#include <optional>

class AdministrationRight {
public:
    AdministrationRight() = delete;

    static bool IsGranted();
    // Test support: answers with answer from now on; nullopt restores the
    // real check.
    static void ForceForTesting(std::optional<bool> answer);
};
