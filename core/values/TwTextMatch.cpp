#include "core/values/TwTextMatch.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/values/TwNamedObject.h"
#include "platform/tools/collator.h"
#include "platform/tools/text_search.h"

namespace {

// tools::String holds at most 64 KiB and simple upper-casing grows UTF-8 by
// at most half, so pieces of this size never get cut.
constexpr size_t kUpperChunk = 32 * 1024;

std::string UpperUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = std::min(text.size() - pos, kUpperChunk);
        if (pos + n < text.size()) {
            // Cut before a continuation byte's lead, never inside a character.
            size_t cut = n;
            while (cut > 0 && (static_cast<uint8_t>(text[pos + cut]) & 0xC0) == 0x80) --cut;
            if (cut > 0) n = cut;
        }
        tools::String piece(text.substr(pos, n));
        piece.ToUpper();
        out.append(piece.view());
        pos += n;
    }
    return out;
}

// Texts as the collation, pattern and ignore-case tests see them (UTF-8),
// and as the exact tests see them (the stored characters).
std::string_view Narrow(const tools::String& text) { return text.view(); }
using binding::Narrow;
std::string_view Exact(const tools::String& text) { return text.view(); }
std::u16string_view Exact(const binding::UString& text) { return text.View(); }

template <class Text>
bool MatchTextOf(const Text& value, const Text& operand, uint16_t op) {
    const uint16_t code = TwMatchOp::OperatorOf(op);
    const bool ignoreCase = (op & TwMatchOp::kIgnoreCase) != 0;
    if ((op & TwMatchOp::kPattern) != 0) {
        const auto text = Narrow(value);
        const auto pattern = Narrow(operand);
        tools::TextSearcher searcher(pattern, tools::TextSearcher::kKindRegex, !ignoreCase);
        // A pattern that does not compile (or is too long) fails the term,
        // with or without the not flag.
        if (!searcher.IsValid()) return false;
        const std::string_view view(text);
        size_t start = 0;
        size_t end = 0;
        bool hit = searcher.Search(view, 0, view.size(), start, end);
        if (hit && code != TwMatchOp::kContains) hit = start == 0 && end == view.size();
        return hit != TwMatchOp::IsNegated(op);
    }
    bool result = false;
    switch (code) {
        case TwMatchOp::kGreater:
            result = tools::Collate(Narrow(value), Narrow(operand), ignoreCase) == tools::Collation::Greater;
            break;
        case TwMatchOp::kGreaterOrEqual:
            result = tools::Collate(Narrow(value), Narrow(operand), ignoreCase) != tools::Collation::Less;
            break;
        case TwMatchOp::kEqual:
            result = ignoreCase ? UpperUtf8(Narrow(value)) == UpperUtf8(Narrow(operand))
                                : Exact(value) == Exact(operand);
            break;
        case TwMatchOp::kContains:
            result = ignoreCase ? UpperUtf8(Narrow(value)).find(UpperUtf8(Narrow(operand))) != std::string::npos
                                : Exact(value).find(Exact(operand)) != decltype(Exact(value))::npos;
            break;
        default:
            return false;
    }
    return result != TwMatchOp::IsNegated(op);
}

}  // namespace

bool MatchText(const tools::String& value, const tools::String& operand, uint16_t op) {
    return MatchTextOf(value, operand, op);
}

bool MatchText(const binding::UString& value, const binding::UString& operand, uint16_t op) {
    return MatchTextOf(value, operand, op);
}
