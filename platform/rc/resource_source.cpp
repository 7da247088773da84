/*
 * Turns resource source text into typed binary records and gathers them for one resource file.
 * AddFile loads a source, AddText runs a StatementReader over it, and the reader pulls tokens from
 * its Lexer, one statement at a time. The keyword picks the body reader; the finished body goes
 * into records_ and its place into origins_, so a second definition is caught across sources too.
 * Faults are collected and reading goes on with the next statement. Build comes last, once the
 * sources are added: it refuses if errors were raised or an image in use is undefined.
 */
#include "platform/rc/resource_source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>

#include "platform/tools/code_point.h"
#include "platform/tools/resource_body.h"

#include "platform/rc/form_record.h"

namespace rc {

namespace {

// Line ends are tokens because some statements stop at them. End is the default kind, so a fresh
// Token{} already stands for the end of the source.
enum class TokenKind { Word, Number, Text, Punct, Newline, End };

struct Token {
    TokenKind kind = TokenKind::End;
    // For a number, the digits as written, so messages can quote 0x1FFFF as the source has it.
    std::string text;     // word, punctuation or the text's bytes
    uint64_t number = 0;  // capped just above 32 bits, so overflow stays visible
    // Counted from 1; a newline token carries the line it ends.
    size_t line = 0;
};

// Spelled out for ASCII, so the result does not depend on the locale, and a byte above 0x7F,
// negative where char is signed, simply does not match.
bool IsWordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
    return IsWordStart(c) || IsDigit(c);
}
// ReadNumber uses this for decimal digits too and compares the result with its base; -1 means no
// digit of either kind.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Names a token for the "found ..." part of a message. Numbers show their capped decimal value, so
// 0x10 reads "the number 16".
std::string Describe(const Token& t) {
    switch (t.kind) {
        case TokenKind::Newline: return "the end of the line";
        case TokenKind::End: return "the end of the file";
        case TokenKind::Text: return "a text";
        case TokenKind::Number: return "the number " + std::to_string(t.number);
        default: return "'" + t.text + "'";
    }
}

// Splits a source text into tokens; a malformed token gives an error and
// leaves the lexer inside its line, which SkipLine then passes over.
class Lexer {
public:
    explicit Lexer(std::string_view source) : s_(source) {}

    // True also at the end of the source, where each further call gives End again. After false,
    // why is set and the rest of the line is unread, so the reader calls SkipLine before it asks
    // again.
    bool Next(Token& token, std::string& why) {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r')) ++pos_;
        // A comment runs up to its newline but does not swallow it, so a statement followed by a
        // comment still ends at its line. A # inside quotes does not get here, as ReadText takes
        // the whole text.
        if (pos_ < s_.size() && s_[pos_] == '#') {
            while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        }
        token = Token{};
        token.line = line_;
        if (pos_ >= s_.size()) return true;
        const char c = s_[pos_];
        if (c == '\n') {
            ++pos_;
            ++line_;
            token.kind = TokenKind::Newline;
            return true;
        }
        if (c == '"') return ReadText(token, why);
        if (IsDigit(c)) return ReadNumber(token, why);
        if (IsWordStart(c)) {
            const size_t start = pos_;
            while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
            token.kind = TokenKind::Word;
            token.text = std::string(s_.substr(start, pos_ - start));
            return true;
        }
        ++pos_;
        if (c == '{' || c == '}' || c == ',' || c == '=') {
            token.kind = TokenKind::Punct;
            token.text = std::string(1, c);
            return true;
        }
        char shown[8];
        // Without the cast, a stray byte C3 would be a negative int where char is signed and print
        // as FFFFFFC3.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x21 && byte < 0x7F) {
            std::snprintf(shown, sizeof shown, "'%c'", c);
        } else {
            std::snprintf(shown, sizeof shown, "0x%02X", byte);
        }
        why = std::string("unexpected character ") + shown;
        return false;
    }

    // Moves to the end of the current line (its newline is the next token).
    void SkipLine() {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
    }

private:
    // Takes the whole run of word characters first and checks it afterwards, so 12ab is one
    // malformed number and not 12 followed by a word. A bare 0x fails too: it is too short to
    // count as hex, and x is no decimal digit.
    bool ReadNumber(Token& token, std::string& why) {
        const size_t start = pos_;
        while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
        const std::string_view digits = s_.substr(start, pos_ - start);
        const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
        const unsigned base = hex ? 16 : 10;
        uint64_t value = 0;
        for (char d : digits.substr(hex ? 2 : 0)) {
            const int v = HexValue(d);
            if (v < 0 || static_cast<unsigned>(v) >= base) {
                why = "malformed number '" + std::string(digits) + "'";
                return false;
            }
            // The cap keeps value * base far inside 64 bits however many digits follow. 4294967296
            // becomes 0x100000000, and each further digit brings it back to that cap, so range
            // checks see a number that is too large and not a small one that wrapped.
            value = value * base + static_cast<unsigned>(v);
            if (value > 0xFFFFFFFFull) value = 0x100000000ull;
        }
        token.kind = TokenKind::Number;
        token.number = value;
        token.text = std::string(digits);
        return true;
    }

