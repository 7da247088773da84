// Writes to storage files made on a thread while a CommitScope lives there
// join their file's open commit group and return at once: kStorageOk then
// says the write is in the group, not yet that it is durable. The scope's
// owner hears when every group the scope joined is settled (Then, or Wait),
// so one sync of the file's log acknowledges every write of a group.
//
// The innermost scope of a thread takes its writes; once it has been ended
// (Then or Wait), writes of the thread wait for their group as they would
// without a scope. A scope going out of scope without either ends as Then
// with nobody to tell.
//
// A scope may hold the groups its writes join (Hold to Release): none of
// them is committed meanwhile, so its owner can put something of its own
// beside those writes (a file) before they can become durable, and hears
// afterwards how exactly those groups ended.
//
// Threads: the owning thread makes, ends and destroys the scope; the
// outcome may arrive on a file's committer thread. What runs there (done,
// the loss handlers) must neither write to a storage nor let the last
// reference to one go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tools/storage_file.h"

namespace tools {

class CommitScope {
public:
    using Done = StorageFile::CommitDone;

    CommitScope();
    ~CommitScope();
    CommitScope(const CommitScope&) = delete;
    CommitScope& operator=(const CommitScope&) = delete;

    // The scope that takes this thread's writes; null when none does.
    static CommitScope* Current();

    // Whether a write joined a group through this scope, or a share was given.
    bool HasWrites() const { return !joined_.empty() || shared_; }

    // A member for writes made on this scope's behalf elsewhere (a worker
    // thread's own scope, ended with Then(member)): the scope counts it as
    // one group that is settled when the member is called with its outcome.
    // The member must be called exactly once. Before the scope has ended.
    Done Share();

    // Ends the scope: done(kStorageOk, or the first failure) once every
    // group it joined is settled; at once on this thread when they are.
    void Then(Done done);
    // Ends the scope and returns its outcome once settled.
    [[nodiscard]] uint32_t Wait(std::string* text = nullptr);

    // Runs lost(code, text) when a group this scope joined fails (at once
    // when one has), before the scope's own done: for a writer that must
    // learn that what it keeps in memory is not stored.
    void OnLoss(Done lost);

    // From now until the matching Release, every commit group this scope's
    // writes join (or joined before and join again) stays uncommitted, but
    // for a moment at most once somebody waits for one (see StorageFile).
    // Keep it short: every writer of a held group waits for its commit.
    // Holds nest; the groups go once the outermost is released, or the scope
    // ends. Before the scope has ended.
    void Hold();
    // Ends the innermost hold; settled hears kStorageOk, or the first
    // failure, once every group the scope's writes joined since that Hold is
    // settled: at once, on this thread, when they are or there were none;
    // else on the thread that settles the last (see above for what may run
    // there). A group the scope had to wait for meanwhile (a write that
    // always waits) was let go early, and is heard all the same.
    void Release(Done settled);

private:
    friend class StorageFile;
    struct State;
    struct Outcome;
    struct Joined {
        std::weak_ptr<StorageFile> file;
        uint64_t seq;
        std::shared_ptr<Outcome> outcome;  // of that group, as this scope hears it
    };
    struct Held {
        std::weak_ptr<StorageFile> file;
        uint64_t seq;
        std::shared_ptr<Outcome> outcome;
        bool counted;  // the file counts this scope among the group's holders
    };

    // Called by file, with its lock held, when a write of this thread joined
    // group seq: the member to add to the group, empty when this scope is a
    // member already.
    Done Join(StorageFile& file, uint64_t seq);
    // Called by file, with its lock held, after Join: whether the file must
    // count this scope as one more holder of group seq.
    bool TakeHold(StorageFile& file, uint64_t seq);
    // Lets go of group seq of file early, for a write that must wait for it;
    // true when the file counted this scope among its holders (its lock held).
    bool DropHold(const StorageFile& file, uint64_t seq);
    bool IsEnded() const { return ended_; }
    void End();
    // Lets go of every group held, on the files (their locks not held).
    void ReleaseHolds();
    // Counts one more pending group; the member settles it.
    Done AddMember();

    std::shared_ptr<State> state_;
    std::vector<Joined> joined_;  // the last group joined in each file
    std::vector<Held> held_;      // groups joined while holding, in order
    std::vector<size_t> holds_;   // per open hold, where its groups start in held_
    CommitScope* outer_;
    bool ended_ = false;
    bool shared_ = false;
};

}  // namespace tools
