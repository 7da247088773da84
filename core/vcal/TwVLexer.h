// The tokens of vCard and vCalendar text. The lexer reads a block of memory
// byte by byte, normalising every line end (CR LF, LF CR, CR CR LF, CR, LF)
// to one LF, and keeps a stack of modes that decides how a token is read:
// names and punctuation in the object modes, values after a colon, and
// inside values base64 or quoted-printable data when such a mode lies below
// the top. Everything it reads is bounded by the input: a token never grows
// beyond the bytes left, and no read goes past the end. A UTF-8 byte-order
// mark at the start is passed over. In plain and quoted-printable values
// "\;" is a ";" that separates nothing (and in a value read whole a ";"
// separates nothing either); a backslash before another one keeps
// both, so an escaped backslash before a separator does not hide it. In a
// value whose set has characters of several bytes, a byte inside a
// character is never a separator or an escape. A parameter value may be
// quoted: what lies between the quotes is its text, ":" and ";" included.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {
class NamedCharset;
}

class TwVLexer {
public:
    enum class Token {
        End,
        Colon,
        Semicolon,
        Equals,
        Name,
        Value,
        LineSep,
        BeginVCard,
        BeginVCal,
        BeginVEvent,
        BeginVTodo,
        EndVCard,
        EndVCal,
        EndVEvent,
        EndVTodo,
        // A line that starts with no name: read to its end, so one stray
        // line (unindented base64 data) does not cost the whole text.
        Broken,
    };
    enum Mode : uint8_t {
        kNormal = 0,
        kCard = 1,
        kCalendar = 2,
        kEvent = 3,
        kTodo = 4,
        kValues = 5,
        kBase64 = 6,
        kQuotedPrintable = 7,
    };
    static constexpr int kModeStackSize = 10;
    // The longest name after "BEGIN:" or "END:" that is looked at.
    static constexpr int kObjectNameLookahead = 32;

    // Called with (position, length) before the byte at position is read,
    // once per 64 bytes (before every byte of an input under 64 bytes).
    using ProgressHook = void (*)(uint32_t position, uint32_t length);
    using MessageSink = std::function<void(const char* message)>;

    void Reset(const uint8_t* data, uint32_t length, ProgressHook hook, MessageSink sink);

    Token Next();
    // The text of the last Name or Value token.
    const std::string& GetText() const noexcept { return text_; }
    // Bytes of the last base64 Value token; empty when none was decoded.
    std::vector<uint8_t>& GetBytes() noexcept { return bytes_; }
    int GetLine() const noexcept { return line_; }
    // How far the input is passed. Between two tokens nothing before it is
    // read again: a token looks back only to where it began, and every
    // look-ahead starts here.
    uint32_t GetPosition() const noexcept { return pos_; }

    void PushMode(Mode mode);
    void PopMode() noexcept;
    // True when mode is in the stack below its top entry.
    bool IsWithin(Mode mode) const noexcept;
    // The number of modes above Normal; SetModeDepth drops those pushed
    // since, so the decoding a line switched on ends with the line.
    int GetModeDepth() const noexcept { return modeTop_; }
    void SetModeDepth(int depth) noexcept;
    // Skips to the end of the current line (its LF stays).
    void SkipLine();
    // Folded value lines of vCard 3.0 and later lose the break and the one
    // blank after it; earlier ones keep the blank (off after Reset).
    void SetLaterFolding(bool later) noexcept { laterFolding_ = later; }
    bool GetLaterFolding() const noexcept { return laterFolding_; }
    // Right after BEGIN:VCARD: whether the card's own VERSION line, wherever
    // it stands before END:VCARD, says 3.0 or later. Reads ahead only.
    bool CardIsLaterVersion() const noexcept;
    // The set of the values of the current line: charset (not owned, null
    // for none) when its characters may take several bytes; utf8 when the
    // line says UTF-8. Both end with the line (SetValueCharset(nullptr,
    // false)).
    void SetValueCharset(tools::NamedCharset* charset, bool utf8) noexcept {
        charset_ = charset;
        utf8Value_ = utf8;
    }
    // The values of the current line are one text: a plain or
    // quoted-printable value runs to the line end, ";" included (off after
    // Reset; the caller ends it with the line).
    void SetWholeValue(bool whole) noexcept { wholeValue_ = whole; }

private:
    struct Mark {
        uint32_t pos;
        int pushedCount;
        int pushed[2];
    };

    // The current character (0..255, LF for any line end, -1 at the end).
    int Current() {
        if (pushedCount_ > 0) return pushed_[pushedCount_ - 1];
        if (pos_ >= length_) {
            NoteRead(length_);
            return -1;
        }
        NoteRead(pos_);
        const int c = data_[pos_];
        return c == '\r' ? '\n' : c;
    }
    void Advance();
    void PushBack(int c) noexcept;
    // The character after the current one, leaving both unconsumed.
    int PeekNext();
    Mark Save() const noexcept;
    void Restore(const Mark& mark) noexcept;
    void NoteRead(uint32_t position) {
        if (position >= reported_) ReportUpTo(position);
    }
    void ReportUpTo(uint32_t position);

    Token NextObjectToken();
    Token NextValueToken();
    void ReadWord();
    // At a quote that opens a parameter value: true, with the quoted text
    // appended, when it closes on the same line; false (nothing read) when not.
    bool ReadQuoted();
    Token ReadBeginEnd(bool begin);
    // After a ";" ending a value or list item: the ";", blanks and a folded
    // line break are passed over; the ";" is left for the Semicolon token.
    void Continue();
    Token ReadPlain();
    Token ReadQuotedPrintable();
    Token ReadBase64();
    void SkipBlanks();
    // At an LF: whether the line after it holds a colon (a property, or
    // END:), which ends base64 data.
    bool NextLineHoldsColon();
    // At a backslash in a value: appends what it stands for to the text.
    void ReadEscape();
    // Value bytes go through these, so the value's set sees every one.
    void AppendByte(int c);
    void AppendBytes(const uint8_t* bytes, uint32_t count);
    void StartValue();
    // True when the value's last byte leaves a character of its set open.
    bool InsideCharacter() const noexcept;
    // After a fold's break and blank, before next: whether the fold split a
    // character (of the value's set, or of UTF-8 where next continues it).
    bool FoldSplitsCharacter(int next) const noexcept;
    // In quoted-printable data: the character after any soft line breaks.
    int SkipSoftBreaks();
    // At the line end of a soft break in UTF-8 data that ends inside a
    // character: true, with the code taken, when the next line starts with
    // the code of the byte that character lacks.
    bool ReadCodeAcrossBreak();
    void Report(const char* message) const;

    const uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t pos_ = 0;
    uint64_t reported_ = 0;  // positions below have been through the hook
    int pushed_[2] = {};
    int pushedCount_ = 0;
    uint8_t modes_[kModeStackSize] = {};
    int modeTop_ = 0;
    int line_ = 1;
    Token last_ = Token::End;
    bool laterFolding_ = false;
    tools::NamedCharset* charset_ = nullptr;
    bool utf8Value_ = false;
    bool wholeValue_ = false;
    uint32_t noQuoteBefore_ = 0;  // no quote closes on the line before this position
    ProgressHook hook_ = nullptr;
    MessageSink sink_;
    std::string text_;
    std::vector<uint8_t> bytes_;
};
