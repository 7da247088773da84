// Reading goes through Current and Advance: the pushed-back characters
// first, then the input at pos_. Line-end pairs are merged as they are
// passed, so a CR LF is one LF to every reader.
#include "core/vcal/TwVLexer.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "platform/tools/base64.h"
#include "platform/tools/text.h"

namespace {

bool IsLetter(int c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
using tools::IsBlank;
// What ends a word: tab, line end, ";", ":", "=" or the end.
bool EndsWord(int c) noexcept { return c == '\t' || c == '\n' || c == ';' || c == ':' || c == '=' || c == -1; }
bool IsLineEnd(uint8_t b) noexcept { return b == '\n' || b == '\r'; }

constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

int HexValue(int c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // written by some, and decoders take them
    return -1;
}

}  // namespace

void TwVLexer::Reset(const uint8_t* data, uint32_t length, ProgressHook hook, MessageSink sink) {
    data_ = data;
    length_ = data != nullptr ? length : 0;
    pos_ = 0;
    if (length_ >= sizeof kByteOrderMark && std::equal(kByteOrderMark, std::end(kByteOrderMark), data_)) {
        pos_ = sizeof kByteOrderMark;
    }
    reported_ = 0;
    pushedCount_ = 0;
    modeTop_ = 0;
    modes_[0] = kNormal;
    line_ = 1;
    last_ = Token::End;
    laterFolding_ = false;
    hook_ = hook;
    sink_ = std::move(sink);
    text_.clear();
    bytes_.clear();
}

void TwVLexer::ReportUpTo(uint32_t position) {
    const uint64_t last = position;
    if (hook_ != nullptr) {
        if (length_ < 64) {
            for (uint64_t p = reported_; p <= last; ++p) hook_(static_cast<uint32_t>(p), length_);
        } else {
            for (uint64_t p = (reported_ + 63) & ~uint64_t{63}; p <= last; p += 64) hook_(static_cast<uint32_t>(p), length_);
        }
    }
    reported_ = last + 1;
}

void TwVLexer::Advance() {
    if (pushedCount_ > 0) {
        --pushedCount_;
        return;
    }
    if (pos_ >= length_) return;  // the end is never consumed
    const uint8_t c = data_[pos_++];
    if (IsLineEnd(c) && pos_ < length_) {
        const uint8_t d = data_[pos_];
        if (IsLineEnd(d) && d != c) {
            NoteRead(pos_);
            ++pos_;
        }
    }
}

void TwVLexer::PushBack(int c) noexcept {
    if (c == -1 || pushedCount_ == static_cast<int>(sizeof pushed_ / sizeof pushed_[0])) return;
    pushed_[pushedCount_++] = c;
}

TwVLexer::Mark TwVLexer::Save() const noexcept { return {pos_, pushedCount_, {pushed_[0], pushed_[1]}}; }

void TwVLexer::Restore(const Mark& mark) noexcept {
    pos_ = mark.pos;
    pushedCount_ = mark.pushedCount;
    pushed_[0] = mark.pushed[0];
    pushed_[1] = mark.pushed[1];
}

int TwVLexer::PeekNext() {
    const Mark mark = Save();
    Advance();
    const int c = Current();
    Restore(mark);
    return c;
}

void TwVLexer::Report(const char* message) const {
    if (sink_) sink_(message);
}

void TwVLexer::PushMode(Mode mode) {
    if (modeTop_ == kModeStackSize - 1) {
        Report("lexical context stack overflow");
        return;
    }
    modes_[++modeTop_] = mode;
}

void TwVLexer::PopMode() noexcept {
    if (modeTop_ > 0) --modeTop_;
}

void TwVLexer::SetModeDepth(int depth) noexcept {
    if (depth >= 0 && depth < modeTop_) modeTop_ = depth;
}

bool TwVLexer::IsWithin(Mode mode) const noexcept {
    for (int i = 0; i < modeTop_; ++i) {
        if (modes_[i] == mode) return true;
    }
    return false;
}

void TwVLexer::SkipBlanks() {
    while (IsBlank(Current())) Advance();
}

void TwVLexer::SkipLine() {
    for (int c = Current(); c != '\n' && c != -1; c = Current()) Advance();
}

TwVLexer::Token TwVLexer::Next() {
    last_ = modes_[modeTop_] == kValues ? NextValueToken() : NextObjectToken();
    return last_;
}

void TwVLexer::ReadWord() {
    text_.clear();
    for (int c = Current(); !EndsWord(c); c = Current()) {
        text_ += static_cast<char>(c);
        Advance();
    }
}

TwVLexer::Token TwVLexer::NextObjectToken() {
    int c;
    for (;;) {
        c = Current();
        if (IsBlank(c)) {
            Advance();
        } else if (c == '\n') {
            Advance();
            ++line_;
        } else {
            break;
        }
    }
    switch (c) {
    case ':':
        Advance();
        return Token::Colon;
    case ';':
        Advance();
        return Token::Semicolon;
    case '=':
        Advance();
        return Token::Equals;
    case -1:
        return Token::End;
    default:
        break;
    }
    // A parameter value may start with any character (X=1, ENCODING=8BIT).
    if (last_ == Token::Equals || IsLetter(c)) {
        ReadWord();
        if (last_ != Token::Equals) {
            if (tools::EqualsNoCase(text_, "begin")) return ReadBeginEnd(true);
            if (tools::EqualsNoCase(text_, "end")) return ReadBeginEnd(false);
        }
        return Token::Name;
    }
    SkipLine();
    return Token::Broken;
}

TwVLexer::Token TwVLexer::ReadBeginEnd(bool begin) {
    SkipBlanks();
    if (Current() != ':') return Token::Name;
    Advance();
    SkipBlanks();
    // Look at the object name without taking it.
    const Mark mark = Save();
    std::string word;
    bool ended = false;
    for (int i = 0; i < kObjectNameLookahead; ++i) {
        const int c = Current();
        if (EndsWord(c)) {
            ended = true;
            break;
        }
        word += static_cast<char>(c);
        Advance();
    }
    Restore(mark);
    // No object name that long: BEGIN or END as an ordinary property.
    if (!ended) {
        PushBack(':');
        return Token::Name;
    }

    struct ObjectWord {
        std::string_view name;
        Token begin, end;
    };
    static constexpr ObjectWord kObjects[] = {
        {"vcard", Token::BeginVCard, Token::EndVCard},
        {"vcalendar", Token::BeginVCal, Token::EndVCal},
        {"vevent", Token::BeginVEvent, Token::EndVEvent},
        {"vtodo", Token::BeginVTodo, Token::EndVTodo},
    };
    // Blanks after the name still name the object.
    const std::string_view name = tools::TrimTrailing(word);
    for (const ObjectWord& object : kObjects) {
        if (tools::EqualsNoCase(name, object.name)) {
            for (size_t i = 0; i < word.size(); ++i) Advance();
            return begin ? object.begin : object.end;
        }
    }
    // BEGIN:X is an ordinary property BEGIN with the value X.
    PushBack(':');
    return Token::Name;
}

void TwVLexer::Continue() {
    Advance();  // the ";"
    SkipBlanks();
    if (Current() == '\n' && IsBlank(PeekNext())) {
        Advance();
        ++line_;
        SkipBlanks();
    }
    PushBack(';');
}

TwVLexer::Token TwVLexer::NextValueToken() {
    const int c = Current();
    if (c == ';') {
        Continue();
        Advance();
        return Token::Semicolon;
    }
    // Base64 data as the writer writes it starts on the next, indented line.
    if (c == '\n' && last_ == Token::Colon && IsWithin(kBase64) && IsBlank(PeekNext())) return ReadBase64();
    if (c == '\n' || c == 0) {
        Advance();
        ++line_;
        while (Current() == '\n') {
            Advance();
            ++line_;
        }
        return Token::LineSep;
    }
    if (c == -1) return Token::End;
    if (IsWithin(kBase64)) return ReadBase64();
    if (IsWithin(kQuotedPrintable)) return ReadQuotedPrintable();
    return ReadPlain();
}

TwVLexer::Token TwVLexer::ReadPlain() {
    SkipBlanks();
    text_.clear();
    for (;;) {
        if (pushedCount_ == 0) {
            // Ordinary bytes in one step.
            uint32_t end = pos_;
            while (end < length_ && data_[end] != ';' && data_[end] != '\\' && !IsLineEnd(data_[end])) ++end;
            if (end > pos_) {
                NoteRead(end - 1);
                text_.append(reinterpret_cast<const char*>(data_ + pos_), end - pos_);
                pos_ = end;
            }
        }
        const int c = Current();
        if (c == -1) return Token::End;
        if (c == ';') {
            Continue();
            return Token::Value;
        }
        if (c == '\n') {
            if (!IsBlank(PeekNext())) return Token::Value;
            // A folded line: the break and the first blank become one space,
            // or, in a later card, are removed.
            Advance();
            Advance();
            ++line_;
            if (!laterFolding_) text_ += ' ';
            continue;
        }
        if (c == '\\') {
            ReadEscape();
            continue;
        }
        text_ += static_cast<char>(c);
        Advance();
    }
}

void TwVLexer::ReadEscape() {
    Advance();
    const int next = Current();
    if (next == ';') {
        text_ += ';';
        Advance();
    } else if (next == '\\') {
        text_ += "\\\\";
        Advance();
    } else {
        text_ += '\\';  // what follows is read as it is
    }
}

TwVLexer::Token TwVLexer::ReadQuotedPrintable() {
    text_.clear();
    for (;;) {
        const int c = Current();
        if (c == -1 || c == '\n') return Token::Value;
        if (c == ';') {
            Continue();
            return Token::Value;
        }
        if (c == '\\') {
            ReadEscape();
            continue;
        }
        Advance();
        if (c != '=') {
            text_ += static_cast<char>(c);
            continue;
        }
        const int d = Current();
        if (d == '\n') {  // a soft line break
            Advance();
            ++line_;
            continue;
        }
        const int high = HexValue(d);
        if (high >= 0) {
            const Mark mark = Save();
            Advance();
            const int low = HexValue(Current());
            if (low >= 0) {
                Advance();
                text_ += static_cast<char>(high * 16 + low);
                continue;
            }
            Restore(mark);
        }
        text_ += '=';  // what follows is read again as it is
    }
}

bool TwVLexer::NextLineHoldsColon() {
    const Mark mark = Save();
    Advance();  // the LF
    bool colon = false;
    for (int c = Current(); c != '\n' && c != -1 && !colon; c = Current()) {
        colon = c == ':';
        Advance();
    }
    Restore(mark);
    return colon;
}

// The data ends at a blank line (whose LF is left for the line separator)
// or before a line that holds a colon: writers that leave out the blank
// line go straight on with the next property or with END:.
TwVLexer::Token TwVLexer::ReadBase64() {
    text_.clear();
    bytes_.clear();
    // At an LF: true (the LF taken) when the block ends there.
    const auto endsBlock = [this]() {
        if (PeekNext() == '\n') {
            Advance();
            ++line_;
            return true;
        }
        return NextLineHoldsColon();
    };
    try {
        std::string block;  // the data without its blanks and line ends
        for (int c = Current(); c != '\n' || !endsBlock(); c = Current()) {
            // Data cut off by the end of the input is not kept.
            if (c == -1) return Token::Value;
            if (c == '\n') {
                ++line_;
            } else if (!IsBlank(c)) {
                block += static_cast<char>(c);
            }
            Advance();
        }
        // Bad data: nothing of it is kept.
        if (auto bytes = tools::DecodeBase64(block, tools::Base64Reading::kLoose)) bytes_ = std::move(*bytes);
        return Token::Value;
    } catch (const std::bad_alloc&) {
        bytes_.clear();
        bytes_.shrink_to_fit();
        Report("out of memory while processing BASE64 data\n");
        return Token::Value;
    }
}
