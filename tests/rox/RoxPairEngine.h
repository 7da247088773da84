// Two engines in one process, each the other's peer: every message one side
// sends becomes a received record on the other side and is handled there at
// once, on the sending thread, as the other process would handle it: a
// request is executed with that side's own thread state (no identity, no
// pending exception), a reply is kept for the request that waits for it.
// A waiting request that gets no reply fails as a lost connection and is
// counted, so a test sees a missing answer instead of hanging.
#pragma once

#include "rox/ORoxSystemException.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxRequest.h"
#include "rox/RoxRequestEngine.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class RoxPairEngine : public RoxRequestEngine {
public:
    using Resolver = std::function<int(const char* name, const Rik& key, RoxIfc* out)>;

    explicit RoxPairEngine(uint32_t ownIdentifier) : own_(ownIdentifier) {}

    static void Connect(RoxPairEngine& first, RoxPairEngine& second) {
        first.peer_ = &second;
        second.peer_ = &first;
    }

    uint32_t NextRequestId() override { return nextId_++; }
    uint32_t GetOwnIdentifier() override { return own_; }
    int Resolve(const char* name, const Rik& key, RoxIfc* out) override {
        return resolver ? resolver(name, key, out) : kNotFound;
    }

    void Send(RoxRequest& request) override {
        std::vector<uint8_t> message(request.headerStream.GetData(),
                                     request.headerStream.GetData() + request.headerStream.GetLength());
        message.insert(message.end(), request.parameterStream.GetData(),
                       request.parameterStream.GetData() + request.parameterStream.GetLength());
        ++sent;
        lastMessage = message;
        if (peer_) peer_->Receive(message);
        if (request.flags & (RoxRequest::kOneWay | RoxRequest::kReply)) return;
        auto found = replies_.find(request.requestId);
        if (found == replies_.end()) {
            ++missingReplies;
            throw ORoxSystemException("connection lost while waiting for reply");
        }
        std::unique_ptr<RoxRequest> reply = std::move(found->second);
        replies_.erase(found);
        lastReplyFlags = reply->flags;
        request.parameterStream = reply->parameterStream;
        request.exceptionValue = reply->exceptionValue;
        request.exceptionType = reply->exceptionType;
        reply->exceptionValue = nullptr;
        reply->exceptionType = nullptr;
    }

    void Deliver(RoxRequest* request) override {
        std::unique_ptr<RoxRequest> record(request);
        ++delivered;
        OtherThread other;
        ROX_executeRequest(record.get());
    }

    Resolver resolver;
    int sent = 0;
    std::vector<uint8_t> lastMessage;
    int delivered = 0;
    int missingReplies = 0;
    uint32_t lastReplyFlags = 0;
    // The parameter bytes of the last reply received.
    std::vector<uint8_t> lastReplyParameters;

private:
    // The calling thread stands in for a thread of the other process while
    // it lives: no identity and no pending exception of the caller's, and
    // nothing left behind.
    class OtherThread {
    public:
        OtherThread() : identity_(RoxExceptionRegistry::GetThreadIdentity()) {
            RoxExceptionRegistry::TakePendingException(&pending_, &type_);
            RoxExceptionRegistry::SetThreadIdentity({0, 0}, true);
        }
        ~OtherThread() {
            Free(RoxExceptionRegistry::TakePendingException);
            RoxExceptionRegistry::SetThreadIdentity(identity_, true);
            if (pending_) {
                ROX_setException(pending_, type_->name);
                type_->initFunction(pending_, nullptr, 0, type_);
                std::free(pending_);
            }
        }
        OtherThread(const OtherThread&) = delete;
        OtherThread& operator=(const OtherThread&) = delete;

    private:
        static void Free(bool (*take)(void**, const RoxTypeInfo**)) {
            void* value = nullptr;
            const RoxTypeInfo* type = nullptr;
            if (!take(&value, &type)) return;
            type->initFunction(value, nullptr, 0, type);
            std::free(value);
        }

        RoxThreadIdentity identity_;
        void* pending_ = nullptr;
        const RoxTypeInfo* type_ = nullptr;
    };

    void Receive(const std::vector<uint8_t>& message) {
        OtherThread other;
        RoxMarshalStream stream = RoxMarshalStream::FromBytes(message.data(), static_cast<uint32_t>(message.size()));
        std::unique_ptr<RoxRequest> record = RoxRequest::MakeIncoming(this, stream);
        if (record->flags & RoxRequest::kReply) {
            const RoxMarshalStream& parameters = record->parameterStream;
            lastReplyParameters.assign(parameters.GetData() + parameters.GetPosition(),
                                       parameters.GetData() + parameters.GetLength());
            replies_[record->requestId] = std::move(record);
            return;
        }
        ROX_executeRequest(record.get());
    }

    uint32_t own_;
    uint32_t nextId_ = 1;
    RoxPairEngine* peer_ = nullptr;
    std::map<uint32_t, std::unique_ptr<RoxRequest>> replies_;
};
