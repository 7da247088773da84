// Reading goes through Current and Advance: the pushed-back characters
// first, then the input at pos_. Line-end pairs are merged as they are
// passed, so a CR LF is one LF to every reader; so is CR CR LF, which a CR LF
// written once more through a text-mode file becomes.
#include "core/vcal/TwVLexer.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "platform/tools/base64.h"
#include "platform/tools/named_charset.h"
#include "platform/tools/text.h"

namespace {

bool IsLetter(int c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
using tools::IsBlank;
// What ends a word: tab, line end, ";", ":", "=" or the end.
bool EndsWord(int c) noexcept { return c == '\t' || c == '\n' || c == ';' || c == ':' || c == '=' || c == -1; }
bool IsLineEnd(uint8_t b) noexcept { return b == '\n' || b == '\r'; }

constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// True when text ends inside a UTF-8 sequence: a lead byte followed by
// fewer continuation bytes than it announces.
bool EndsInsideUtf8(const std::string& text) noexcept {
    const size_t size = text.size();
    for (size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto b = static_cast<uint8_t>(text[size - back]);
        if ((b & 0xC0) == 0x80) continue;
        const size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
        return length > back;
    }
    return false;
}

// The words of a line that the look-ahead for a card's VERSION stops at.
bool StartsOrEndsACard(std::string_view name, std::string_view value) noexcept {
    if (!tools::EqualsNoCase(name, "begin") && !tools::EqualsNoCase(name, "end")) return false;
    value = tools::TrimTrailing(value);
    return tools::EqualsNoCase(value, "vcard") || tools::EqualsNoCase(value, "vcalendar");
}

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
    wholeValue_ = false;
    charset_ = nullptr;
    utf8Value_ = false;
    noQuoteBefore_ = 0;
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
        } else if (c == '\r' && d == '\r' && pos_ + 1 < length_ && data_[pos_ + 1] == '\n') {
            NoteRead(pos_ + 1);
            pos_ += 2;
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
    // A parameter value, and each item of a list of them, may be quoted.
    const bool parameterValue = last_ == Token::Equals;
    bool itemStart = parameterValue;
    for (int c = Current();; c = Current()) {
        if (itemStart && c == '"' && ReadQuoted()) {
            itemStart = false;
            continue;
        }
        if (EndsWord(c)) break;
        text_ += static_cast<char>(c);
        Advance();
        itemStart = parameterValue && c == ',';
    }
}

bool TwVLexer::ReadQuoted() {
    if (pushedCount_ > 0 || pos_ < noQuoteBefore_) return false;
    uint32_t close = pos_ + 1;
    while (close < length_ && data_[close] != '"' && !IsLineEnd(data_[close])) ++close;
    if (close >= length_ || data_[close] != '"') {
        // No quote closes before the line end: none that opens later on it.
        noQuoteBefore_ = close;
        return false;
    }
    NoteRead(close);
    text_.append(reinterpret_cast<const char*>(data_ + pos_ + 1), close - pos_ - 1);
    pos_ = close + 1;
    return true;
}

bool TwVLexer::CardIsLaterVersion() const noexcept {
    const auto text = [this](uint32_t from, uint32_t to) {
        return std::string_view(reinterpret_cast<const char*>(data_ + from), to - from);
    };
    uint32_t at = pos_;
    for (;;) {
        while (at < length_ && !IsLineEnd(data_[at])) ++at;
        while (at < length_ && IsLineEnd(data_[at])) ++at;
        if (at >= length_) return false;
        // A line that starts with a blank goes on the one before.
        if (IsBlank(data_[at])) continue;
        uint32_t end = at;
        while (end < length_ && !IsLineEnd(data_[end]) && data_[end] != ':' && data_[end] != ';') ++end;
        std::string_view name = tools::TrimTrailing(text(at, end));
        if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
        while (end < length_ && !IsLineEnd(data_[end]) && data_[end] != ':') ++end;
        if (end >= length_ || data_[end] != ':') {
            at = end;
            continue;
        }
        uint32_t value = end + 1;
        while (value < length_ && IsBlank(data_[value])) ++value;
        if (tools::EqualsNoCase(name, "version")) return value < length_ && (data_[value] == '3' || data_[value] == '4');
        uint32_t valueEnd = value;
        while (valueEnd < length_ && !IsLineEnd(data_[valueEnd])) ++valueEnd;
        if (StartsOrEndsACard(name, text(value, valueEnd))) return false;
        at = valueEnd;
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
    // A parameter value may start with any character (X=1, ENCODING=8BIT):
    // ending the parse there would lose every object of the text.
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
    // No object name that long: BEGIN or END as an ordinary property, not
    // the end of the parse, which would lose what was read.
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
    // Blanks after the name still name the object: blanks nobody sees must
    // not make a whole card unreadable.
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
    if (c == ';' && !wholeValue_) {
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

void TwVLexer::StartValue() {
    text_.clear();
    if (charset_ != nullptr) charset_->Restart();
}

void TwVLexer::AppendByte(int c) {
    const char byte = static_cast<char>(c);
    text_ += byte;
    if (charset_ != nullptr) charset_->Feed(std::string_view(&byte, 1));
}

void TwVLexer::AppendBytes(const uint8_t* bytes, uint32_t count) {
    const std::string_view run(reinterpret_cast<const char*>(bytes), count);
    text_ += run;
    if (charset_ != nullptr) charset_->Feed(run);
}

bool TwVLexer::InsideCharacter() const noexcept { return charset_ != nullptr && charset_->InsideCharacter(); }

bool TwVLexer::FoldSplitsCharacter(int next) const noexcept {
    if (charset_ != nullptr) return charset_->InsideCharacter();
    if (next < 0x80 || next > 0xBF) return false;
    // A UTF-8 lead byte whose sequence lacks bytes, before a byte that
    // continues one.
    size_t at = text_.size();
    size_t continuing = 0;
    while (at > 0 && continuing < 3 && (static_cast<uint8_t>(text_[at - 1]) & 0xC0) == 0x80) {
        --at;
        ++continuing;
    }
    if (at == 0) return false;
    const auto lead = static_cast<uint8_t>(text_[at - 1]);
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    return continuing + 1 < length;
}

TwVLexer::Token TwVLexer::ReadPlain() {
    SkipBlanks();
    StartValue();
    for (;;) {
        if (pushedCount_ == 0) {
            // Ordinary bytes in one step.
            uint32_t end = pos_;
            while (end < length_ && (data_[end] != ';' || wholeValue_) && data_[end] != '\\' &&
                   !IsLineEnd(data_[end])) {
                ++end;
            }
            if (end > pos_) {
                NoteRead(end - 1);
                AppendBytes(data_ + pos_, end - pos_);
                pos_ = end;
            }
        }
        const int c = Current();
        if (c == -1) return Token::End;
        // The second byte of a character is no separator and no escape.
        if ((c == ';' && wholeValue_) || ((c == ';' || c == '\\') && InsideCharacter())) {
            AppendByte(c);
            Advance();
            continue;
        }
        if (c == ';') {
            Continue();
            return Token::Value;
        }
        if (c == '\n') {
            if (!IsBlank(PeekNext())) return Token::Value;
            // A folded line: the break and the first blank become one space,
            // or, in a later card, are removed; so are they where the fold
            // splits a character.
            Advance();
            Advance();
            ++line_;
            if (!laterFolding_ && !FoldSplitsCharacter(Current())) AppendByte(' ');
            continue;
        }
        if (c == '\\') {
            ReadEscape();
            continue;
        }
        AppendByte(c);
        Advance();
    }
}

// Writers of later versions put "\;" for a ";" inside a component: read
// as a separator it would split the component. "\\" is kept whole, so that
// its second backslash escapes nothing; any other backslash stays as written.
void TwVLexer::ReadEscape() {
    Advance();
    const int next = Current();
    if (next == ';') {
        AppendByte(';');
        Advance();
    } else if (next == '\\') {
        AppendByte('\\');
        AppendByte('\\');
        Advance();
    } else {
        AppendByte('\\');  // what follows is read as it is
    }
}

// Soft line breaks are taken out before codes are read, so a break that a
// writer put inside a code ("=D=" LF "0", "=" "=" LF "A1") splits nothing.
TwVLexer::Token TwVLexer::ReadQuotedPrintable() {
    StartValue();
    for (;;) {
        const int c = Current();
        if (c == -1 || c == '\n') return Token::Value;
        if ((c == ';' && wholeValue_) || ((c == ';' || c == '\\') && InsideCharacter())) {
            AppendByte(c);
            Advance();
            continue;
        }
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
            AppendByte(c);
            continue;
        }
        if (Current() == '\n') {  // a soft line break
            if (ReadCodeAcrossBreak()) continue;
            Advance();
            ++line_;
            continue;
        }
        const Mark mark = Save();
        const int line = line_;
        const int high = HexValue(SkipSoftBreaks());
        if (high >= 0) {
            Advance();
            const int low = HexValue(SkipSoftBreaks());
            if (low >= 0) {
                Advance();
                AppendByte(high * 16 + low);
                continue;
            }
        }
        Restore(mark);
        line_ = line;
        AppendByte('=');  // what follows is read again as it is
    }
}

int TwVLexer::SkipSoftBreaks() {
    while (Current() == '=' && PeekNext() == '\n') {
        Advance();
        Advance();
        ++line_;
    }
    return Current();
}

// Some writers break a line inside a code with the code's own "=" as the
// break ("=D0=" LF "A1"). Read as a break, the byte before is left without
// the rest of its character, so in UTF-8 data the code is the one reading
// that makes valid text; anything else is a break as it always was.
bool TwVLexer::ReadCodeAcrossBreak() {
    if (!utf8Value_ || !EndsInsideUtf8(text_)) return false;
    const Mark mark = Save();
    Advance();  // the line end
    const int high = HexValue(Current());
    Advance();
    const int low = HexValue(Current());
    if (high >= 0x8 && high <= 0xB && low >= 0) {
        Advance();
        ++line_;
        AppendByte(high * 16 + low);
        return true;
    }
    Restore(mark);
    return false;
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
