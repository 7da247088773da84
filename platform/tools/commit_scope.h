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

private:
    friend class StorageFile;
    struct State;
    struct Joined {
        std::weak_ptr<StorageFile> file;
        uint64_t seq;
    };

    // Called by file, with its lock held, when a write of this thread joined
    // group seq: the member to add to the group, empty when this scope is a
    // member already.
    Done Join(StorageFile& file, uint64_t seq);
    bool IsEnded() const { return ended_; }
    void End();
    // Counts one more pending group; the member settles it.
    Done AddMember();

    std::shared_ptr<State> state_;
    std::vector<Joined> joined_;  // the last group joined in each file
    CommitScope* outer_;
    bool ended_ = false;
    bool shared_ = false;
};

}  // namespace tools
