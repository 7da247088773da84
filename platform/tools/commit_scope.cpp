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

CommitScope::CommitScope() : state_(std::make_shared<State>()), outer_(g_current) { g_current = this; }

CommitScope::~CommitScope() {
    if (!ended_) Then(nullptr);
    g_current = outer_;
}

CommitScope* CommitScope::Current() {
    CommitScope* scope = g_current;
    return scope != nullptr && !scope->IsEnded() ? scope : nullptr;
}

CommitScope::Done CommitScope::Join(StorageFile& file, uint64_t seq) {
    const std::weak_ptr<StorageFile> self = file.weak_from_this();
    const auto same = [&](const Joined& j) { return !j.file.owner_before(self) && !self.owner_before(j.file); };
    auto known = std::find_if(joined_.begin(), joined_.end(), same);
    if (known != joined_.end() && known->seq == seq) return nullptr;
    if (known != joined_.end()) {
        known->seq = seq;
    } else {
        joined_.push_back({self, seq});
    }
    return AddMember();
}

CommitScope::Done CommitScope::Share() {
    shared_ = true;
    return AddMember();
}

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
            if (code != 0 && state->code == 0) {
                state->code = code;
                state->text = text;
                losses = std::move(state->losses);
                state->losses.clear();
            }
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
    // The committer need not wait for this scope's writes any longer.
    for (const Joined& j : joined_) {
        if (const std::shared_ptr<StorageFile> file = j.file.lock()) file->LeaveGroup(j.seq);
    }
}

void CommitScope::Then(Done done) {
    if (ended_) return;
    End();
    uint32_t outcome = 0;
    std::string why;
    {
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
    const auto result = std::make_shared<Result>();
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
