/*
 * Gathers the outcomes of the commit groups that one thread's writes join and reports them to the
 * scope's owner as a single result. Join hands the file a member callback per group, each counted
 * in State; when the count is back at zero after Then, the listener hears the first failure.
 * Beside this, TakeHold notes the groups joined while a hold is open, and Release listens to their
 * Outcome objects. State and Outcome are shared with the callbacks, which may run on another
 * thread after the scope is gone; the scope's own lists have no lock and rely on staying with the
 * owning thread.
 */
#include "platform/tools/commit_scope.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tools {

namespace {

thread_local CommitScope* g_current = nullptr;

}  // namespace

// Shared with the members the scope added to groups, which may outlive it.
struct CommitScope::State {
    std::mutex lock;
    uint32_t pending = 0;  // groups joined and not yet settled; guarded by lock
    uint32_t code = 0;     // the first failure; guarded by lock
    std::string text;      // guarded by lock
    Done then;             // guarded by lock; set once the scope has ended
    std::vector<Done> losses;  // guarded by lock; run once, at the first failure
};

// How one group a scope joined ended, shared with the member the scope
// added to it; a hold's listener waits on it.
struct CommitScope::Outcome {
    std::mutex lock;
    bool settled = false;       // guarded by lock; code and text are fixed once set
    uint32_t code = kStorageOk;
    std::string text;
    std::vector<Done> waiters;  // guarded by lock; run once, when settled

    void Settle(uint32_t outcome, const std::string& why) {
        std::vector<Done> run;
        {
            std::lock_guard hold(lock);
            settled = true;
            code = outcome;
            text = why;
            run.swap(waiters);
        }
        // The waiters were taken out under the lock and run outside it, so one may use this
        // Outcome again without deadlock.
        for (const Done& waiter : run) waiter(outcome, why);
    }
    void Then(Done done) {
        {
            std::lock_guard hold(lock);
            if (!settled) {
                waiters.push_back(std::move(done));
                return;
            }
        }
        // Read without the lock, since code and text no longer change once settled is set.
        done(code, text);
    }
};

