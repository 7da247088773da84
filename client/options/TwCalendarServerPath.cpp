#include "client/options/TwCalendarServerPath.h"

#include <array>
#include <string_view>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"

namespace {

constexpr std::u16string_view kServerScheme = u"rox://";

}  // namespace

TwStructTable<TwCalendarServerPath> TwCalendarServerPath::Properties() {
    using S = TwCalendarServerPath;
    static constexpr std::array kProperties{
        TwStructMember<&S::Login>(u"Login", &GetUStringType),
        TwStructMember<&S::ServerURL>(u"ServerURL", &GetUStringType),
        TwStructMember<&S::ShareCalendar>(u"ShareCalendar", &GetBoolType),
        TwStructMember<&S::SharePort>(u"SharePort", &GetUInt16Type),
        TwStructMember<&S::Password>(u"Password", &GetUStringType,
                                     TwPropertyFlags::kProtected | TwPropertyFlags::kHidden),
        TwStructMember<&S::Calendars>(u"Calendars", &TwStructSequenceType<TwCalendarOptions>),
    };
    return kProperties;
}

TwObjectClass* TwCalendarServerPath::StaticDescriptor() { return GetRegisteredOptionClass<TwCalendarServerPath>(); }

void MakeServerUrl(binding::UString& url, const binding::UString& host, const binding::UString& port) {
    std::u16string text(kServerScheme);
    // An IPv6 address is bracketed, so its colons are not read as the port's.
    const std::u16string_view name = host.View();
    const bool bracket = name.find(u':') != std::u16string_view::npos && !name.starts_with(u'[');
    if (bracket) text += u'[';
    text += name;
    if (bracket) text += u']';
    text += u':';
    text += port.View();
    // The text is complete before url is written, so url may be the same object as host or port.
    url = binding::UString(text);
}

void SplitServerUrl(const binding::UString& url, binding::UString& host, binding::UString& port) {
    const std::u16string_view all = url.View();
    // This is a view into url's text. Host must therefore not be the object passed as url, because
    // it is written while the port is still to be read from the view.
    std::u16string_view rest = all.size() > kServerScheme.size() ? all.substr(kServerScheme.size())
                                                                 : std::u16string_view();
    if (rest.starts_with(u'[')) {
        // "[v6-address]" or "[v6-address]:port"; the host without brackets.
        const size_t close = rest.find(u']');
        if (close != std::u16string_view::npos) {
            host = binding::UString(rest.substr(1, close - 1));
            rest = rest.substr(close + 1);
            // Text after the bracket that does not start with ":" is dropped and the port is
            // empty.
            port = rest.starts_with(u':') ? binding::UString(rest.substr(1)) : binding::UString();
            return;
        }
    }
    const size_t colon = rest.find(u':');
    host = binding::UString(rest.substr(0, colon));
    port = colon == std::u16string_view::npos ? binding::UString() : binding::UString(rest.substr(colon + 1));
}
