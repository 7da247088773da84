// Turns vCard 2.1 and vCalendar 1.0 text into a list of object trees. The
// parser is tolerant: a property line that does not parse is skipped alone,
// a card, event or task that is broken (cut off by the end of the text or by
// the start of the next one) is skipped whole, and reading goes on; every
// such skip is counted and kept with its line number. Only text that holds
// no object at all gives nothing. Text in UTF-16 (either byte order, with or
// without a byte-order mark) is read as its UTF-8 form, and every value of
// it not in quoted-printable says CHARSET=UTF-8; a lone surrogate in it
// reads as U+FFFD, noted with the line of the first. A CHARSET that names no set
// the system knows is noted once per name with its first line; its values
// read as Latin-1.
// A card embedded in a card (the AGENT of a 2.1 card) and a calendar inside
// a calendar follow the object they were in as objects of their own, so the
// outer one is read whole; each is noted. Text that names no set and is not
// UTF-8 is read, card by card (event by event), in the set TwVCharsetGuess
// picks; the guess is noted. A NUL byte in a
// value is dropped, and noted. Notes name the card, event or task they are
// about.
// Each parser keeps all of its state itself, so parses on different threads
// do not meet; one parser runs one parse at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcal/TwVCharsetGuess.h"
#include "core/vcal/TwVLexer.h"
#include "core/vcal/TwVNode.h"
#include "platform/tools/named_charset.h"

class TwVParser {
public:
    // Property names (with their groups) of this length or more are refused.
    static constexpr size_t kMaxQualifiedName = 256;
    static constexpr int kObjectStackSize = 10;
    // Objects nested in objects of their own kind (an AGENT card, a calendar
    // in a calendar) are read this deep; a deeper one ends the one it is in.
    static constexpr int kMaxEmbedded = 3;
    // Sets named in a file that its unnamed text is tried in.
    static constexpr size_t kMaxNamedSets = 8;
    static constexpr const char* kParseError = "parse error";
    // Problems kept per parse; later ones are only counted.
    static constexpr size_t kMaxProblems = 100;

    // Something a parse skipped: a line, or an object from its BEGIN line.
    struct Problem {
        int line;
        std::string text;
    };

    // Receives every message, as "<message> at line <n>".
    using ErrorHandler = std::function<void(const std::string& message)>;

    // Called during a parse with a count of leading input bytes that the
    // parse will not read again, so that their memory can go: once the
    // parse has passed step more bytes since the last call.
    using ReleaseHook = std::function<void(uint32_t passed)>;
    static constexpr uint32_t kReleaseStep = 256 * 1024;

    void SetErrorHandler(ErrorHandler handler) { handler_ = std::move(handler); }
    void SetReleaseHook(ReleaseHook hook, uint32_t step = kReleaseStep) {
        release_ = std::move(hook);
        releaseStep_ = step;
    }
    void SetProgressHook(TwVLexer::ProgressHook hook) noexcept { hook_ = hook; }

    // The objects of the text in order; empty when the text holds none.
    TwVObjectList Parse(const void* bytes, uint32_t length);
    // From the file's position to its end; when nothing is read the
    // position is put back.
    TwVObjectList ParseFile(std::FILE* file);
    TwVObjectList ParsePath(const char* path);

    // A parse with a parser of its own, without handler or hook.
    static TwVObjectList ParseMemory(const void* bytes, uint32_t length);

    // What the last parse skipped: the first kMaxProblems problems, and the
    // number of lines and of objects skipped in all.
    const std::vector<Problem>& GetProblems() const noexcept { return problems_; }
    uint32_t GetSkippedLines() const noexcept { return skippedLines_; }
    uint32_t GetSkippedObjects() const noexcept { return skippedObjects_; }
    // Problems that skipped nothing (an unknown character set, a value an
    // object's note names), counted beside the skipped lines and objects.
    uint32_t GetNotes() const noexcept { return notes_; }

private:
    using Token = TwVLexer::Token;

