// An owning array of jobs with a 16-bit count; slots may be empty.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/dataview/TwJob.h"

class TwJobList {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;

    // Appends a job or an empty slot; false (and the job destroyed) when full.
    bool Append(std::unique_ptr<TwJob> job);
    uint16_t Count() const { return static_cast<uint16_t>(jobs_.size()); }
    // The job in a slot; null for an empty slot or a position past the end.
    TwJob* Get(uint16_t position) const;
    // Destroys the jobs in the count slots from start and removes the slots;
    // a range reaching past the end stops at the end.
    void DeleteRange(uint16_t start, uint16_t count);

private:
    std::vector<std::unique_ptr<TwJob>> jobs_;
};
