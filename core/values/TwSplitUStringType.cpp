/*
 * Lets one text act as a list of comma-separated words. It is stored as an ordinary UString and
 * split only when it is appended to a list with a nonzero flag; the token functions rescan the
 * text on each call and keep no state.
 */
#include "core/values/TwSplitUStringType.h"

#include <string_view>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/string.h"

namespace {

void AppendString(TwValueList& list, const binding::UString& text) {
    const tools::String narrow(binding::Narrow(text));
    AppendToListDefault(GetStringType(), list, &narrow);
}

}  // namespace

TwSplitUStringType::TwSplitUStringType() : TwUStringType(u"TwSplitUString") {}

void TwSplitUStringType::Convert(TwValueHolder& out, const TwValueHolder& in) const {
    if (in.GetType() != GetUStringType()) {
        TwNamedObject::Convert(out, in);
        return;
    }
    TwValueHolder result;
    // The text can be copied under this descriptor because the type inherits its storage from
    // TwUStringType.
    result.CreateCopy(in.GetValue(), const_cast<TwSplitUStringType*>(this));
    out = result;
}

void TwSplitUStringType::AppendToList(TwValueList& list, const void* value, uint8_t flag) const {
    if (flag == 0) {
        TwUStringType::AppendToList(list, value, flag);
        return;
    }
    const binding::UString& text = Of(value);
    const uint16_t count = CountCommaTokens(text);
    if (count == 0) {
        AppendString(list, binding::UString());
        return;
    }
    // Counts down to 1 with index i - 1, so "a, b" appends "b" and then "a".
    for (uint16_t i = count; i > 0; --i) {
        binding::UString token;
        GetCommaToken(text, token, static_cast<uint16_t>(i - 1));
        AppendString(list, token);
    }
}

uint16_t CountCommaTokens(const binding::UString& text) {
    const int32_t count = text.TokenCount(u',');
    // Capped, not truncated: 65,536 tokens would otherwise become 0 and look like an empty text.
    return count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count);
}

void GetCommaToken(const binding::UString& text, binding::UString& out, uint16_t index) {
    const binding::UString piece = text.Token(index, u',');
    const std::u16string_view token = piece.View();
    const size_t first = token.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) {
        out = binding::UString();
        return;
    }
    const size_t last = token.find_last_not_of(u' ');
    out = binding::UString(token.substr(first, last - first + 1));
}
