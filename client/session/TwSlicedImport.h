// Stores an import a slice at a time, one slice a turn of the event loop, so
// the window repaints and answers meanwhile however large the import. A
// slice aims at kSliceMilliseconds of the GUI thread (kMaxSliceItems items
// at most); the next one is as long as the last one's items took for that
// aim, growing at most twofold. The writes of a slice share their storage's
// commits: the GUI thread does not wait for the disk, and the next slice
// starts only once the last one is stored. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/timer.h"

class TwSlicedImport {
public:
    static constexpr int kSliceMilliseconds = 10;
    static constexpr uint32_t kMaxSliceItems = 32;

    // Stores at most count items (count > 0) and returns how many it took;
    // 0 when none were left. May throw: the import then ends with the reason.
    using Store = std::function<uint32_t(uint32_t count)>;
    // Called once when the import ends: why is empty when every item was
    // stored, else why it stopped (a slice threw, its writes failed).
    using End = std::function<void(const std::string& why)>;

    TwSlicedImport();
    // Stops a running import; its End is not called.
    ~TwSlicedImport();
    TwSlicedImport(const TwSlicedImport&) = delete;
    TwSlicedImport& operator=(const TwSlicedImport&) = delete;

    // Starts an import, its first slice on a later turn; a running one is
    // stopped first, without its End.
    void Start(Store store, End end);
    // Stops the running import without its End.
    void Cancel();
    bool IsRunning() const { return job_ != nullptr; }
    // Items stored so far by the running or last import.
    uint64_t GetStoredItems() const { return storedItems_; }

private:
    struct Job;

    void StoreSlice(const std::shared_ptr<Job>& job);
    void Finish(const std::shared_ptr<Job>& job, const std::string& why);

    std::shared_ptr<Job> job_;
    uint64_t storedItems_ = 0;
    gui::Timer sliceTimer_;  // the next slice, on a later turn of the loop
    // Posted calls run only while this lives; they hold it weakly.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
