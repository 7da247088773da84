// qschdled: runs the configured scheduling servers, one program per enabled
// server with its port, configuration folder and data folder, restarted
// whenever it ends, and passes stop, pause and continue on to them.
//
// Paths from the profile are trusted only after a check, at every request
// and again at start (the profile can be edited by hand): "Binary" must be
// a program of the install's bin folder, and the folders absolute without
// "..". Data folders are made for the owner only.
#pragma once

#include "daemons/qschdled/ServerRunner.h"
#include "daemons/skeleton/DaemonSkeleton.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScheduleServerDaemon final : public DaemonSkeleton {
public:
    static constexpr uint32_t kServerEntries = 10;
    static constexpr uint32_t kPropertyCount = 2 + 4 * kServerEntries;

    // Verification codes.
    enum Code : uint32_t {
        kAccepted = 0,
        kUnknownProperty = 1,
        kEmptyDataDir = 2,
        kZeroPort = 3,
        kEmptyConfigDir = 4,
        kEmptyBinary = 5,
        kBinaryOutsideBin = 6,
        kPathNotAbsolute = 7,
    };

    ScheduleServerDaemon();
    ~ScheduleServerDaemon() override;

    uint32_t PropertyCount() override { return kPropertyCount; }
    using DaemonSkeleton::GetProperties;
    uint32_t GetProperties(std::vector<DaemonPropertyValue>& values, uint32_t capacity) override;

    // The ports of the servers the last start made runners for, in order.
    std::vector<uint32_t> GetRunnerPorts() const;

    // The program a "Binary" value names: a file of the install's bin
    // folder (a bare name resolves there); nothing for anything else.
    static std::optional<std::string> LocateBinary(const std::string& binary);
    // Whether path is absolute and holds no ".." step.
    static bool IsSafeFolder(const std::string& path);

protected:
    bool VerifyProperty(const DaemonPropertyValue& value, int flag, uint32_t& code,
                        std::string& message) override;
    bool Initialize() override;
    void ReleaseResources() override;
    void StartThreads() override;
    void PauseThreads() override;
    void ContinueThreads() override;
    void StopThreads() override;

private:
    std::vector<std::unique_ptr<ServerRunner>> runners_;  // changed by the control operations only
};
