/*
 * Finds the way from a calendar URL to its write target. The URL's scheme gives a service name,
 * the service manager creates that service, the service is asked for the provider interface, and
 * the provider hands out the target. Each step gives an empty value on failure and the next one
 * stops on it. The interface type registers itself while the program loads.
 */
#include "core/remote/XScheduleSendProtocol.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/service_manager.h"

namespace {

constexpr const char* kSendProtocolIdText = "{E2291C20-33D6-11D1-A000-BEAA90559D24}";

bool IsSchemeChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'-' || c == u'.';
}

}  // namespace

binding::InterfaceKey GetRikXScheduleSendProtocol() {
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kSendProtocolIdText));
    return key;
}

const binding::TypeDescription* GetXScheduleSendProtocolRoxType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(
        u"kelvarn.one.schedule.XScheduleSendProtocol", GetRikXScheduleSendProtocol());
    // The initialiser of a static runs once, so later calls return the pointer without registering
    // again. It also makes the call from the load-time constant below independent of the order in
    // which other files initialise.
    static const binding::TypeDescription* const registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

binding::UString GetScheduleSendProtocolServiceName(const binding::UString& url) {
    const std::u16string_view text = url.View();
    const size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos) return binding::UString();
    std::u16string_view scheme = text.substr(0, colon);
    for (char16_t c : scheme) {
        // Rejects text whose first colon belongs to something else: "/a:b" has a slash before it
        // and gives no name.
        if (!IsSchemeChar(c)) return binding::UString();
    }
    // Only one dot is dropped: ".schedule" becomes "schedule", while "..x" becomes ".x". A scheme
    // of just "." is empty afterwards, as is that of ":x", and the next test catches both.
    if (!scheme.empty() && scheme.front() == u'.') scheme.remove_prefix(1);
    if (scheme.empty()) return binding::UString();
    return binding::UString(kScheduleSendProtocolPrefix) + binding::UString(scheme);
}

binding::Reference<XScheduleSendProtocol> CreateScheduleSendProtocol(const binding::UString& url) {
    const binding::UString name = GetScheduleSendProtocolServiceName(url);
    if (name.IsEmpty()) return {};
    try {
        const binding::Reference<binding::XInterface> service =
            binding::ServiceManager::Instance().CreateInstance(name);
        // A service that exists but does not offer the interface comes out as an empty reference,
        // without an exception.
        return binding::QueryInterfaceAs<XScheduleSendProtocol>(service.get(), GetRikXScheduleSendProtocol());
    } catch (const binding::Exception&) {
        // A service that fails to start delivers nothing, like a missing one.
        return {};
    }
}

binding::Reference<XScheduleWriteContainer> OpenScheduleWriteContainer(const binding::UString& url,
                                                                       const binding::UString& container) {
    const binding::Reference<XScheduleSendProtocol> provider = CreateScheduleSendProtocol(url);
    if (!provider) return {};
    binding::Reference<XScheduleWriteContainer> target;
    try {
        provider->GetWriteContainer(target, url, container);
    } catch (const binding::Exception&) {
        // The provider may have set the target before it threw, so it is emptied to keep a failed
        // call from returning one.
        target.Clear();
    }
    return target;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad = GetXScheduleSendProtocolRoxType() != nullptr;
}  // namespace