    void ParseStream();
    // The object that open (already the lookahead) starts; returns the
    // token after it.
    Token ParseObject(Token open);
    // One property line; false when it was skipped. tok is its name on the
    // way in and the token after the line on the way out.
    bool ParseItem(Token& tok);
    // The parameters and values after the name; depth is the lexer's mode
    // depth before the line.
    bool ParseItemRest(Token& tok, int depth);
    // Passes over the rest of the line of tok, a token that fits nowhere;
    // returns the token after it.
    Token SkipLine(Token tok, std::string_view what);
    // At the colon of a property line: the set its values are read in.
    void PrepareValueCharset();
    // The converter of a set named by a CHARSET, or null when none is known.
    tools::NamedCharset* OpenCharset(const std::string& name);
    void NoteUnknownCharset(const std::string& name);
    void AddAttribute(const std::string& name, const std::string* value);
    void AddValue(std::string_view text);
    bool PushObject(std::string_view name);
    TwVNode* PopObject();
    Token Next() {
        if (releaseInput_ && lexer_.GetPosition() - released_ >= releaseStep_) {
            released_ = lexer_.GetPosition();
            release_(released_);
        }
        return lexer_.Next();
    }
    void Accept() noexcept { ++accepted_; }
    void SyntaxError();
    void Message(std::string_view message);
    void AddProblem(int line, std::string text);
    // Whether tok opens an object that lies inside the current one.
    bool Embeds(const TwVNode& object, bool calendar, Token tok) const;
    // A finished top-level object is in the result: the objects embedded in
    // it follow it there.
    void AppendTopLevel();
    // Something that changed a value of the object being read, noted with
    // the object's name once the parse is over.
    void NoteInObject(const TwVNode* object, int line, std::string text);
    // Forgets the notes and guesses of a removed object, which all lie
    // behind the marks (the list sizes when it began).
    void ForgetObject(const TwVNode* object, size_t noteMark, size_t unnamedMark);
    // After the parse: each object's unnamed 8-bit text read in the set
    // that reads it whole, then every note with its object's name.
    void GuessCharsets();
    void GuessCharset(TwVNode& object, int line);
    void RecordNamedSet(const std::string& name);

    // A note waiting for its object's name.
    struct ObjectNote {
        const TwVNode* object;
        int line;
        std::string text;
    };
    // An object with text that names no set and is not UTF-8, and its first
    // line holding such text.
    struct Unnamed {
        TwVNode* object;
        int line;
    };

    ErrorHandler handler_;
    TwVLexer::ProgressHook hook_ = nullptr;
    ReleaseHook release_;
    uint32_t releaseStep_ = kReleaseStep;
    bool releaseInput_ = false;  // the lexer reads the input itself, not its UTF-8 form
    uint32_t released_ = 0;
    TwVLexer lexer_;
    TwVObjectList result_;
    std::unique_ptr<TwVNode> top_;  // the top-level object being read
    TwVNode* current_ = nullptr;
    TwVNode* objectStack_[kObjectStackSize] = {};
    int objectTop_ = -1;
    TwVNode* property_ = nullptr;
    const char* const* fields_ = nullptr;  // components still to fill, or null
    int accepted_ = 0;  // tokens accepted since the last syntax error
    int errors_ = 0;    // syntax errors of this parse
    std::vector<Problem> problems_;
    uint32_t skippedLines_ = 0;
    uint32_t skippedObjects_ = 0;
    uint32_t notes_ = 0;
    std::vector<std::string> unknownCharsets_;  // already noted in this parse
    std::string charsetName_;                    // what charset_ was opened for
    std::unique_ptr<tools::NamedCharset> charset_;
    bool quotedPrintable_ = false;  // the current line is in quoted-printable
    bool transcoded_ = false;       // the text came as UTF-16
    std::string utf8_;              // the UTF-8 form of UTF-16 text
    uint32_t nulsDropped_ = 0;      // NUL bytes taken out of the current line's values
    std::string joined_;            // the text of the current line's values so far
    bool joining_ = false;          // joined_ is the current line's value
    std::vector<ObjectNote> objectNotes_;
    std::vector<Unnamed> unnamed_;
    std::vector<std::string> namedSets_;  // CHARSET names of the file, first seen first
    TwVCharsetGuess guess_;  // of the sets of unnamed text, with its converters
    // Embedded objects read so far, to follow the top-level one they are in.
    std::vector<std::unique_ptr<TwVNode>> hoisted_;
};