    // A text has to close on its own line. Whether its bytes form valid UTF-8 is not checked here.
    bool ReadText(Token& token, std::string& why) {
        ++pos_;  // opening quote
        std::string out;
        while (true) {
            if (pos_ >= s_.size() || s_[pos_] == '\n') {
                why = "unterminated text";
                return false;
            }
            const char c = s_[pos_++];
            if (c == '"') break;
            if (c != '\\') {
                // Where char is signed, bytes above 0x7F would be negative and taken for control
                // characters; the cast lets UTF-8 pass unchanged. A raw tab is the one control
                // character allowed.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                    why = "control character in a text (write it as an escape)";
                    return false;
                }
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) {
                why = "unterminated text";
                return false;
            }
            const char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'x':
                case 'u': {
                    const size_t n = e == 'x' ? 2 : 4;
                    uint32_t v = 0;
                    for (size_t i = 0; i < n; ++i) {
                        // The end of the source counts as a bad digit, so one test covers both
                        // cases. The bad character is not consumed, which leaves a newline there
                        // for SkipLine to stop at.
                        const int h = pos_ < s_.size() ? HexValue(s_[pos_]) : -1;
                        if (h < 0) {
                            why = std::string("\\") + e + " needs " + std::to_string(n) + " hex digits";
                            return false;
                        }
                        v = v * 16 + static_cast<uint32_t>(h);
                        ++pos_;
                    }
                    if (e == 'x') {
                        out += static_cast<char>(v);
                    } else if (tools::IsSurrogate(v)) {
                        // Surrogate pairs are not joined, and four digits reach U+FFFF at most. A
                        // character above that is written directly or as its \x bytes.
                        why = "\\u names a surrogate, not a character";
                        return false;
                    } else {
                        tools::AppendUtf8(out, v);
                    }
                    break;
                }
                default:
                    why = std::string("unknown escape \\") + e;
                    return false;
            }
        }
        token.kind = TokenKind::Text;
        token.text = std::move(out);
        return true;
    }

    // A view only: the source text has to outlive the lexer.
    std::string_view s_;
    size_t pos_ = 0;
    size_t line_ = 1;
};

// Each byte is widened to uint32_t before the shift, or a top byte of 0x80 and more would be
// shifted into the sign bit of an int. The bytes 00 00 00 0D give 13.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Why bytes are not a whole PNG file (signature, a first IHDR with a size,
// every chunk inside the file with its CRC, IEND last); null when they are.
// The pixels themselves are left to the reader, which loads a bad one empty.
const char* CheckPng(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test has to come first, as std::equal reads eight bytes of the file.
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return "not a PNG file";
    size_t at = 8;
    bool first = true;
    while (true) {
        // A chunk takes at least 12 bytes: length, type and CRC, four each. at never passes
        // bytes.size(), so the subtraction cannot wrap, and the next test relies on these 12 being
        // there.
        if (bytes.size() - at < 12) return "the PNG file is cut short";
        const uint32_t length = BigEndian32(&bytes[at]);
        // Compared with what is left rather than added to at, so a huge length cannot overflow.
        // Past this line, everything up to the chunk's CRC lies inside the file.
        if (length > bytes.size() - at - 12) return "a PNG chunk runs past the end of the file";
        const uint8_t* type = &bytes[at + 4];
        // The CRC covers the type and the data but not the length field, hence length + 4 bytes
        // counted from type.
        if (Crc32(type, length + 4) != BigEndian32(type + 4 + length)) return "a PNG chunk has a wrong CRC";
        const std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (first) {
            if (name != "IHDR" || length != 13) return "the PNG file does not start with its header";
            // The header's data begins at type + 4 with the width, followed by the height.
            if (BigEndian32(type + 4) == 0 || BigEndian32(type + 8) == 0) return "the PNG image has no pixels";
            first = false;
        }
        // A first chunk at 8 with 13 bytes of data puts the next at 8 + 25 = 33. The step comes
        // before the IEND test, which asks whether the file ends exactly behind that chunk.
        at += 12 + length;
        if (name == "IEND") return at == bytes.size() ? nullptr : "bytes after the PNG file's end";
    }
}

}  // namespace

// Reads the statements of one source into its ResourceSource.
class StatementReader {
public:
    // Keeps references to target and file and a view of text, so all three have to outlive the
    // reader. AddText makes one and runs it in a single expression.
    StatementReader(ResourceSource& target, const std::string& file, std::string_view text)
        : target_(target), file_(file), lexer_(text) {}

    // Ends only at the End token. Faults go to target_ and do not stop the loop; blank lines and
    // lines with only a comment arrive here as bare newlines.
    void Run() {
        while (true) {
            Token t;
            if (!Next(t)) continue;
            if (t.kind == TokenKind::End) return;
            if (t.kind == TokenKind::Newline) continue;
            // A faulty statement's line is passed over unless its end was read.
            if (!Statement(t) && last_ != TokenKind::Newline && last_ != TokenKind::End) {
                // With the newline already read, a skip here would drop the next line, which may
                // hold a good statement.
                lexer_.SkipLine();
            }
        }
    }

private:
    // Reads a record's arguments into its body; false after reporting a fault.
    using BodyReader = bool (StatementReader::*)(std::vector<uint8_t>& body);
    struct RecordReader {
        uint16_t type;
        BodyReader read;
    };

    // Next token; on a malformed one reports it, skips its line and gives false.
    bool Next(Token& t) {
        std::string why;
        if (!lexer_.Next(t, why)) {
            Fail(t.line, why);
            lexer_.SkipLine();
            last_ = TokenKind::Word;  // the newline is still to come
            return false;
        }
        // last_ tells Run and Statement whether the line end has been read already; depth_ tells
        // SkipBody how many closing braces are still owed. Both change when a token leaves the
        // lexer, not when one that was put back is handed out again.
        last_ = t.kind;
        if (IsPunct(t, '{')) ++depth_;
        if (IsPunct(t, '}') && depth_ > 0) --depth_;
        return true;
    }

    void Fail(size_t line, const std::string& message) {
        target_.Error(file_, line, message);
    }

