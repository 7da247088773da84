// The write target the core send protocol hands out for one calendar and
// container: each write becomes a message queued to the send thread of the
// calendar's server, or, for a calendar this server may not send to, a
// problem told to the sender. It keeps its provider alive while a caller
// holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/dataview/TwDeliveryProblem.h"

#include "core/remote/XScheduleWriteContainer.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

class TwCoreSendThread;

class TwCoreProtocol final : public binding::RemoteObject, public XScheduleWriteContainer {
public:
    // Gets the problem of a message that is not sent (no thread).
    using Refusal = std::function<void(const TwDeliveryProblem&)>;

    // provider is a counted reference to the provider that made thread.
    // Without a thread each write is handed to refuse instead.
    TwCoreProtocol(binding::Reference<binding::XInterface> provider, std::shared_ptr<TwCoreSendThread> thread,
                   binding::UString url, binding::UString container, Refusal refuse = {});
    ~TwCoreProtocol() override;

    // The class record "TwCoreProtocol".
    static const binding::ClassRecord* GetInterfaceClass();
    static const binding::ClassRecord* StaticClassRecord() { return GetInterfaceClass(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetInterfaceClass(); }

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    // Queues the message (method: TwSendKind) to the thread, or refuses it.
    void Write(uint16_t method, const binding::UString& uid, const binding::Sequence& values) override;
    // The same, the message keeping values shared with the caller's others.
    void WriteShared(uint16_t method, const binding::UString& uid,
                     const std::shared_ptr<const binding::Sequence>& values) override;
    // Nothing is kept to be read back: an empty sequence of sequences.
    binding::Sequence GetItems() const;

    const binding::UString& GetUrl() const { return url_; }
    const binding::UString& GetContainer() const { return container_; }
    const std::shared_ptr<TwCoreSendThread>& GetSendThread() const { return thread_; }

private:
    const binding::Reference<binding::XInterface> provider_;
    const std::shared_ptr<TwCoreSendThread> thread_;
    const binding::UString url_;
    const binding::UString container_;
    const Refusal refuse_;
};
