// A request: one data view operation packaged to run under the request
// scheduler, with the flags (TwRequestFlags) that decide what may run beside
// it, the view that issued it and the container it concerns. Subclasses add
// their arguments and results and do the work in Run. The owner and the
// stamps are plain records the request carries.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/osl/condition.h"

class TwRequestScheduler;

// The data view that issued a request: the reference keeps it alive while
// the request exists; the identity (its address) is what the admission rules
// compare. The clean-up request has an empty owner (null, identity 0).
struct TwOwnerView {
    binding::Reference<binding::XInterface> view;
    uintptr_t identity = 0;

    TwOwnerView() = default;
    TwOwnerView(binding::Reference<binding::XInterface> ref, uintptr_t id) : view(std::move(ref)), identity(id) {}

    // The owner for a data view object: its reference and its address.
    template <class View>
    static TwOwnerView Of(View* dataView) {
        return TwOwnerView(binding::Reference<binding::XInterface>(dataView), reinterpret_cast<uintptr_t>(dataView));
    }
};

// Serial numbers the scheduler draws from one counter under its mutex when a
// request is posted, started and finished; 0 when that has not happened.
// They order a request's life against every other request's, for traces and
// for checking the admission rules afterwards.
struct TwRequestStamps {
    uint64_t posted = 0;
    uint64_t started = 0;
    uint64_t finished = 0;
};

class TwRequest {
public:
    // The name is the operation's ("Query", "Login", ...); both container keys
    // start empty and the request uncancelled.
    TwRequest(binding::UString name, TwOwnerView owner, TwRequestScheduler* scheduler, uint32_t flags);
    virtual ~TwRequest();
    TwRequest(const TwRequest&) = delete;
    TwRequest& operator=(const TwRequest&) = delete;

    // The request's own work; runs on a worker, or on the caller's thread for
    // a Synchronous one.
    virtual void Run() = 0;

    // Posts a request the caller keeps (a Synchronous one on its stack). A
    // Synchronous request has run, or been cancelled, when this returns; an
    // exception from its work reaches the caller after the scheduler has been
    // told it finished. Throws RbSystemException when there is no scheduler.
    void Post();
    // Posts an Owned request; the scheduler destroys it when it has finished
    // or was cancelled while pending. Throws RbSystemException (and destroys
    // the request) when it names no scheduler.
    static void Post(std::unique_ptr<TwRequest> request);

    // "<name>: <container name>/<container uid>".
    binding::UString GetDescription() const;

    uint32_t GetFlags() const { return flags_; }
    bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
    bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    const binding::UString& GetName() const { return name_; }
    const TwOwnerView& GetOwner() const { return owner_; }
    uintptr_t GetOwnerIdentity() const { return owner_.identity; }
    TwRequestScheduler* GetScheduler() const { return scheduler_; }

    // The serialisation keys; set by the issuing operation before posting.
    const binding::UString& GetContainerUid() const { return containerUid_; }
    const binding::UString& GetContainerName() const { return containerName_; }
    void SetContainerUid(binding::UString uid) { containerUid_ = std::move(uid); }
    void SetContainerName(binding::UString name) { containerName_ = std::move(name); }

    // Written by the scheduler under its mutex; read them once the request
    // has finished (a Synchronous one after Post returns, an Owned one in its
    // destructor).
    const TwRequestStamps& GetStamps() const { return stamps_; }

private:
    friend class TwRequestScheduler;

    const uint32_t flags_;
    // Written under the scheduler's mutex, read without it.
    std::atomic<bool> cancelled_{false};
    TwRequestScheduler* scheduler_;
    // Set when a Synchronous request is admitted or cancelled; null otherwise.
    std::unique_ptr<osl::Condition> completion_;
    binding::UString name_;
    TwOwnerView owner_;
    binding::UString containerUid_;
    binding::UString containerName_;
    TwRequestStamps stamps_;  // guarded by the scheduler's mutex
};

// The one place where the scheduler reports a request that failed in a way no
// caller hears of (an exception on a worker, a worker that could not start).
// Reports one line through tools::Diagnose; never throws.
void TraceRequestEvent(const TwRequest* request, std::string_view message, std::string_view detail = {}) noexcept;
