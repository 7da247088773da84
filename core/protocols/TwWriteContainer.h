// The write target the mail send protocol hands out for one receiver and
// one container: each write queues an entry with its provider. It keeps the
// provider alive while a caller holds it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/remote/XScheduleWriteContainer.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

class TwProtocolProvider;

class TwWriteContainer final : public binding::RemoteObject, public XScheduleWriteContainer {
public:
    // keep is a counted reference to provider.
    TwWriteContainer(binding::Reference<binding::XInterface> keep, TwProtocolProvider* provider,
                     binding::UString url, binding::UString container);
    ~TwWriteContainer() override;

    // The class record "TwWriteContainer".
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    void Write(uint16_t kind, const binding::UString& uid, const binding::Sequence& values) override;
    // The same, the entry keeping values shared with the caller's others.
    void WriteShared(uint16_t kind, const binding::UString& uid,
                     const std::shared_ptr<const binding::Sequence>& values) override;

    const binding::UString& GetUrl() const { return Url; }
    const binding::UString& GetContainer() const { return Container; }

private:
    binding::Reference<binding::XInterface> ProviderRef;  // keeps Provider alive
    TwProtocolProvider* const Provider;
    const binding::UString Url;
    const binding::UString Container;
};
