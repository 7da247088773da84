/*
 * Turns writes for one receiver and one container into entries of the provider's queue. Url and
 * Container are fixed at construction and go along with each write; Write copies its values into a
 * shared holder and passes them to WriteShared, which calls Enqueue on the provider. The counted
 * reference taken at construction keeps the plain provider pointer valid.
 */
#include "core/protocols/TwWriteContainer.h"

#include <memory>
#include <utility>

#include "core/protocols/TwProtocolProvider.h"
#include "platform/binding/immortal.h"

TwWriteContainer::TwWriteContainer(binding::Reference<binding::XInterface> keep, TwProtocolProvider* provider,
                                   binding::UString url, binding::UString container)
    : ProviderRef(std::move(keep)),
      Provider(provider),
      Url(std::move(url)),
      Container(std::move(container)) {}

TwWriteContainer::~TwWriteContainer() = default;

const binding::ClassRecord* TwWriteContainer::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwWriteContainer", binding::RemoteObject::StaticClassRecord(), {GetXScheduleWriteContainerRoxType()}, {}});
    return record.get();
}

bool TwWriteContainer::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXScheduleWriteContainer()) {
        out.Set(static_cast<XScheduleWriteContainer*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void TwWriteContainer::Write(uint16_t kind, const binding::UString& uid, const binding::Sequence& values) {
    // The copy lets the queued entry outlive the caller's sequence.
    WriteShared(kind, uid, std::make_shared<const binding::Sequence>(values));
}

void TwWriteContainer::WriteShared(uint16_t kind, const binding::UString& uid,
                                   const std::shared_ptr<const binding::Sequence>& values) {
    Provider->Enqueue(Url, Container, kind, uid, values);
}
