/*
 * Turns a tree of nodes into text by walking it recursively. An object writes its BEGIN and END
 * lines around its properties; a property writes its name, parameters and value, or goes back to
 * the object step when its name opens one. All steps append to one buffer, in a writer made for a
 * single call. A failure sets a flag that stops further objects and properties, and the entry
 * points then return nothing instead of the partial text. Whether a line is escaped is settled
 * before its parameters go out, because the ENCODING parameter stands in front of the value.
 */
#include "core/vcal/TwVWriter.h"

#include <vector>

#include "core/vcal/TwVPropertyTable.h"
#include "platform/tools/base64.h"
#include "platform/tools/text.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Byte blocks: indented lines of 64 characters.
constexpr tools::Base64Lines kBase64Lines = {.width = 64, .indent = "    ", .end = "\r\n"};

bool IsControl(uint8_t b) noexcept { return b >= 0x01 && b <= 0x1F; }

// The bytes of a value: 8-bit text as it is, 16-bit text in the narrowed
// form it is kept in.
struct NarrowBytes {
    std::string_view text;
    size_t size() const noexcept { return text.size(); }
    uint8_t operator[](size_t i) const noexcept { return static_cast<uint8_t>(text[i]); }
};

template <class Units>
bool HasControl(const Units& text) {
    // Looks only as far as the first 0, the same part WriteText writes, so a control character
    // behind it forces no escapes.
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = text[i];
        if (b == 0) break;
        if (IsControl(b)) return true;
    }
    return false;
}

bool NeedsEscape(const TwVNode& node) {
    switch (node.GetValueKind()) {
    case TwVValueKind::Text:
        return HasControl(NarrowBytes{node.GetText()});
    case TwVValueKind::WideText:
        return HasControl(NarrowBytes{node.GetWideTextNarrowed()});
    default:
        return false;
    }
}

// A value that is not text gives an empty string, so a group or ENCODING holding a number counts
// as blank.
std::string NarrowValue(const TwVNode& node) {
    if (node.GetValueKind() == TwVValueKind::Text) return node.GetText();
    if (node.GetValueKind() == TwVValueKind::WideText) return std::string(node.GetWideTextNarrowed());
    return {};
}

bool IsQuotedPrintableWord(std::string_view word) {
    return tools::EqualsNoCase(word, "QUOTED-PRINTABLE") || tools::EqualsNoCase(word, "QP");
}

// True when the property says its values are quoted-printable.
bool IsMarkedQuotedPrintable(const TwVNode& property) {
    for (const auto& p : property.GetProperties()) {
        if (IsQuotedPrintableWord(p->GetNameView())) return true;
        if (tools::EqualsNoCase(p->GetNameView(), "ENCODING") && IsQuotedPrintableWord(NarrowValue(*p))) {
            return true;
        }
    }
    return false;
}

// A backslash of a component right before a ";" (its own, or the one after
// a component that is not the last) would hide that ";" from a reader; in a
// quoted-printable line such backslashes go as =5C.
bool HidesSemicolon(const TwVNode& node, bool last) {
    const std::string text = NarrowValue(node);
    const std::string_view shown = std::string_view(text).substr(0, text.find('\0'));
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') continue;
        // In a\;b the backslash counts wherever the component stands. In a text ending in a
        // backslash it counts only when another component follows, since the separator then comes
        // right behind it.
        if (i + 1 < shown.size() ? shown[i + 1] == ';' : !last) return true;
    }
    return false;
}

