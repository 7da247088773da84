// The server record's property table, the load list of the four option
// classes and the check of options a client sets. The classes register while
// the library loads, e-mail send, core send, core receive, then the server
// record, and are initialised then, so first use never races.
#include "core/dataview/TwServerOptions.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"
#include "platform/tools/code_point.h"

namespace {

constexpr std::array kServerProperties{
    TwStructMember<&TwServerOptions::EMailSendOptions>(u"EMailSendOptions",
                                                       &TwStructType<TwEMailSendProtocolOptions>),
    TwStructMember<&TwServerOptions::CoreSendOptions>(u"CoreSendOptions", &TwStructType<TwCoreSendProtocolOptions>),
    TwStructMember<&TwServerOptions::CoreReceiveOptions>(u"CoreReceiveOptions",
                                                         &TwStructType<TwCoreReceiveProtocolOptions>),
    TwStructMember<&TwServerOptions::DataDirectory>(u"DataDirectory", &GetUStringType),
    TwStructMember<&TwServerOptions::ConfigDirectory>(u"ConfigDirectory", &GetUStringType),
    TwStructMember<&TwServerOptions::NumberCoreThreads>(u"NumberCoreThreads", &GetUInt16Type),
    TwStructMember<&TwServerOptions::TemplateDirectory>(u"TemplateDirectory", &GetUStringType),
};

}  // namespace

TwStructTable<TwServerOptions> TwServerOptions::Properties() { return kServerProperties; }

namespace {

constexpr std::array kOptionClassGetters{
    &GetTwEMailSendProtocolOptionsClass,
    &GetTwCoreSendProtocolOptionsClass,
    &GetTwCoreReceiveProtocolOptionsClass,
    &GetTwServerOptionsClass,
};

[[maybe_unused]] const bool g_optionClassesReady = [] {
    for (auto getter : kOptionClassGetters) getter();
    return true;
}();

// ---- validation

enum class TextRule {
    kPath,      // a folder: any printable text
    kHostName,  // a server name: printable and without blanks
};

// Checks one text setting; false with why filled in when it is unfit.
bool CheckText(const binding::UString& text, const char* field, TextRule rule, int32_t maxBytes, std::string* why) {
    auto fail = [&](const char* problem) {
        if (why) *why = std::string(field) + ": " + problem;
        return false;
    };
    const std::u16string_view units = text.View();
    int64_t bytes = 0;  // its length in UTF-8, as the file system and the wire see it
    for (size_t i = 0; i < units.size();) {
        const char32_t c = tools::NextCodePoint(units, i);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return fail("holds a control character");
        if (rule == TextRule::kHostName && (c == u' ' || c == 0xA0 || c == 0x3000))
            return fail("holds a blank");
        if (tools::IsSurrogate(c)) return fail("holds a broken character");
        bytes += static_cast<int64_t>(tools::Utf8Length(c));
        if (bytes > maxBytes) return fail("is too long");
    }
    return true;
}

}  // namespace

bool ValidateServerOptions(const TwServerOptions& options, std::string* why) {
    if (why) why->clear();
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    // The scheduler needs a worker to run anything, and each one is a thread.
    if (options.NumberCoreThreads < 1) return fail("NumberCoreThreads: must be at least 1");
    if (options.NumberCoreThreads > kTwMaxCoreThreads) return fail("NumberCoreThreads: too many threads");
    // Retrying without a pause would hammer the other server.
    if (options.CoreSendOptions.NumberOfRetries > 0 && options.CoreSendOptions.RetryTimeout == 0)
        return fail("CoreSendOptions.RetryTimeout: must not be 0 while retries are made");
    struct FlagField {
        uint8_t value;
        const char* problem;
    };
    const FlagField flags[] = {
        {options.EMailSendOptions.Enable, "EMailSendOptions.Enable: must be true or false"},
        {options.CoreSendOptions.Enable, "CoreSendOptions.Enable: must be true or false"},
        {options.CoreReceiveOptions.Enable, "CoreReceiveOptions.Enable: must be true or false"},
    };
    for (const FlagField& flag : flags) {
        if (flag.value > 1) return fail(flag.problem);
    }

    struct TextField {
        const binding::UString& text;
        const char* name;
        TextRule rule;
        int32_t maxBytes;
    };
    const TextField texts[] = {
        {options.EMailSendOptions.ServerName, "EMailSendOptions.ServerName", TextRule::kHostName,
         kTwMaxServerNameLength},
        {options.DataDirectory, "DataDirectory", TextRule::kPath, kTwMaxOptionPathLength},
        {options.ConfigDirectory, "ConfigDirectory", TextRule::kPath, kTwMaxOptionPathLength},
        {options.TemplateDirectory, "TemplateDirectory", TextRule::kPath, kTwMaxOptionPathLength},
    };
    for (const TextField& field : texts) {
        if (!CheckText(field.text, field.name, field.rule, field.maxBytes, why)) return false;
    }
    return true;
}