    // Reads one statement and adds its record; false once a fault has been reported. line_ and
    // depth_ are set afresh, so nothing carries over from a broken statement before it.
    bool Statement(const Token& keyword) {
        line_ = keyword.line;
        depth_ = 0;
        if (keyword.kind != TokenKind::Word) {
            Fail(line_, "expected a record keyword, found " + Describe(keyword));
            return false;
        }
        // These two take a path of their own: their tokens are gathered first and compiled as a
        // whole, and a form's record type comes from its root control, not from the keyword.
        if (keyword.text == "form" || keyword.text == "strings") return FormStatement(keyword);
        const std::optional<uint16_t> type = tools::FindResourceType(keyword.text);
        if (!type) {
            std::string known;
            for (const auto& entry : tools::kResourceTypeNames) {
                known += known.empty() ? "" : ", ";
                known += entry.keyword;
            }
            // Added by hand, as these two are matched above and not through the table.
            known += ", form, strings";
            Fail(line_, "unknown record type '" + keyword.text + "' (known: " + known + ")");
            return false;
        }
        Token id;
        if (!Next(id)) return false;
        if (id.kind != TokenKind::Number) {
            Fail(line_, "expected the record id after '" + keyword.text + "', found " + Describe(id));
            return false;
        }
        // After this test the cast further down cannot cut the id. The lexer's cap makes overlong
        // numbers fail here too.
        if (id.number < 1 || id.number > 0xFFFF) {
            Fail(line_, "record id " + id.text + " is outside 1 to 65535");
            return false;
        }
        // One reader per record type of tools::kResourceTypeNames.
        static constexpr RecordReader kReaders[] = {
            {tools::kResourceTypeString, &StatementReader::ReadString},
            {tools::kResourceTypeImage, &StatementReader::ReadImage},
            {tools::kResourceTypePairTable, &StatementReader::ReadPairTable},
            {tools::kResourceTypeCodeTableSet, &StatementReader::ReadCodeTableSet},
            {tools::kResourceTypeMenu, &StatementReader::ReadMenu},
            {tools::kResourceTypeToolBox, &StatementReader::ReadToolBox},
            {tools::kResourceTypePairList, &StatementReader::ReadPairList},
            {tools::kResourceTypeCodeList, &StatementReader::ReadCodeList},
        };
        // Stays null if the name table knows a type that kReaders lacks; the test below then gives
        // a message instead of a call through null.
        BodyReader read = nullptr;
        for (const auto& r : kReaders) {
            if (r.type == *type) read = r.read;
        }
        std::vector<uint8_t> body;
        if (read == nullptr) {
            Fail(line_, "record type '" + keyword.text + "' has no reader");
            return false;
        }
        if (!(this->*read)(body)) return false;
        // ReadString consumes its own line end, while the other readers stop before it. Reading a
        // token after ReadString would eat the start of the next statement.
        if (last_ != TokenKind::Newline && last_ != TokenKind::End) {
            Token rest;
            if (!Next(rest)) return false;
            if (rest.kind != TokenKind::Newline && rest.kind != TokenKind::End) {
                Fail(line_, "unexpected " + Describe(rest) + " after the record");
                return false;
            }
        }
        return AddRecord(keyword.text, *type, static_cast<uint16_t>(id.number), std::move(body));
    }

    // The key is type and id together: string 5 and image 5 can both exist, two string records 5
    // cannot. The test comes before the store, so the first definition stays and the later one is
    // refused.
    bool AddRecord(const std::string& keyword, uint16_t type, uint16_t id, std::vector<uint8_t> body) {
        const auto key = std::pair{type, id};
        if (const auto it = target_.origins_.find(key); it != target_.origins_.end()) {
            Fail(line_, keyword + " " + std::to_string(key.second) + " is already defined at " +
                            it->second.file + ":" + std::to_string(it->second.line));
            return false;
        }
        target_.origins_.emplace(key, ResourceSource::Origin{file_, line_});
        target_.records_.push_back({key.first, key.second, std::move(body)});
        return true;
    }

    // form ID CLASS { ... } and strings ID { ... }: the tokens up to the
    // line end after the last closing brace, compiled by form_record.
    bool FormStatement(const Token& keyword) {
        Token id;
        if (!Next(id)) return false;
        if (id.kind != TokenKind::Number || id.number < 1 || id.number > 0xFFFF) {
            Fail(line_, "expected a record id of 1 to 65535 after '" + keyword.text + "', found " + Describe(id));
            return false;
        }
        std::vector<FormToken> tokens;
        size_t depth = 0;
        bool broken = false;  // a malformed token: read on to the form's end, then refuse
        while (true) {
            Token t;
            if (!Next(t)) {
                broken = true;
                continue;
            }
            if (t.kind == TokenKind::End) break;
            if (t.kind == TokenKind::Newline) {
                // At depth 0, the first newline after some token ends the statement, so a form's
                // "{" has to stand on the line of its class name. Newlines straight after the id
                // are passed over, as tokens is still empty.
                if (depth == 0 && !tokens.empty()) break;
                continue;
            }
            if (t.kind == TokenKind::Punct && t.text == "{") ++depth;
            if (t.kind == TokenKind::Punct && t.text == "}" && depth > 0) --depth;
            FormToken ft;
            // Newline and End were dealt with above, so whatever is left over is punctuation.
            ft.kind = t.kind == TokenKind::Word     ? FormToken::Kind::Word
                      : t.kind == TokenKind::Number ? FormToken::Kind::Number
                      : t.kind == TokenKind::Text   ? FormToken::Kind::Text
                                                    : FormToken::Kind::Punct;
            ft.text = std::move(t.text);
            ft.number = t.number;
            ft.line = t.line;
            tokens.push_back(std::move(ft));
        }
        // The malformed tokens were reported when read. Compiling with holes in their place could
        // only raise misleading faults on top.
        if (broken) return false;
        std::vector<FormFault> faults;
        std::vector<uint8_t> record;
        // Holds for strings, whose compiler gives no type; CompileForm replaces it.
        uint16_t type = kStringListType;
        const bool ok = keyword.text == "form" ? CompileForm(tokens, type, record, faults)
                                               : CompileStringList(tokens, record, faults);
        for (const auto& fault : faults) Fail(fault.line, fault.message);
        if (!ok) {
            // A refusal has to leave a message, or the record would be missing while the sources
            // seem to have no errors.
            if (faults.empty()) Fail(line_, "the " + keyword.text + " record is malformed");
            return false;
        }
        return AddRecord(keyword.text, type, static_cast<uint16_t>(id.number), std::move(record));
    }