bool IsField(std::string_view name, const char* const* fields) {
    for (; fields != nullptr && *fields != nullptr; ++fields) {
        if (tools::EqualsNoCase(name, *fields)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> TwVWriter::WriteListToMemory(const TwVObjectList& objects) {
    TwVWriter writer;
    for (const auto& object : objects) {
        if (object) writer.WriteObject(*object);
    }
    if (writer.failed_) return std::nullopt;
    // The move is spelled out because out_ is a member, which a plain return would copy into the
    // optional.
    return std::move(writer.out_);
}

std::optional<std::string> TwVWriter::WriteToMemory(const TwVNode& object) {
    TwVWriter writer;
    writer.WriteObject(object);
    if (writer.failed_) return std::nullopt;
    return std::move(writer.out_);
}

void TwVWriter::WriteObject(const TwVNode& object) {
    // An object whose name opens none is left out without counting as a failure.
    if (failed_ || !TwVPropertyTable::HasFlag(object.GetNameView(), TwVPropertyTable::kPropBegin)) return;
    Put("BEGIN:");
    Put(object.GetNameView());
    Put('\n');
    for (const auto& p : object.GetProperties()) WriteProperty(*p);
    Put("END:");
    Put(object.GetNameView());
    Put('\n');
}

void TwVWriter::WriteProperty(const TwVNode& property) {
    if (failed_) return;
    const std::string_view name = property.GetNameView();
    const TwVPropertyInfo* row = TwVPropertyTable::Find(name);
    if (row != nullptr && (row->flags & TwVPropertyTable::kPropBegin) != 0) {
        WriteObject(property);
        return;
    }

    if (const TwVNode* group = property.FindProperty(TwVNode::kGrouping)) {
        std::string qualified(name);
        // A group node can carry a group of its own. Each is put in front of what is there, so TEL
        // in group b, itself in group a, grows from b.TEL to a.b.TEL.
        for (; group != nullptr; group = group->FindProperty(TwVNode::kGrouping)) {
            qualified.insert(0, NarrowValue(*group) + '.');
            // Each round adds at least the dot, so this limit also bounds how many levels are
            // followed.
            if (qualified.size() >= kMaxQualifiedName) {
                failed_ = true;  // refused rather than cut
                return;
            }
        }
        Put(qualified);
    } else {
        Put(name);
    }

    const char* const* fields = row != nullptr ? row->fields : nullptr;
    bool escape = IsMarkedQuotedPrintable(property);
    bool markEscape = false;
    // A component that needs escaping makes the whole line quoted-printable,
    // or its line breaks would not read back.
    std::vector<const TwVNode*> components;
    // One past the last component found, so that absent components at the end write no separators.
    // With fields A, B and C of which only B is set, present is 2 and the value is written as a
    // ";" followed by B.
    size_t present = 0;
    for (const char* const* f = fields; f != nullptr && *f != nullptr; ++f) {
        components.push_back(property.FindProperty(*f));
        if (components.back() != nullptr) present = components.size();
    }
    // Skipped when the property already carries a quoted-printable mark, so that no second
    // ENCODING parameter is written.
    for (size_t i = 0; !escape && i < present; ++i) {
        const TwVNode* component = components[i];
        if (component != nullptr && (NeedsEscape(*component) || HidesSemicolon(*component, i + 1 == present))) {
            markEscape = true;
        }
    }
    // A value that is one text writes its ";" as "\;" too: read whole or
    // split at each ";", it comes back as it was, blanks and empty ends
    // included.
    const bool oneText = fields == nullptr && TwVPropertyTable::HoldsOneText(name);
    if (!escape && oneText && property.GetValueKind() != TwVValueKind::NoValue && HidesSemicolon(property, true)) {
        markEscape = true;
    }

    for (const auto& p : property.GetProperties()) {
        const std::string_view pname = p->GetNameView();
        // The group already stands in the name and the components go behind the colon, so neither
        // is repeated as a parameter.
        if (tools::EqualsNoCase(pname, TwVNode::kGrouping) || IsField(pname, fields)) continue;
        WriteParameter(*p);
    }
    if (markEscape) {
        Put(";ENCODING=QUOTED-PRINTABLE");
        escape = true;
    }

    if (fields != nullptr) {
        Put(':');
        for (size_t i = 0; i < present; ++i) {
            if (components[i] != nullptr) WriteValue(*components[i], escape, true);
            if (i + 1 < present) Put(';');
        }
    }
    if (property.GetValueKind() != TwVValueKind::NoValue) {
        Put(':');
        WriteValue(property, escape, oneText);
    }
    Put('\n');
}

void TwVWriter::WriteParameter(const TwVNode& parameter) {
    if (TwVPropertyTable::HasFlag(parameter.GetNameView(), TwVPropertyTable::kPropInternal)) return;
    Put(';');
    Put(parameter.GetNameView());
    if (parameter.GetValueKind() != TwVValueKind::NoValue) {
        Put('=');
        WriteValue(parameter, false, false);
    }
}

void TwVWriter::WriteValue(const TwVNode& node, bool escape, bool semicolons) {
    switch (node.GetValueKind()) {
    case TwVValueKind::Text:
        WriteText(NarrowBytes{node.GetText()}, escape, semicolons);
        break;
    case TwVValueKind::WideText:
        WriteText(NarrowBytes{node.GetWideTextNarrowed()}, escape, semicolons);
        break;
    case TwVValueKind::UInt:
        Put(std::to_string(node.GetUInt()));
        break;
    case TwVValueKind::ULong:
        Put(std::to_string(node.GetULong()));
        break;
    case TwVValueKind::Bytes:
        Put('\n');
        WriteBase64(node.GetBytes(), node.GetBytesSize());
        break;
    case TwVValueKind::Node:
        Put('\n');
        if (node.GetNode() != nullptr) WriteObject(*node.GetNode());
        break;
    case TwVValueKind::NoValue:
        break;
    }
}

template <class Units>
void TwVWriter::WriteText(Units text, bool escape, bool semicolons) {
    size_t size = 0;
    while (size < text.size() && text[size] != 0) ++size;  // a text ends at its first 0
    // A raw line break would end the line early, so a text with a control character is escaped
    // whatever the caller passed.
    escape = escape || HasControl(text);
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = text[i];
        // A ";" inside a component would start the next one.
        if (semicolons && b == ';') {
            out_ += "\\;";
            continue;
        }
        // In an escaped text "=" must be escaped as well, or it would read as the start of an
        // escape. A backslash is escaped only where ";" is written as "\;": the component a\;b
        // goes out as a=5C\;b.
        const bool hex = escape && (IsControl(b) || b == '=' || (semicolons && b == '\\'));
        if (!hex) {
            // This bypasses Put, which would add a CR before an LF. No LF gets here, because a
            // text holding one is escaped.
            out_ += static_cast<char>(b);
            continue;
        }
        out_ += '=';
        out_ += kHex[b >> 4];
        out_ += kHex[b & 0xF];
        // The texts a and b with an LF between them give a=0A= and then b on the next line. An LF
        // at the very end gets no soft break, as nothing would follow it.
        if (b == '\n' && i + 1 < size) Put("=\n");  // a soft break: the text goes on on the next line
    }
}

void TwVWriter::WriteBase64(const uint8_t* bytes, uint32_t size) {
    out_ += tools::EncodeBase64({bytes, size}, kBase64Lines);
    // For a property's value WriteProperty adds its own line end after this one, so at least one
    // empty line follows the block.
    Put('\n');
}
