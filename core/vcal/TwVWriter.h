// Writes exchange trees as vCard 2.1 and vCalendar 1.0 text: CR LF line
// ends, no folding of long lines, quoted-printable escapes only in values
// that hold control characters (or whose property is marked
// quoted-printable), a ";" inside a component of a structured value or in
// a value that is one text as "\;", and byte blocks as base64 in lines of
// 64 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/vcal/TwVNode.h"

class TwVWriter {
public:
    // The longest group-qualified name (a.b.c) written is one less.
    static constexpr size_t kMaxQualifiedName = 256;

    // Every object in order; nothing when the output failed (a qualified
    // name too long to write). The returned string is the output sink:
    // every caller lets the writer make its buffer, so there is no buffer
    // or limit to pass in; its size is the length and c_str() holds the
    // trailing 0.
    static std::optional<std::string> WriteListToMemory(const TwVObjectList& objects);
    static std::optional<std::string> WriteToMemory(const TwVNode& object);

private:
    void WriteObject(const TwVNode& object);
    void WriteProperty(const TwVNode& property);
    void WriteParameter(const TwVNode& parameter);
    // semicolons: a component or a value that is one text, whose ";" is
    // written "\;".
    void WriteValue(const TwVNode& node, bool escape, bool semicolons);
    template <class Units>
    void WriteText(Units text, bool escape, bool semicolons);
    void WriteBase64(const uint8_t* bytes, uint32_t size);
    void Put(char c) {
        if (c == '\n') out_ += '\r';
        out_ += c;
    }
    void Put(std::string_view text) {
        for (const char c : text) Put(c);
    }

    std::string out_;
    bool failed_ = false;
};
