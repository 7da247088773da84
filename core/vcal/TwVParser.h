// Turns vCard 2.1 and vCalendar 1.0 text into a list of object trees. The
// parser is tolerant: an item (one property line) that does not parse is
// dropped, and reading goes on with the next item; only text that ends
// inside a broken item, or text that is no object at all, fails as a whole.
// Each parser keeps all of its state itself, so parses on different threads
// do not meet; one parser runs one parse at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/vcal/TwVLexer.h"
#include "core/vcal/TwVNode.h"

class TwVParser {
public:
    // Property names (with their groups) of this length or more are refused.
    static constexpr size_t kMaxQualifiedName = 256;
    static constexpr int kObjectStackSize = 10;
    static constexpr const char* kParseError = "parse error";

    // Receives every message, as "<message> at line <n>".
    using ErrorHandler = std::function<void(const std::string& message)>;

    void SetErrorHandler(ErrorHandler handler) { handler_ = std::move(handler); }
    void SetProgressHook(TwVLexer::ProgressHook hook) noexcept { hook_ = hook; }

    // The objects of the text in order; empty when the parse failed or the
    // text holds none.
    TwVObjectList Parse(const void* bytes, uint32_t length);
    // From the file's position to its end; on failure the position is put back.
    TwVObjectList ParseFile(std::FILE* file);
    TwVObjectList ParsePath(const char* path);

    // A parse with a parser of its own, without handler or hook.
    static TwVObjectList ParseMemory(const void* bytes, uint32_t length);

private:
    using Token = TwVLexer::Token;

    bool ParseStream();
    // The object opened by open (already the lookahead); false when the
    // parse fails.
    bool ParseObject(Token open);
    // Items up to closer; tok is the lookahead.
    bool ParseItems(Token& tok, Token closer, bool calendar);
    // One item; false with tok at the token that broke it.
    bool ParseItem(Token& tok);
    void AddAttribute(const std::string& name, const std::string* value);
    void AddValue(std::string_view text);
    bool PushObject(std::string_view name);
    TwVNode* PopObject();
    Token Next() { return lexer_.Next(); }
    void Accept() noexcept { ++accepted_; }
    void SyntaxError();
    void Message(std::string_view message);

    ErrorHandler handler_;
    TwVLexer::ProgressHook hook_ = nullptr;
    TwVLexer lexer_;
    TwVObjectList result_;
    std::unique_ptr<TwVNode> top_;  // the top-level object being read
    TwVNode* current_ = nullptr;
    TwVNode* objectStack_[kObjectStackSize] = {};
    int objectTop_ = -1;
    TwVNode* property_ = nullptr;
    const char* const* fields_ = nullptr;  // components still to fill, or null
    int accepted_ = 0;  // tokens accepted since the last syntax error
};