    // string ID TEXT...: the texts joined, up to the end of the line.
    bool ReadString(std::vector<uint8_t>& body) {
        std::string text;
        size_t parts = 0;
        while (true) {
            Token t;
            if (!Next(t)) return false;
            if (t.kind == TokenKind::Newline || t.kind == TokenKind::End) break;
            if (t.kind != TokenKind::Text) {
                Fail(line_, "expected a text, found " + Describe(t));
                return false;
            }
            // Tested before joining, so text never grows past the limit.
            if (text.size() + t.text.size() > tools::ResourceLimits::kMaxStringBytes) {
                Fail(line_, "text longer than 65,535 bytes");
                return false;
            }
            text += t.text;
            // Counted apart from the length, so that an empty "" is still a text given, unlike
            // nothing at all.
            ++parts;
        }
        if (parts == 0) {
            Fail(line_, "expected a text after the record id");
            return false;
        }
        // Checked after joining, so a character whose bytes are split over two texts is judged
        // whole.
        if (const char* bad = tools::CheckResourceText(text)) {
            Fail(line_, bad);
            return false;
        }
        body = tools::MakeStringResourceBody(text);
        return true;
    }

    // image ID "file.png": the PNG's bytes; a relative name is found beside
    // the source file.
    bool ReadImage(std::vector<uint8_t>& body) {
        Token name;
        if (!Next(name)) return false;
        if (name.kind != TokenKind::Text || name.text.empty()) {
            Fail(line_, "expected the PNG file's name after the record id, found " + Describe(name));
            return false;
        }
        std::string path = name.text;
        // In res/app.txt the name icons/a.png becomes res/icons/a.png. For a source named without
        // a slash the name stays as it is, relative to the working directory.
        if (path[0] != '/') {
            const size_t slash = file_.rfind('/');
            if (slash != std::string::npos) path = file_.substr(0, slash + 1) + path;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            Fail(line_, "cannot open image '" + name.text + "': " + std::strerror(errno));
            return false;
        }
        std::vector<uint8_t> bytes;
        char chunk[65536];
        // The last, short read fails but still delivers bytes, hence the gcount test. A file of
        // 70,000 bytes comes as 65,536 and 4,464; the read after that gives 0 and ends the loop.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            if (bytes.size() + static_cast<size_t>(in.gcount()) > tools::ResourceLimits::kMaxRecordSize) {
                Fail(line_, "image '" + name.text + "' is larger than 16 MiB");
                return false;
            }
            bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        }
        if (const char* bad = CheckPng(bytes)) {
            Fail(line_, "image '" + name.text + "': " + bad);
            return false;
        }
        body = std::move(bytes);
        return true;
    }

    // The next token that is not a line end (bodies in braces span lines).
    bool NextInBody(Token& t) {
        // End is not passed over but comes back as a token, which callers have to treat as a
        // fault, or an unclosed brace would keep them looping.
        do {
            if (!Next(t)) return false;
        } while (t.kind == TokenKind::Newline);
        return true;
    }

    bool IsPunct(const Token& t, char c) const { return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c; }

    // what completes the message, as in "expected '{' to open the menu, found ...". The line
    // reported is that of the token found, which can be below the statement's first line.
    bool Expect(char c, const std::string& what) {
        Token t;
        if (!NextInBody(t)) return false;
        if (IsPunct(t, c)) return true;
        Fail(t.line, "expected '" + std::string(1, c) + "' " + what + ", found " + Describe(t));
        return false;
    }

    // A text fit for a table (well-formed, no NUL, not too long); empty ones
    // only where allowEmpty.
    bool ExpectText(std::string& text, const std::string& what, bool allowEmpty) {
        Token t;
        return NextInBody(t) && TakeText(t, text, what, allowEmpty);
    }
    // The text of a token read already, checked as ExpectText checks it.
    bool TakeText(Token& t, std::string& text, const std::string& what, bool allowEmpty) {
        if (t.kind != TokenKind::Text) {
            Fail(t.line, "expected " + what + ", found " + Describe(t));
            return false;
        }
        if (t.text.empty() && !allowEmpty) {
            Fail(t.line, what + " is empty");
            return false;
        }
        if (const char* bad = tools::CheckResourceText(t.text)) {
            Fail(t.line, bad);
            return false;
        }
        // Moved out, so the token's own text is spent after success. After a fault, text is left
        // as it was.
        text = std::move(t.text);
        return true;
    }

    // After a fault inside braces: passes over tokens up to the brace that
    // closes the record, so the body's other lines raise nothing more.
    void SkipBody() {
        // Reads from the lexer directly, since Next would report malformed tokens and count the
        // braces a second time. Going by tokens and not by characters keeps braces in texts and
        // comments out of the count.
        Token t;
        std::string why;
        while (depth_ > 0) {
            if (!lexer_.Next(t, why)) {
                lexer_.SkipLine();
                continue;
            }
            if (t.kind == TokenKind::End) break;
            if (IsPunct(t, '{')) ++depth_;
            if (IsPunct(t, '}')) --depth_;
        }
        // Punct makes Run pass over whatever follows the closing brace on its line; End tells it
        // that no line is left.
        last_ = t.kind == TokenKind::End ? TokenKind::End : TokenKind::Punct;
    }

    // pairs ID { "first" = "second" ... }: a table of string pairs. A first
    // text given twice is a fault (lookups would only ever see the later).
    bool ReadPairTable(std::vector<uint8_t>& body) { return ReadPairs(body, tools::kResourceTypePair); }
    bool ReadPairList(std::vector<uint8_t>& body) { return ReadPairs(body, tools::kResourceTypePairListItem); }

    bool ReadPairs(std::vector<uint8_t>& body, uint16_t pairType) {
        // Texts are compared byte by byte, so "Name" and "name" are two different keys.
        std::set<std::string> firsts;
        const EntryWords words{"the pair table", "a pair's first text", "a pair", "pairs in one table"};
        return ReadTextEntries(body, pairType, words, [&](const Token& t, tools::ResourceBodyWriter& pair) {
            // ReadTextEntries has read the "=" and put the first text into pair by now, so only
            // the second is added here. It may be empty.
            std::string second;
            if (!ExpectText(second, "a pair's second text", true)) return false;
            if (!firsts.insert(t.text).second) {
                Fail(t.line, "the pair \"" + t.text + "\" is already in this table");
                return false;
            }
            pair.PutString(second);
            return true;
        });
    }

    // codelist ID { "text" = code ... }: texts with their codes, in order.
    bool ReadCodeList(std::vector<uint8_t>& body) {
        // Unlike in the pair tables, the same text or code may come up twice, and 0 is a legal
        // code.
        const EntryWords words{"the code list", "a code list text", "a code list entry", "entries in one code list"};
        return ReadTextEntries(body, tools::kResourceTypeCodeListItem, words,
                               [&](const Token&, tools::ResourceBodyWriter& entry) {
                                   Token code;
                                   if (!NextInBody(code)) return false;
                                   if (code.kind != TokenKind::Number || code.number > 0xFFFF) {
                                       Fail(code.line, code.kind == TokenKind::Number
                                                           ? "code " + code.text + " is outside 0 to 65535"
                                                           : "expected a code, found " + Describe(code));
                                       return false;
                                   }
                                   entry.Put16(static_cast<uint16_t>(code.number));
                                   return true;
                               });
    }

    // How faults of a text-entry list name its parts.
    struct EntryWords {
        const char* list;   // "to open <list>"
        const char* text;   // "expected <text> or '}'", "after <text>"
        const char* entry;  // "<entry> is larger than 65,535 bytes"
        const char* many;   // "more than 65,535 <many>"
    };

    // { "text" = value ... }: an entry of entryType each, holding the text
    // and what putValue reads after '='; counts and sizes are bounded.
    template <class PutValue>
    bool ReadTextEntries(std::vector<uint8_t>& body, uint16_t entryType, const EntryWords& words,
                         PutValue putValue) {
        // No brace is open yet when this fails, so there is no body to skip and Run passes over
        // the line.
        if (!Expect('{', std::string("to open ") + words.list)) return false;
        tools::ResourceBodyWriter out;
        std::vector<uint8_t> entries;
        size_t count = 0;
        while (true) {
            Token t;
            if (!NextInBody(t)) return SkipAfterFault();
            if (IsPunct(t, '}')) break;
            if (t.kind != TokenKind::Text) {
                Fail(t.line, std::string("expected ") + words.text + " or '}', found " + Describe(t));
                return SkipAfterFault();
            }
            if (const char* bad = tools::CheckResourceText(t.text)) {
                Fail(t.line, bad);
                return SkipAfterFault();
            }
            if (!Expect('=', std::string("after ") + words.text)) return SkipAfterFault();
            tools::ResourceBodyWriter entry;
            const size_t mark = entry.BeginEntry(entryType);
            // The flags word, 1 | 2: both fields, the text and its value, are present.
            entry.Put16(3);
            entry.PutString(t.text);
            // putValue appends to the same entry and reports its own faults. It gets t for the
            // text and line, so the text must not be moved out before.
            if (!putValue(t, entry)) return SkipAfterFault();
            if (!entry.EndEntry(mark)) {
                Fail(t.line, std::string(words.entry) + " is larger than 65,535 bytes");
                return SkipAfterFault();
            }
            entries.insert(entries.end(), entry.Bytes().begin(), entry.Bytes().end());
            // 65,535 entries pass and the next is refused, so count fits the 16 bits it is written
            // in.
            if (++count > 0xFFFF) {
                Fail(t.line, std::string("more than 65,535 ") + words.many);
                return SkipAfterFault();
            }
        }
        // The count stands before the entries but is known only after the last one, which is why
        // they are gathered apart and appended here.
        out.Put16(1);
        out.Put16(static_cast<uint16_t>(count));
        body = out.Take();
        body.insert(body.end(), entries.begin(), entries.end());
        return true;
    }

    // codes ID { table "pattern" [class "name"] { code = "name" [image ID] ... } ... }:
    // a set of code tables, each choosing properties by a wildcard pattern,
    // for one class or (without class) for all.
    bool ReadCodeTableSet(std::vector<uint8_t>& body) {
        if (!Expect('{', "to open the code tables")) return false;
        tools::ResourceBodyWriter out;
        std::vector<uint8_t> entries;
        size_t count = 0;
        while (true) {
            Token t;
            if (!NextInBody(t)) return SkipAfterFault();
            if (IsPunct(t, '}')) break;
            if (t.kind != TokenKind::Word || t.text != "table") {
                Fail(t.line, "expected 'table' or '}', found " + Describe(t));
                return SkipAfterFault();
            }
            std::vector<uint8_t> table;
            // On a fault ReadCodeTable has already skipped to the end of the set. A second skip
            // would find depth_ at 0 and set last_ to End, and the rest of that line would then be
            // read as a statement.
            if (!ReadCodeTable(table, t.line)) return false;
            entries.insert(entries.end(), table.begin(), table.end());
            if (++count > 0xFFFF) {
                Fail(t.line, "more than 65,535 code tables in one set");
                return SkipAfterFault();
            }
        }
        out.Put16(1);
        out.Put16(static_cast<uint16_t>(count));
        body = out.Take();
        body.insert(body.end(), entries.begin(), entries.end());
        return true;
    }

    // One code table as an embedded entry; on a fault skips the rest of the set.
    bool ReadCodeTable(std::vector<uint8_t>& entry, size_t line) {
        std::string pattern, className;
        if (!ExpectText(pattern, "the table's property pattern", false)) return SkipAfterFault();
        // Holds either the word class, after which the next token is read into it, or already the
        // "{".
        Token t;
        if (!NextInBody(t)) return SkipAfterFault();
        if (t.kind == TokenKind::Word && t.text == "class") {
            if (!ExpectText(className, "the table's class name", false)) return SkipAfterFault();
            if (!NextInBody(t)) return SkipAfterFault();
        }
        if (!IsPunct(t, '{')) {
            Fail(t.line, "expected '{' to open the table, found " + Describe(t));
            return SkipAfterFault();
        }
        std::vector<uint16_t> codes;
        std::vector<std::string> names;
        std::vector<uint16_t> images;
        // For this table alone; another table of the set may use the same codes again.
        std::set<uint16_t> seen;
        size_t withImage = 0;
        Token pending;  // a code read at the end of the previous entry
        bool hasPending = false;
        while (true) {
            Token code;
            if (hasPending) {
                code = std::move(pending);
                hasPending = false;
            } else if (!NextInBody(code)) {
                return SkipAfterFault();
            }
            if (IsPunct(code, '}')) break;
            if (code.kind != TokenKind::Number || code.number > 0xFFFF) {
                Fail(code.line, code.kind == TokenKind::Number ? "code " + code.text + " is outside 0 to 65535"
                                                               : "expected a code or '}', found " + Describe(code));
                return SkipAfterFault();
            }
            std::string name;
            if (!Expect('=', "after the code") || !ExpectText(name, "the code's name", false)) {
                return SkipAfterFault();
            }
            if (!seen.insert(static_cast<uint16_t>(code.number)).second) {
                Fail(code.line, "code " + code.text + " is already in this table");
                return SkipAfterFault();
            }
            codes.push_back(static_cast<uint16_t>(code.number));
            names.push_back(std::move(name));
            // An optional image follows on the same line.
            Token more;
            // Line ends count here, hence Next and not NextInBody. After the name may come image,
            // "}", a newline or the next code: in 1 = "Yes" 2 = "No" the 2 is read here and kept
            // in pending for the next turn.
            if (!Next(more)) return SkipAfterFault();
            if (more.kind == TokenKind::Word && more.text == "image") {
                Token id;
                if (!Next(id)) return SkipAfterFault();
                if (id.kind != TokenKind::Number || id.number < 1 || id.number > 0xFFFF) {
                    Fail(id.line, "expected an image id (1 to 65535) after 'image', found " + Describe(id));
                    return SkipAfterFault();
                }
                images.push_back(static_cast<uint16_t>(id.number));
                // Only noted for now, since the image may be defined further down or in another
                // source. Build looks it up.
                target_.imageUses_.push_back({static_cast<uint16_t>(id.number), {file_, id.line}});
                ++withImage;
                if (!Next(more)) return SkipAfterFault();
            }
            if (IsPunct(more, '}')) break;
            if (more.kind == TokenKind::Number) {
                pending = std::move(more);
                hasPending = true;
            } else if (more.kind != TokenKind::Newline) {
                Fail(more.line, "unexpected " + Describe(more) + " after the code's name");
                return SkipAfterFault();
            }
        }
        if (codes.empty()) {
            Fail(line, "the table \"" + pattern + "\" names no codes");
            return SkipAfterFault();
        }
        // Images are stored as a list of their own, in the order of the codes and without naming
        // them, so a gap would shift the later ones. Either all codes have one or none has.
        if (withImage != 0 && withImage != codes.size()) {
            Fail(line, "the table \"" + pattern + "\" gives images to some codes only");
            return SkipAfterFault();
        }
        tools::ResourceBodyWriter out;
        const size_t mark = out.BeginEntry(tools::kResourceTypeCodeTable);
        // One bit per field present: 1 pattern, 2 class name, 4 names, 8 codes, 16 images. A table
        // with images but no class gives 1 + 4 + 8 + 16 = 29. The fields below have to be written
        // in this same order.
        out.Put16(static_cast<uint16_t>(1 | (className.empty() ? 0 : 2) | 4 | 8 | (images.empty() ? 0 : 16)));
        out.PutString(pattern);
        if (!className.empty()) out.PutString(className);
        // The counts are cast without a test of their own: 65,536 codes of two bytes each would
        // overrun the entry's size, which EndEntry refuses.
        out.Put16(static_cast<uint16_t>(names.size()));
        for (const auto& n : names) out.PutString(n);
        out.Put16(static_cast<uint16_t>(codes.size()));
        for (uint16_t c : codes) out.Put16(c);
        if (!images.empty()) {
            out.Put16(static_cast<uint16_t>(images.size()));
            for (uint16_t id : images) {
                // An embedded entry that holds just the image's id, not the picture.
                const size_t imageMark = out.BeginEntry(tools::kResourceTypeImage);
                out.Put16(id);
                (void)out.EndEntry(imageMark);  // six bytes and a number always fit
            }
        }
        if (!out.EndEntry(mark)) {
            Fail(line, "the table \"" + pattern + "\" is larger than 65,535 bytes");
            return SkipAfterFault();
        }
        entry = out.Take();
        return true;
    }

    // The next body token, or the one put back.
    bool NextItemToken(Token& t) {
        // Once inside a menu or tool box, items have to be read through here; a direct NextInBody
        // would overlook the token put back.
        if (hasPending_) {
            t = std::move(pending_);
            hasPending_ = false;
            return true;
        }
        return NextInBody(t);
    }
    // There is room for one token: a second call before the next NextItemToken would overwrite the
    // first.
    void PutBack(Token t) {
        pending_ = std::move(t);
        hasPending_ = true;
    }

    // An item's id: 1 to 65534, once per record.
    bool ItemId(const Token& t, std::set<uint16_t>& ids) {
        if (t.kind != TokenKind::Number) {
            Fail(t.line, "expected an item id, found " + Describe(t));
            return false;
        }
        // 0 is what entries without an id carry, such as separators and popups that name none.
        if (t.number == 0 || t.number >= 0xFFFF) {
            Fail(t.line, "item id " + t.text + " is outside 1 to 65534");
            return false;
        }
        // ReadMenu passes one set down through its popups, so an id inside a popup cannot repeat
        // one outside it.
        if (!ids.insert(static_cast<uint16_t>(t.number)).second) {
            Fail(t.line, "item id " + t.text + " is already used in this record");
            return false;
        }
        return true;
    }

    // After an item's label: up to maxTexts more texts (command, second
    // text), then the words "disabled" and "checked".
    bool ItemTail(std::vector<std::string>& texts, size_t maxTexts, uint16_t& state) {
        while (true) {
            Token t;
            if (!NextItemToken(t)) return false;
            // Further texts have to come before the first state word: in item 1 "Open" disabled
            // "open" the last text is refused below, although a command was still possible.
            if (t.kind == TokenKind::Text && texts.size() < maxTexts && state == 0) {
                if (const char* bad = tools::CheckResourceText(t.text)) {
                    Fail(t.line, bad);
                    return false;
                }
                texts.push_back(std::move(t.text));
                continue;
            }
            if (t.kind == TokenKind::Word && (t.text == "disabled" || t.text == "checked")) {
                // Combined with or, so the two words may come in either order and a repeated one
                // changes nothing.
                state |= t.text == "disabled" ? tools::kMenuStateDisabled : tools::kMenuStateChecked;
                continue;
            }
            if (t.kind == TokenKind::Text) {
                Fail(t.line, "too many texts for one item");
                return false;
            }
            // Belongs to what follows: the next item, a popup's "{" or the closing "}". It can
            // also be End, which the caller's loop then reports.
            PutBack(std::move(t));
            return true;
        }
    }

    // menu ID { item ID "label" ["command" ["second"]] [disabled] [checked]
    //           popup [ID] "label" [...] { ... }   separator }
    bool ReadMenu(std::vector<uint8_t>& body) {
        if (!Expect('{', "to open the menu")) return false;
        std::set<uint16_t> ids;
        // A faulty menu or tool box before this one may have left a token behind, which would
        // otherwise be taken for the first item.
        hasPending_ = false;
        if (!ReadMenuItems(body, 0, ids, line_)) return SkipAfterFault();
        return true;
    }

    // The items up to the closing brace, as a list body.
    bool ReadMenuItems(std::vector<uint8_t>& body, size_t depth, std::set<uint16_t>& ids, size_t openLine) {
        // Expects the opening brace to be read already, and calls itself for each popup. ids is
        // shared by all levels, while letters and count start afresh in each. Skipping after a
        // fault is left to ReadMenu, as only the outermost call should do it.
        std::vector<uint8_t> entries;
        size_t count = 0;
        // A typed letter picks one item of a menu: each marked once, by line.
        std::map<std::string, size_t> letters;
        while (true) {
            Token t;
            if (!NextItemToken(t)) return false;
            // Reported at the line that opened the menu or popup, since the end of the file does
            // not tell which brace is missing.
            if (t.kind == TokenKind::End) {
                Fail(openLine, depth == 0 ? "the menu is not closed" : "the popup is not closed");
                return false;
            }
            if (IsPunct(t, '}')) break;
            if (t.kind != TokenKind::Word || (t.text != "item" && t.text != "popup" && t.text != "separator")) {
                Fail(t.line, "expected 'item', 'popup', 'separator' or '}', found " + Describe(t));
                return false;
            }
            tools::ResourceBodyWriter entry;
            const size_t mark = entry.BeginEntry(tools::kResourceTypeMenu);
            const size_t itemLine = t.line;
            // Fills the same fields as an item, namely kind, id, state and three texts, with zeros
            // and empty texts, so that the leading fields of all entries agree.
            if (t.text == "separator") {
                entry.Put16(tools::kMenuEntrySeparator);
                entry.Put16(0);
                entry.Put16(0);
                for (int i = 0; i < 3; ++i) entry.PutString("");
            } else {
                const bool popup = t.text == "popup";
                uint16_t id = 0;
                Token next;
                if (!NextItemToken(next)) return false;
                // An item needs an id, a popup may leave it out. In popup "File" { the token read
                // here is the label, so it is put back for ExpectItemText and id stays 0.
                if (!popup || next.kind == TokenKind::Number) {
                    if (!ItemId(next, ids)) return false;
                    id = static_cast<uint16_t>(next.number);
                } else {
                    PutBack(std::move(next));
                }
                std::string label;
                if (!ExpectItemText(label, "the item's label")) return false;
                // "~File" and "~Find" in the same menu clash, as both mark F. A popup inside that
                // menu may use F again.
                if (const std::string letter = MnemonicOf(label); !letter.empty()) {
                    if (const auto [at, fresh] = letters.emplace(letter, itemLine); !fresh) {
                        Fail(itemLine, "the letter " + letter + " of \"" + label + "\" is already marked on line " +
                                           std::to_string(at->second) + " of the same menu");
                        return false;
                    }
                }
                std::vector<std::string> texts;
                uint16_t state = 0;
                if (!ItemTail(texts, 2, state)) return false;
                // Missing texts become empty ones, so the entry has its three texts in any case.
                texts.resize(2);
                entry.Put16(popup ? tools::kMenuEntryPopup : tools::kMenuEntryItem);
                entry.Put16(id);
                entry.Put16(state);
                entry.PutString(label);
                entry.PutString(texts[0]);
                entry.PutString(texts[1]);
                if (popup) {
                    Token open;
                    if (!NextItemToken(open)) return false;
                    if (!IsPunct(open, '{')) {
                        Fail(open.line, "expected '{' to open the popup, found " + Describe(open));
                        return false;
                    }
                    // Tested before the call, so the nesting in a source cannot drive the
                    // recursion without bound. A popup directly in the menu counts as depth 1.
                    if (depth + 1 > tools::kMenuMaxDepth) {
                        Fail(itemLine, "popups nested deeper than " + std::to_string(tools::kMenuMaxDepth));
                        return false;
                    }
                    std::vector<uint8_t> inner;
                    if (!ReadMenuItems(inner, depth + 1, ids, itemLine)) return false;
                    // inner is a complete list body with its own count, and it adds to this
                    // entry's size: a popup and all it contains have to fit in 65,535 bytes.
                    entry.PutRaw(inner);
                }
            }
            if (!entry.EndEntry(mark)) {
                Fail(itemLine, "the item is larger than 65,535 bytes");
                return false;
            }
            entries.insert(entries.end(), entry.Bytes().begin(), entry.Bytes().end());
            if (++count > 0xFFFE) {
                Fail(itemLine, "more than 65,534 items in one menu");
                return false;
            }
        }
        tools::ResourceBodyWriter out;
        out.Put16(1);
        out.Put16(static_cast<uint16_t>(count));
        body = out.Take();
        body.insert(body.end(), entries.begin(), entries.end());
        return true;
    }

    // The letter "~" marks in label, upper-cased; empty without one ("~~"
    // is a plain "~").
    static std::string MnemonicOf(std::string_view label) {
        // Only the first mark counts, and a "~" at the very end marks nothing. "Save ~As" gives A.
        // In "A~~~b" the first two are one plain character and the third marks b, which gives B.
        for (size_t i = 0; i + 1 < label.size(); ++i) {
            if (label[i] != '~') continue;
            if (label[i + 1] == '~') {
                ++i;
                continue;
            }
            const auto lead = static_cast<unsigned char>(label[i + 1]);
            if (lead < 0x80) return std::string(1, static_cast<char>(std::toupper(lead)));
            // In "~éa" end starts at 2, moves past the continuation byte A9 to 3, and the two
            // bytes C3 A9 are returned as written. Only ASCII letters are upper-cased.
            size_t end = i + 2;  // the whole character
            while (end < label.size() && (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80) ++end;
            return std::string(label.substr(i + 1, end - i - 1));
        }
        return {};
    }

    bool ExpectItemText(std::string& text, const std::string& what) {
        // Differs from ExpectText in that it sees a token put back, which a popup without an id
        // relies on. Empty labels are let through.
        Token t;
        return NextItemToken(t) && TakeText(t, text, what, true);
    }

    // toolbox ID { item ID "label" ["command"] [disabled] [checked]   break }
    bool ReadToolBox(std::vector<uint8_t>& body) {
        if (!Expect('{', "to open the tool box")) return false;
        hasPending_ = false;
        std::set<uint16_t> ids;
        std::vector<uint8_t> entries;
        size_t count = 0;
        while (true) {
            Token t;
            if (!NextItemToken(t)) return SkipAfterFault();
            if (t.kind == TokenKind::End) {
                Fail(line_, "the tool box is not closed");
                return false;
            }
            if (IsPunct(t, '}')) break;
            if (t.kind != TokenKind::Word || (t.text != "item" && t.text != "break")) {
                Fail(t.line, "expected 'item', 'break' or '}', found " + Describe(t));
                return SkipAfterFault();
            }
            tools::ResourceBodyWriter entry;
            const size_t mark = entry.BeginEntry(tools::kResourceTypeToolBox);
            if (t.text == "break") {
                entry.Put16(tools::kToolBoxEntryBreak);
                entry.Put16(0);
                entry.Put16(0);
                // Two texts, label and command, against three in a menu: a tool box item has no
                // second text.
                entry.PutString("");
                entry.PutString("");
            } else {
                Token id;
                std::string label;
                std::vector<std::string> texts;
                uint16_t state = 0;
                // Each call goes on where the one before stopped, so their order is that of the
                // source: id, label, command, state words. The first fault ends the chain.
                if (!NextItemToken(id) || !ItemId(id, ids) || !ExpectItemText(label, "the item's label") ||
                    !ItemTail(texts, 1, state)) {
                    return SkipAfterFault();
                }
                texts.resize(1);
                entry.Put16(tools::kToolBoxEntryItem);
                entry.Put16(static_cast<uint16_t>(id.number));
                entry.Put16(state);
                entry.PutString(label);
                entry.PutString(texts[0]);
            }
            if (!entry.EndEntry(mark)) {
                Fail(t.line, "the item is larger than 65,535 bytes");
                return SkipAfterFault();
            }
            entries.insert(entries.end(), entry.Bytes().begin(), entry.Bytes().end());
            if (++count > 0xFFFE) {
                Fail(t.line, "more than 65,534 items in one tool box");
                return SkipAfterFault();
            }
        }
        tools::ResourceBodyWriter out;
        out.Put16(1);
        out.Put16(static_cast<uint16_t>(count));
        body = out.Take();
        body.insert(body.end(), entries.begin(), entries.end());
        return true;
    }

    // Reports nothing more; skips to the end of the record's braces.
    bool SkipAfterFault() {
        // The result is false in every case, so callers can return it straight away. At the end of
        // the source there is no closing brace left to look for.
        if (last_ == TokenKind::End) return false;
        SkipBody();
        return false;
    }

    ResourceSource& target_;
    const std::string& file_;
    Lexer lexer_;
    TokenKind last_ = TokenKind::Newline;  // kind of the last token read
    int depth_ = 0;                        // braces open in the record being read
    size_t line_ = 0;                      // line of the statement being read
    Token pending_;                        // a token put back by an item reader
    bool hasPending_ = false;
};

