#include "client/scripting/TwMacroRegistry.h"

#include "core/values/TwResId.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"

using binding::UString;

namespace {

constexpr std::u16string_view kPrefix = u"macro://#";
// Texts of the two refusals.
constexpr uint16_t kMalformedText = 7200;
constexpr uint16_t kUnknownText = 7201;

bool IsIdentifierUnit(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
           unit == u'_';
}

// Three non-empty identifiers joined by '.'.
bool IsMacroName(std::u16string_view name) {
    // Starts at 1 because parts are counted by their dots. "A.B.C" passes, "A..C" fails at the
    // second dot, "A.B." fails on the empty last part, and "A.B.C.D" counts 4.
    int parts = 1;
    size_t partLength = 0;
    for (const char16_t unit : name) {
        if (unit == u'.') {
            if (partLength == 0) return false;
            ++parts;
            partLength = 0;
        } else if (IsIdentifierUnit(unit)) {
            ++partLength;
        } else {
            return false;
        }
    }
    return parts == 3 && partLength > 0;
}

void SkipSpaces(std::u16string_view text, size_t& pos) {
    while (pos < text.size() && text[pos] == u' ') ++pos;
}

void Tell(uint16_t resId) {
    (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError,
                          binding::Narrow(TwResId(resId).LoadUString()), resId)
        .Execute();
}

}  // namespace

TwMacroRegistry& TwMacroRegistry::Get() {
    static TwMacroRegistry registry;
    return registry;
}

bool TwMacroRegistry::Register(const UString& name, uint16_t arity, Macro macro) {
    // An empty callable is refused here, so Run can call what it finds without testing it. The
    // name check matches the one in Parse, which keeps every registered name reachable by an
    // address.
    if (!macro || !IsMacroName(name.View()) || arity > kMaxArguments) return false;
    // Registering a name again replaces its macro and arity.
    macros_[std::u16string(name.View())] = Entry{arity, std::move(macro)};
    return true;
}

void TwMacroRegistry::Unregister(const UString& name) { macros_.erase(std::u16string(name.View())); }

bool TwMacroRegistry::Has(const UString& name) const { return macros_.contains(std::u16string(name.View())); }

bool TwMacroRegistry::Parse(const UString& address, UString& name, std::vector<UString>& args) {
    // Both outputs are emptied first and filled at the very end, so a failed parse leaves no
    // partial result.
    name = UString();
    args.clear();
    const std::u16string_view text = address.View();
    if (text.size() > kMaxAddressLength || !text.starts_with(kPrefix)) return false;
    size_t pos = kPrefix.size();
    const size_t open = text.find(u'(', pos);
    // Without a parenthesis the name is the whole rest of the text, and the macro gets no
    // arguments, just as with "()".
    const std::u16string_view macroName = text.substr(pos, open == std::u16string_view::npos ? open : open - pos);
    if (!IsMacroName(macroName)) return false;
    std::vector<UString> values;
    if (open != std::u16string_view::npos) {
        pos = open + 1;
        SkipSpaces(text, pos);
        bool first = true;
        while (pos < text.size() && text[pos] != u')') {
            if (!first) {
                if (text[pos] != u',') return false;
                ++pos;
                SkipSpaces(text, pos);
            }
            first = false;
            // After a comma an argument must follow, so "("x",)" is refused. The size test comes
            // before the next value is read, which caps the list at kMaxArguments.
            if (pos >= text.size() || text[pos] != u'"' || values.size() == kMaxArguments) return false;
            ++pos;
            std::u16string value;
            bool closed = false;
            while (pos < text.size()) {
                const char16_t unit = text[pos++];
                if (unit == u'"') {
                    closed = true;
                    break;
                }
                if (unit == u'\\') {
                    // A backslash may stand just before a quote or another backslash; the escaped
                    // unit is taken as it is and does not close the argument. Any other escape is
                    // refused.
                    if (pos >= text.size() || (text[pos] != u'"' && text[pos] != u'\\')) return false;
                    value.push_back(text[pos++]);
                } else {
                    value.push_back(unit);
                }
            }
            if (!closed) return false;
            values.emplace_back(std::move(value));
            SkipSpaces(text, pos);
        }
        // The closing parenthesis ends the address.
        if (pos + 1 != text.size()) return false;
    }
    name = UString(macroName);
    args = std::move(values);
    return true;
}

bool TwMacroRegistry::Run(const UString& address) {
    UString name;
    std::vector<UString> args;
    if (!Parse(address, name, args)) {
        Tell(kMalformedText);
        return false;
    }
    const auto found = macros_.find(std::u16string(name.View()));
    if (found == macros_.end()) {
        Tell(kUnknownText);
        return false;
    }
    // The count must match exactly, so a macro may rely on getting as many arguments as it
    // registered for.
    if (found->second.arity != args.size()) {
        Tell(kMalformedText);
        return false;
    }
    // A copy: the macro may register or unregister others.
    const Macro macro = found->second.macro;
    macro(args);
    return true;
}
