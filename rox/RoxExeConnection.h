// A server that is a program of the install's bin folder ("exe" URLs):
// "exe://program arguments|NAME=value|...". Resolving a name starts the
// program, when it is not running for this connection, with one end of a
// socket pair as its descriptor 3 and the items after "|" as environment
// entries; the program serves this process over that socket, and the name
// is asked of it as of any peer. With a log-on in the environment the
// program runs as that user, or does not start at all.
//
// The program is this process's own server over the pair, not a successor
// taking over the peer's socket: nothing of the self connection is stopped
// and the caller is not asked to send again.
//
// Refused at open: a program outside the bin folder, an entry with a bad
// name or a loader variable (LD_*).
#pragma once

#include "platform/os2/program_start.h"
#include "rox/RoxConnection.h"

#include <mutex>
#include <string>
#include <vector>

class RoxExeConnection : public RoxConnection {
public:
    RoxExeConnection(RoxEnvironment& environment, std::string url, std::string logonUser);
    ~RoxExeConnection() override;

    // Ends the program's connection and the program.
    void Destroy() override;
    // True when the URL names a program that may be started.
    bool Open() override;
    void EnterBlockMode(uint32_t) override {}
    void LeaveBlockMode() override {}
    void FlushBlock() override {}
    const char* GetLocalHostName() override { return nullptr; }
    int Resolve(const char* name, const Rik& key, RoxIfc* out) override;
    uint32_t GetOwnIdentifier() const override { return identifier_; }

private:
    // Starts the program and connects to it unless that is done; true when
    // connected.
    bool StartLocked();
    void EndProgramLocked();

    const uint32_t identifier_;
    const std::string logonUser_;
    os2::ProgramStart command_;
    bool valid_ = false;
    std::mutex startLock_;
    os2::Process process_;  // guarded by startLock_
};