// The first kMaxErrors messages are kept, the next is replaced by a closing note, and later ones
// are dropped. Reading itself still goes on to the end of the source.
void ResourceSource::Error(const std::string& file, size_t line, const std::string& message) {
    if (errors_.size() > kMaxErrors) return;
    if (errors_.size() == kMaxErrors) {
        errors_.push_back({file + ":" + std::to_string(line), "too many errors, stopping"});
        return;
    }
    errors_.push_back({file + ":" + std::to_string(line), message});
}

// The text's good statements stay in records_ even if others fail; Build refuses the whole while
// there are errors.
bool ResourceSource::AddText(const std::string& fileName, std::string_view text) {
    const size_t before = errors_.size();
    StatementReader(*this, fileName, text).Run();
    return errors_.size() == before;
}

bool ResourceSource::AddFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Entered directly and not through Error, as there is no line to name.
        errors_.push_back({path, std::string("cannot open: ") + std::strerror(errno)});
        return false;
    }
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        if (text.size() + static_cast<size_t>(in.gcount()) > kMaxSourceSize) {
            errors_.push_back({path, "source larger than 16 MiB"});
            return false;
        }
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    // A read error ends the loop above just as the end of the file does, and bad() tells the two
    // apart. Without it, the first half of a source could be compiled as if it were whole.
    if (in.bad()) {
        errors_.push_back({path, "read failed"});
        return false;
    }
    return AddText(path, text);
}

std::vector<uint8_t> ResourceSource::Build(std::string& why) const {
    if (HasErrors()) {
        why = "the sources have errors";
        return {};
    }
    // Done here and not while reading, because a code table may name an image that a later source
    // defines. The first one missing ends the search, with the place of its use in why.
    for (const auto& use : imageUses_) {
        if (origins_.count({tools::kResourceTypeImage, use.id}) == 0) {
            why = use.where.file + ":" + std::to_string(use.where.line) + ": image " + std::to_string(use.id) +
                  " is not defined";
            return {};
        }
    }
    return tools::BuildResourceFile(records_, why);
}

}  // namespace rc
