/*
 * Takes writes for one calendar and container and either queues each as a message on the send
 * thread or, without a thread, describes it as a delivery problem and hands that to the refusal
 * callback.
 */
#include "core/protocols/TwCoreProtocol.h"

#include <utility>

#include "core/protocols/DescribeDeliveryProblem.h"
#include "core/protocols/TwCoreSendThread.h"
#include "platform/binding/immortal.h"
#include "platform/binding/property_set.h"

TwCoreProtocol::TwCoreProtocol(binding::Reference<binding::XInterface> provider,
                               std::shared_ptr<TwCoreSendThread> thread, binding::UString url,
                               binding::UString container, Refusal refuse)
    : provider_(std::move(provider)),
      thread_(std::move(thread)),
      url_(std::move(url)),
      container_(std::move(container)),
      refuse_(std::move(refuse)) {}

TwCoreProtocol::~TwCoreProtocol() = default;

const binding::ClassRecord* TwCoreProtocol::GetInterfaceClass() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwCoreProtocol", binding::RemoteObject::StaticClassRecord(), {GetXScheduleWriteContainerRoxType()}, {}});
    return record.get();
}

bool TwCoreProtocol::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXScheduleWriteContainer()) {
        out.Set(static_cast<XScheduleWriteContainer*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void TwCoreProtocol::Write(uint16_t method, const binding::UString& uid, const binding::Sequence& values) {
    // Puts a Sequence of its own behind the shared pointer, so the queued message does not refer
    // to the caller's argument after the return.
    WriteShared(method, uid, std::make_shared<const binding::Sequence>(values));
}

void TwCoreProtocol::WriteShared(uint16_t method, const binding::UString& uid,
                                 const std::shared_ptr<const binding::Sequence>& values) {
    // The callback runs in the caller's thread before the return; without a callback the write is
    // dropped.
    if (!thread_) {
        if (refuse_) refuse_(DescribeDeliveryProblem(*values, container_, method, uid, url_));
        return;
    }
    auto message = std::make_unique<TwCoreSendMessage>();
    message->Method = method;
    message->Values = values;
    message->Url = url_;
    message->Container = container_;
    message->Uid = uid;
    // Read here, while the writer's call is still running, since the send thread takes the message
    // up outside that call.
    message->Gate = TwDeliveryGate::Current();
    thread_->Post(std::move(message));
}

binding::Sequence TwCoreProtocol::GetItems() const {
    return binding::Sequence(binding::PropertyValueType()->SequenceType());
}
