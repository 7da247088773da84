// Reading the views' command URLs: tables of literal URLs, parts they hold
// and the number after a prefix.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/frame/TwCommandDispatcher.h"
#include "platform/binding/ustring.h"

namespace command_urls {

// One command URL and the view's Command {id, number} it names.
template <typename Command>
struct Literal {
    const char16_t* url;
    decltype(Command::id) id;
    int32_t number;
};

inline bool Holds(const binding::UString& url, const char16_t* part) {
    return url.View().find(part) != std::u16string_view::npos;
}

// The entry the URL names as a command; an empty Command when none.
template <typename Command, size_t N>
Command FindIn(const std::array<Literal<Command>, N>& table, const binding::UString& url) {
    for (const Literal<Command>& literal : table) {
        if (IsCommand(url, binding::UString(literal.url))) return {literal.id, literal.number};
    }
    return {};
}

// The decimal digits after the prefix; no digits read as 0. The number
// wraps as its type does.
template <typename Number>
Number NumberAfter(std::u16string_view url, std::u16string_view prefix) {
    const size_t at = url.find(prefix);
    Number value = 0;
    if (at == std::u16string_view::npos) return value;
    for (size_t i = at + prefix.size(); i < url.size(); ++i) {
        const char16_t c = url[i];
        if (c < u'0' || c > u'9') break;
        value = static_cast<Number>(value * 10 + static_cast<Number>(c - u'0'));
    }
    return value;
}

}  // namespace command_urls