namespace {

// Compares control blocks, not addresses, so it works on expired pointers and does not take a new
// file at a reused address for the old one.
bool SameFile(const std::weak_ptr<StorageFile>& a, const std::weak_ptr<StorageFile>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

CommitScope::CommitScope() : state_(std::make_shared<State>()), outer_(g_current) { g_current = this; }

CommitScope::~CommitScope() {
    if (!ended_) Then(nullptr);
    // Scopes must be destroyed in the reverse order of their making, or this would bring back the
    // wrong one.
    g_current = outer_;
}

CommitScope* CommitScope::Current() {
    CommitScope* scope = g_current;
    return scope != nullptr && !scope->IsEnded() ? scope : nullptr;
}

// Remembers only the last group of each file. Writes to groups 7, 7 and 8 of one file give a
// member, nullptr and a second member, so two are pending.
CommitScope::Done CommitScope::Join(StorageFile& file, uint64_t seq) {
    const std::weak_ptr<StorageFile> self = file.weak_from_this();
    const auto same = [&](const Joined& j) { return SameFile(j.file, self); };
    auto known = std::find_if(joined_.begin(), joined_.end(), same);
    if (known != joined_.end() && known->seq == seq) return nullptr;
    auto outcome = std::make_shared<Outcome>();
    if (known != joined_.end()) {
        known->seq = seq;
        known->outcome = outcome;
    } else {
        joined_.push_back({self, seq, outcome});
    }
    return [member = AddMember(), outcome](uint32_t code, const std::string& text) {
        // A hold's listener hears before the scope's own.
        outcome->Settle(code, text);
        member(code, text);
    };
}

// Adds an entry for the innermost hold even when an outer hold already has the group, so that both
// Releases hear its outcome. Only one of the entries is counted, so the file adds one holder:
// group 5 written under an outer and then an inner hold gives true, then false.
bool CommitScope::TakeHold(StorageFile& file, uint64_t seq) {
    if (holds_.empty()) return false;
    const std::weak_ptr<StorageFile> self = file.weak_from_this();
    const auto same = [&](const Held& h) { return h.seq == seq && SameFile(h.file, self); };
    if (std::find_if(held_.begin() + static_cast<std::ptrdiff_t>(holds_.back()), held_.end(), same) != held_.end()) {
        return false;
    }
    const auto joined = std::find_if(joined_.begin(), joined_.end(), [&](const Joined& j) { return SameFile(j.file, self); });
    if (joined == joined_.end() || joined->seq != seq) return false;
    const bool counted = std::any_of(held_.begin(), held_.end(), [&](const Held& h) { return same(h) && h.counted; });
    held_.push_back({self, seq, joined->outcome, !counted});
    return !counted;
}

// Clears the count but leaves the entry in place: Release still hears how the group ended, and
// ReleaseHolds does not let go of it a second time.
bool CommitScope::DropHold(const StorageFile& file, uint64_t seq) {
    const std::weak_ptr<const StorageFile> self = file.weak_from_this();
    bool counted = false;
    for (Held& h : held_) {
        if (!h.counted || h.seq != seq || h.file.owner_before(self) || self.owner_before(h.file)) continue;
        h.counted = false;
        counted = true;
    }
    return counted;
}

void CommitScope::Hold() {
    if (!ended_) holds_.push_back(held_.size());
}

void CommitScope::Release(Done settled) {
    std::vector<std::shared_ptr<Outcome>> outcomes;
    if (!holds_.empty()) {
        // Copied before ReleaseHolds empties held_. Entries of inner holds released earlier still
        // lie in this range, so the outer hold hears them too.
        for (size_t i = holds_.back(); i < held_.size(); ++i) outcomes.push_back(held_[i].outcome);
        holds_.pop_back();
        if (holds_.empty()) ReleaseHolds();
    }
    if (!settled) return;
    if (outcomes.empty()) {
        settled(kStorageOk, std::string());
        return;
    }
    struct Pending {
        std::mutex lock;
        size_t left = 0;            // guarded by lock
        uint32_t code = kStorageOk;  // guarded by lock: the first failure
        std::string text;
        Done done;
    };
    const auto pending = std::make_shared<Pending>();
    // Set in full before listening starts: a group already settled calls back from within Then,
    // and a count raised step by step could reach zero too early.
    pending->left = outcomes.size();
    pending->done = std::move(settled);
    for (const std::shared_ptr<Outcome>& outcome : outcomes) {
        outcome->Then([pending](uint32_t code, const std::string& text) {
            Done done;
            {
                std::lock_guard hold(pending->lock);
                if (code != kStorageOk && pending->code == kStorageOk) {
                    pending->code = code;
                    pending->text = text;
                }
                if (--pending->left != 0) return;
                done = std::move(pending->done);
            }
            // Only the last callback gets here, so nothing writes code or text any more.
            done(pending->code, pending->text);
        });
    }
}

void CommitScope::ReleaseHolds() {
    std::vector<Held> held = std::move(held_);
    held_.clear();
    holds_.clear();
    for (const Held& h : held) {
        // An uncounted entry repeats a group counted elsewhere or was let go by DropHold, so the
        // file has no holder to take off for it.
        if (!h.counted) continue;
        if (const std::shared_ptr<StorageFile> file = h.file.lock()) file->ReleaseHold(h.seq);
    }
}

CommitScope::Done CommitScope::Share() {
    shared_ = true;
    return AddMember();
}

// Counts the group now; the returned function takes it off again. With two groups ending in 0 and
// then 5, the first call leaves one pending, and the second records 5, runs the loss handlers and
// then the listener, both with 5.
CommitScope::Done CommitScope::AddMember() {
    {
        std::lock_guard hold(state_->lock);
        ++state_->pending;
    }
    return [state = state_](uint32_t code, const std::string& text) {
        std::vector<Done> losses;
        Done then;
        uint32_t outcome = 0;
        std::string why;
        {
            std::lock_guard hold(state->lock);
            // Only the first failure is kept, and it takes the loss handlers along, so a later one
            // runs none.
            if (code != 0 && state->code == 0) {
                state->code = code;
                state->text = text;
                losses = std::move(state->losses);
                state->losses.clear();
            }
            // At zero without a listener the scope is still open and may join more groups; Then
            // looks at the count itself.
            if (--state->pending == 0 && state->then) {
                then = std::move(state->then);
                state->then = nullptr;
                outcome = state->code;
                why = state->text;
            }
        }
        for (const Done& lost : losses) lost(code, text);
        if (then) then(outcome, why);
    };
}

void CommitScope::End() {
    ended_ = true;
    // A scope that ends holds nothing.
    ReleaseHolds();
    // The committer need not wait for this scope's writes any longer.
    for (const Joined& j : joined_) {
        if (const std::shared_ptr<StorageFile> file = j.file.lock()) file->LeaveGroup(j.seq);
    }
}

// Only the first call counts: on a scope already ended, done is dropped unheard, so Wait too needs
// a scope that is still open.
void CommitScope::Then(Done done) {
    if (ended_) return;
    End();
    uint32_t outcome = 0;
    std::string why;
    {
        // The count is tested and the listener stored under one lock; otherwise the last member
        // could settle in between and leave the listener uncalled.
        std::lock_guard hold(state_->lock);
        if (state_->pending != 0) {
            // A scope ended without a listener still settles (its losses run).
            state_->then = done ? std::move(done) : [](uint32_t, const std::string&) {};
            return;
        }
        outcome = state_->code;
        why = state_->text;
    }
    if (done) done(outcome, why);
}

uint32_t CommitScope::Wait(std::string* text) {
    struct Result {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        uint32_t code = 0;
        std::string text;
    };
    // Shared because the callback still uses ready after it gives up the lock, when this thread
    // may already have returned.
    const auto result = std::make_shared<Result>();
    // A held group waits for its holders only a moment once somebody waits for it.
    for (const Joined& j : joined_) {
        if (const std::shared_ptr<StorageFile> file = j.file.lock()) file->NoteWaiter(j.seq);
    }
    Then([result](uint32_t code, const std::string& why) {
        {
            std::lock_guard hold(result->lock);
            result->done = true;
            result->code = code;
            result->text = why;
        }
        result->ready.notify_all();
    });
    std::unique_lock hold(result->lock);
    result->ready.wait(hold, [&] { return result->done; });
    if (text != nullptr) *text = result->text;
    return result->code;
}

void CommitScope::OnLoss(Done lost) {
    if (!lost) return;
    uint32_t code = 0;
    std::string why;
    {
        // Testing and adding under one lock keeps a failure from slipping in between, which would
        // run the list without this handler.
        std::lock_guard hold(state_->lock);
        if (state_->code == 0) {
            state_->losses.push_back(std::move(lost));
            return;
        }
        code = state_->code;
        why = state_->text;
    }
    lost(code, why);
}

}  // namespace tools
