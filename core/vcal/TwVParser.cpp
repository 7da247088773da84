// A hand-written parser for the grammar
//   stream   = object+ ;  object = vcard | vcalendar
//   vcard    = BEGIN_VCARD item* END_VCARD
//   vcalendar = BEGIN_VCAL (item | vevent | vtodo)* END_VCAL
//   vevent   = BEGIN_VEVENT item* END_VEVENT  (vtodo alike)
//   item     = name (";" name ["=" name])* ":" value (";" value)* LINESEP
// Recovery works by lines. A property line that does not parse is removed
// and the rest of its line passed over; a line that starts no property,
// inside an object or between objects, is passed over. An object that meets
// the end of the text, or the start of an object that cannot lie inside it,
// is broken: a card, event or task is removed whole, a calendar keeps what
// it read. The lexical modes an item or object pushed are dropped when it
// ends, however it ends. A syntax error is reported unless fewer than three
// tokens were accepted since the previous one. A card's folded lines unfold
// as its VERSION line says, wherever in the card that line stands. An empty
// parameter (";;", ";:") stands for nothing. An object embedded in one of
// its own kind is read inside it and then moved out behind the top-level
// object, so the outer one keeps the lines after it.
#include "core/vcal/TwVParser.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVCharsetGuess.h"
#include "core/vcal/TwVPropertyTable.h"
#include "core/vcal/TwVText.h"
#include "platform/tools/code_point.h"
#include "platform/tools/text.h"

namespace {

using Token = TwVLexer::Token;

constexpr int kReportAfter = 3;
constexpr size_t kShownNameLength = 64;
constexpr std::string_view kType = "TYPE";
constexpr std::string_view kEncoding = "ENCODING";
constexpr std::string_view kBase64 = "BASE64";
constexpr std::string_view kCharset = "CHARSET";
constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kAgent = "AGENT";
// Names of the set unnamed text reads in anyway.
constexpr std::string_view kDefaultSetNames[] = {"ISO-8859-1", "ISO_8859-1", "LATIN1",  "WINDOWS-1252",
                                                 "CP1252",     "US-ASCII",   "ASCII",   "UTF-8"};
constexpr std::string_view kLineOutsideObject = "a line outside any object skipped";
constexpr std::string_view kLineInObject = "a line that is no property skipped";
const std::string kNoText;

struct ObjectKind {
    Token open;
    Token close;
    std::string_view name;
    TwVLexer::Mode mode;  // Normal: none pushed
    bool calendar;
};

constexpr ObjectKind kKinds[] = {
    {Token::BeginVCard, Token::EndVCard, "VCARD", TwVLexer::kCard, false},
    {Token::BeginVEvent, Token::EndVEvent, "VEVENT", TwVLexer::kEvent, false},
    {Token::BeginVTodo, Token::EndVTodo, "VTODO", TwVLexer::kTodo, false},
    {Token::BeginVCal, Token::EndVCal, "VCALENDAR", TwVLexer::kNormal, true},
};

const ObjectKind& KindOf(Token open) {
    for (const ObjectKind& kind : kKinds) {
        if (kind.open == open) return kind;
    }
    return kKinds[3];
}

// Tokens that show an object was never ended: the start of one that cannot
// lie inside it, or the end of the calendar around an event or task. A card
// met inside a calendar is passed over line by line instead.
bool Breaks(const ObjectKind& kind, Token tok) {
    if (kind.calendar) return tok == Token::BeginVCal;
    if (kind.open == Token::BeginVCard) return tok == Token::BeginVCard || tok == Token::BeginVCal;
    return tok == Token::BeginVEvent || tok == Token::BeginVTodo || tok == Token::BeginVCal || tok == Token::EndVCal;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// UTF-16 text, by its byte-order mark or, without one, by the zero bytes
// that its ASCII characters (every line's name) have on one side: 0 little
// endian, 1 big endian, -1 none. bytes holds the mark on the way in and
// the text after it on the way out.
int Utf16Order(std::string_view& bytes) {
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<uint8_t>(bytes[0]);
        const auto b1 = static_cast<uint8_t>(bytes[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            bytes.remove_prefix(2);
            return b0 == 0xFF ? 0 : 1;
        }
    }
    constexpr size_t kSampledUnits = 64;
    const size_t sampled = std::min(bytes.size() / 2, kSampledUnits);
    size_t lowFirst = 0;
    size_t highFirst = 0;
    for (size_t i = 0; i < sampled; ++i) {
        const bool zeroFirst = bytes[2 * i] == '\0';
        const bool zeroSecond = bytes[2 * i + 1] == '\0';
        if (!zeroFirst && zeroSecond) ++lowFirst;
        if (zeroFirst && !zeroSecond) ++highFirst;
    }
    if (sampled < 2) return -1;
    if (4 * lowFirst >= 3 * sampled && lowFirst > 4 * highFirst) return 0;
    if (4 * highFirst >= 3 * sampled && highFirst > 4 * lowFirst) return 1;
    return -1;
}

// Unpaired surrogates of UTF-16 text: how many, and the line of the first.
struct LoneSurrogates {
    uint32_t count = 0;
    int firstLine = 0;
};

// The UTF-8 form of UTF-16 bytes; an unpaired surrogate becomes U+FFFD and
// is counted, an odd last byte is dropped, and the form stops before it
// outgrows a parse.
std::string Utf8FormOf(std::string_view bytes, int order, LoneSurrogates& lone) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto unit = [&](size_t i) -> char32_t {
        const auto first = static_cast<uint8_t>(bytes[2 * i]);
        const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
        return order == 0 ? char32_t{first} | char32_t{second} << 8 : char32_t{first} << 8 | char32_t{second};
    };
    const size_t units = bytes.size() / 2;
    int line = 1;
    for (size_t i = 0; i < units && out.size() < UINT32_MAX - 4; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (tools::IsSurrogate(c)) {
            c = tools::kReplacementCharacter;
            if (lone.count++ == 0) lone.firstLine = line;
        }
        if (c == '\n') ++line;
        tools::AppendUtf8(out, c);
    }
    return out;
}

// True, with its bytes, when the node holds text that is not UTF-8: where
// its property names no set, such text reads as Windows-1252 and the rest
// as UTF-8 (TwVCObjects::GetDecodedText).
bool IsEightBitText(const TwVNode& node, std::string& bytes) {
    if (node.GetValueKind() == TwVValueKind::Text) {
        bytes = node.GetText();
    } else if (node.GetValueKind() == TwVValueKind::WideText) {
        bytes = node.GetWideTextNarrowed();
    } else {
        return false;
    }
    for (size_t at = 0; at < bytes.size();) {
        const size_t from = at;
        if (tools::NextCodePoint(bytes, at) == tools::kReplacementCharacter &&
            std::string_view(bytes).substr(from, at - from) != "\xEF\xBF\xBD") {
            return true;
        }
    }
    return false;
}

// True when the property names no set and holds text that is not UTF-8.
bool HasUnnamedEightBitText(const TwVNode& property) {
    if (property.FindProperty(kCharset) != nullptr) return false;
    std::string bytes;
    if (IsEightBitText(property, bytes)) return true;
    return std::any_of(property.GetProperties().begin(), property.GetProperties().end(),
                       [&bytes](const auto& part) { return IsEightBitText(*part, bytes); });
}

bool IsDefaultSetName(std::string_view name) {
    return std::any_of(std::begin(kDefaultSetNames), std::end(kDefaultSetNames),
                       [name](std::string_view known) { return tools::EqualsNoCase(known, name); });
}

// A name from the text as a report shows it: cut, and printable.
std::string Shown(std::string_view text) {
    std::string out(text.substr(0, kShownNameLength));
    for (char& c : out) {
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) c = '?';
    }
    return out;
}

// The kind of an object and its summary or name, as a note names it.
std::string ObjectLabel(const TwVNode& object) {
    const std::string_view name = object.GetNameView();
    binding::UString text;
    std::string kind;
    if (name == "VCARD") {
        kind = "card";
        if (const TwVNode* formatted = object.FindProperty("FN")) TwVCObjects::GetDecodedText(text, *formatted);
        const TwVNode* parts = object.FindProperty("N");
        if (tools::Trim(text.ToBytes(TwVCObjects::kSystemCharset)).empty() && parts != nullptr) {
            binding::UString first;
            binding::UString last;
            if (const TwVNode* g = parts->FindProperty("G")) TwVCObjects::GetDecodedText(first, *g, parts);
            if (const TwVNode* f = parts->FindProperty("F")) TwVCObjects::GetDecodedText(last, *f, parts);
            text = first.IsEmpty() || last.IsEmpty() ? first + last : first + binding::UString(u" ") + last;
        }
    } else if (name == "VEVENT" || name == "VTODO") {
        kind = name == "VEVENT" ? "event" : "task";
        if (const TwVNode* summary = object.FindProperty("SUMMARY")) TwVCObjects::GetDecodedText(text, *summary);
    } else {
        return "calendar";
    }
    const std::string bytes = text.ToBytes(TwVCObjects::kSystemCharset);
    std::string_view shown = tools::Trim(bytes);
    if (shown.empty()) return kind;
    if (shown.size() > kShownNameLength) {
        size_t cut = kShownNameLength;
        while (cut > 0 && (static_cast<uint8_t>(shown[cut]) & 0xC0) == 0x80) --cut;
        shown = shown.substr(0, cut);
    }
    return kind + " \"" + TwVText::ToReportText(shown) + "\"";
}

}  // namespace

TwVObjectList TwVParser::ParseMemory(const void* bytes, uint32_t length) {
    TwVParser parser;
    return parser.Parse(bytes, length);
}

TwVObjectList TwVParser::Parse(const void* bytes, uint32_t length) {
    result_.clear();
    top_.reset();
    current_ = nullptr;
    objectTop_ = -1;
    property_ = nullptr;
    fields_ = nullptr;
    accepted_ = kReportAfter;
    errors_ = 0;
    problems_.clear();
    skippedLines_ = 0;
    skippedObjects_ = 0;
    notes_ = 0;
    unknownCharsets_.clear();
    quotedPrintable_ = false;
    transcoded_ = false;
    utf8_.clear();
    if (bytes != nullptr) {
        std::string_view text(static_cast<const char*>(bytes), length);
        if (const int order = Utf16Order(text); order >= 0) {
            LoneSurrogates lone;
            utf8_ = Utf8FormOf(text, order, lone);
            transcoded_ = true;
            if (lone.count > 0) {
                ++notes_;
                AddProblem(lone.firstLine, (lone.count == 1 ? std::string("a lone UTF-16 surrogate was")
                                                            : std::to_string(lone.count) + " lone UTF-16 surrogates were") +
                                               " read as U+FFFD, the character that stands for one that cannot be read");
            }
            // Only the UTF-8 form is read from here on.
            if (release_) release_(length);
            bytes = utf8_.data();
            length = static_cast<uint32_t>(utf8_.size());
        }
    }
    releaseInput_ = release_ && !transcoded_;
    released_ = 0;
    nulsDropped_ = 0;
    objectNotes_.clear();
    unnamed_.clear();
    namedSets_.clear();
    hoisted_.clear();
    lexer_.Reset(static_cast<const uint8_t*>(bytes), length, hook_, [this](const char* m) { Message(m); });
    if (bytes != nullptr) ParseStream();
    GuessCharsets();
    releaseInput_ = false;
    TwVObjectList out;
    out.swap(result_);
    result_.clear();
    top_.reset();
    current_ = nullptr;
    property_ = nullptr;
    utf8_ = std::string();
    objectNotes_.clear();
    unnamed_.clear();
    guess_.Clear();
    return out;
}

TwVObjectList TwVParser::ParseFile(std::FILE* file) {
    const long start = std::ftell(file);
    // Read whole first: the progress hook then sees the real position and
    // length, where a file read byte by byte could only say "unknown".
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (n < sizeof chunk) break;
        if (bytes.size() > UINT32_MAX - sizeof chunk) {
            bytes.clear();  // beyond what a parse takes
            break;
        }
    }
    TwVObjectList objects = Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (objects.empty() && start >= 0) std::fseek(file, start, SEEK_SET);
    return objects;
}

TwVObjectList TwVParser::ParsePath(const char* path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
    if (!file) {
        if (handler_) handler_("can't open file '" + std::string(path) + "' for reading\n");
        return {};
    }
    return ParseFile(file.get());
}

void TwVParser::Message(std::string_view message) {
    if (handler_) handler_(std::string(message) + " at line " + std::to_string(lexer_.GetLine()));
}

void TwVParser::SyntaxError() {
    if (accepted_ >= kReportAfter) Message(kParseError);
    accepted_ = 0;
    ++errors_;
}

void TwVParser::NoteInObject(const TwVNode* object, int line, std::string text) {
    ++notes_;
    // Past the list the note is only counted.
    if (object == nullptr || objectNotes_.size() >= kMaxProblems) return;
    objectNotes_.push_back({object, line, std::move(text)});
}

void TwVParser::ForgetObject(const TwVNode* object, size_t noteMark, size_t unnamedMark) {
    // Its entries lie behind the marks taken at its start, among those of
    // objects it held that were moved out and keep theirs.
    const auto mine = [object](const auto& entry) { return entry.object == object; };
    const auto notes = std::remove_if(objectNotes_.begin() + static_cast<std::ptrdiff_t>(noteMark), objectNotes_.end(), mine);
    notes_ -= static_cast<uint32_t>(objectNotes_.end() - notes);
    objectNotes_.erase(notes, objectNotes_.end());
    unnamed_.erase(std::remove_if(unnamed_.begin() + static_cast<std::ptrdiff_t>(unnamedMark), unnamed_.end(), mine),
                   unnamed_.end());
}

void TwVParser::RecordNamedSet(const std::string& name) {
    if (namedSets_.size() >= kMaxNamedSets || IsDefaultSetName(name)) return;
    for (const std::string& known : namedSets_) {
        if (tools::EqualsNoCase(known, name)) return;
    }
    namedSets_.push_back(name);
}

void TwVParser::GuessCharsets() {
    for (const Unnamed& entry : unnamed_) GuessCharset(*entry.object, entry.line);
    for (const ObjectNote& note : objectNotes_) AddProblem(note.line, ObjectLabel(*note.object) + ": " + note.text);
}

void TwVParser::GuessCharset(TwVNode& object, int line) {
    std::vector<TwVNode*> properties;
    std::vector<std::string> texts;
    for (const auto& property : object.GetProperties()) {
        // An object inside is guessed on its own.
        if (TwVPropertyTable::HasFlag(property->GetNameView(), TwVPropertyTable::kPropBegin) ||
            property->FindProperty(kCharset) != nullptr) {
            continue;
        }
        bool found = false;
        std::string bytes;
        const auto look = [&](const TwVNode& node) {
            if (!IsEightBitText(node, bytes)) return;
            found = true;
            texts.push_back(std::move(bytes));
        };
        look(*property);
        for (const auto& part : property->GetProperties()) look(*part);
        if (found) properties.push_back(property.get());
    }
    if (properties.empty()) return;
    TwVCharsetGuess::Choice choice = guess_.Choose(texts, namedSets_);
    // Windows-1252 is what text without a set is read as anyway.
    if (!choice.set.empty()) {
        for (TwVNode* property : properties) {
            property->AddPropertyInterned(TwVPropertyTable::Canonical(kCharset)).SetText(choice.set);
        }
    }
    if (!choice.why.empty()) NoteInObject(&object, line, std::move(choice.why));
}

void TwVParser::AddProblem(int line, std::string text) {
    // Names and values come as the file has them; a report shows UTF-8.
    if (problems_.size() < kMaxProblems) problems_.push_back({line, TwVText::ToReportText(text)});
}

TwVParser::Token TwVParser::SkipLine(Token tok, std::string_view what) {
    const int line = lexer_.GetLine();
    // A line that starts with no name is already passed over.
    if (tok != Token::Broken && tok != Token::End) lexer_.SkipLine();
    ++skippedLines_;
    AddProblem(line, std::string(what));
    return Next();
}

void TwVParser::ParseStream() {
    Token tok = Next();
    while (tok != Token::End) {
        if (tok == Token::BeginVCard || tok == Token::BeginVCal) {
            tok = ParseObject(tok);
        } else {
            SyntaxError();
            tok = SkipLine(tok, kLineOutsideObject);
        }
    }
    if (result_.empty() && errors_ == 0) SyntaxError();
}

TwVParser::Token TwVParser::ParseObject(Token open) {
    Accept();
    const int line = lexer_.GetLine();
    const int depth = lexer_.GetModeDepth();
    const ObjectKind& kind = KindOf(open);
    const size_t noteMark = objectNotes_.size();
    const size_t unnamedMark = unnamed_.size();
    const bool outerFolding = lexer_.GetLaterFolding();
    if (kind.mode != TwVLexer::kNormal) lexer_.PushMode(kind.mode);
    // Programs that write VERSION last still fold as their version says.
    if (kind.open == Token::BeginVCard) lexer_.SetLaterFolding(lexer_.CardIsLaterVersion());
    // The grammar nests objects two deep, far from the stack's limit.
    if (!PushObject(kind.name)) {
        lexer_.SetModeDepth(depth);
        lexer_.SetLaterFolding(outerFolding);
        return SkipLine(open, kLineOutsideObject);
    }
    TwVNode* const object = current_;

    Token tok = Next();
    for (;;) {
        if (tok == kind.close) {
            Accept();
            break;
        }
        if (tok == Token::Name) {
            (void)ParseItem(tok);
        } else if ((kind.calendar && (tok == Token::BeginVEvent || tok == Token::BeginVTodo)) ||
                   Embeds(*object, kind.calendar, tok)) {
            tok = ParseObject(tok);
        } else if (tok == Token::End || Breaks(kind, tok)) {
            break;
        } else {
            SyntaxError();
            tok = SkipLine(tok, kLineInObject);
        }
    }
    const bool ended = tok == kind.close;
    lexer_.SetModeDepth(depth);
    if (kind.open == Token::BeginVCard) lexer_.SetLaterFolding(outerFolding);
    if (!ended) SyntaxError();
    PopObject();
    const bool embedded = objectTop_ >= 0 && (kind.open == Token::BeginVCard || kind.calendar);
    if (!ended && !kind.calendar) {
        // A broken card, event or task is left out whole.
        ForgetObject(object, noteMark, unnamedMark);
        if (objectTop_ < 0) {
            top_.reset();
            current_ = nullptr;
            AppendTopLevel();
        } else {
            current_->RemoveLastProperty();
        }
        ++skippedObjects_;
        AddProblem(line, std::string(kind.name) + " without END:" + std::string(kind.name) + " skipped");
        return tok;
    }
    // A calendar that is not ended keeps the events and tasks it holds.
    if (!ended) AddProblem(line, "VCALENDAR without END:VCALENDAR read as far as it went");
    if (embedded) {
        NoteInObject(current_, line,
                     kind.calendar ? "a calendar inside it was read as a calendar of its own"
                                   : "its AGENT card was read as a card of its own: " + ObjectLabel(*object));
        hoisted_.push_back(current_->TakeLastProperty());
    } else if (objectTop_ < 0) {
        result_.push_back(std::move(top_));
        current_ = nullptr;
        AppendTopLevel();
    }
    return ended ? Next() : tok;
}

bool TwVParser::Embeds(const TwVNode& object, bool calendar, Token tok) const {
    if (objectTop_ >= kMaxEmbedded) return false;
    if (calendar) return tok == Token::BeginVCal;
    // A 2.1 card gives its AGENT as a card on the lines after "AGENT:".
    if (tok != Token::BeginVCard || object.GetNameView() != "VCARD" || object.CountProperties() == 0) return false;
    const TwVNode& last = *object.GetProperties().back();
    return last.GetNameView() == kAgent && last.GetValueKind() == TwVValueKind::NoValue;
}

void TwVParser::AppendTopLevel() {
    for (auto& object : hoisted_) result_.push_back(std::move(object));
    hoisted_.clear();
}

bool TwVParser::ParseItem(Token& tok) {
    Accept();
    const int line = lexer_.GetLine();
    const int depth = lexer_.GetModeDepth();
    const std::string name = lexer_.GetText();
    property_ = nullptr;
    fields_ = nullptr;
    quotedPrintable_ = false;
    joining_ = false;
    bool ok = false;
    if (name.size() < kMaxQualifiedName) {
        property_ = &current_->AddGroupedProperty(name, &fields_);
        ok = ParseItemRest(tok, depth);
    }
    // Whatever became of the line, the decoding it switched on ends here.
    lexer_.SetModeDepth(depth);
    lexer_.SetValueCharset(nullptr, false);
    lexer_.SetWholeValue(false);
    const uint32_t nuls = std::exchange(nulsDropped_, 0);
    if (ok) {
        if (nuls > 0) {
            NoteInObject(current_, line,
                         (nuls == 1 ? std::string("a NUL byte") : std::to_string(nuls) + " NUL bytes") + " in " +
                             Shown(property_->GetNameView()) + (nuls == 1 ? " was" : " were") + " left out");
        }
        if ((unnamed_.empty() || unnamed_.back().object != current_) && HasUnnamedEightBitText(*property_)) {
            unnamed_.push_back({current_, line});
        }
        return true;
    }

    SyntaxError();
    // The broken property goes too: left without value it would read as a
    // property the text set to nothing, hiding that its line was lost.
    if (property_ != nullptr) current_->RemoveLastProperty();
    property_ = nullptr;
    // What is left of a line that broke before its end goes with it.
    if (tok != Token::End && lexer_.GetLine() == line) {
        lexer_.SkipLine();
        tok = Next();
    }
    ++skippedLines_;
    AddProblem(line, "property " + name.substr(0, kShownNameLength) + " skipped: its line does not parse");
    return false;
}

bool TwVParser::ParseItemRest(Token& tok, int depth) {
    tok = Next();
    while (tok == Token::Semicolon) {
        Accept();
        tok = Next();
        if (tok == Token::Semicolon || tok == Token::Colon) continue;  // an empty parameter
        if (tok != Token::Name) return false;
        Accept();
        const std::string attribute = lexer_.GetText();
        tok = Next();
        if (tok == Token::Equals) {
            Accept();
            tok = Next();
            // "name=" before the next parameter or the value: an empty value.
            if (tok == Token::Colon || tok == Token::Semicolon) {
                AddAttribute(attribute, &kNoText);
                continue;
            }
            if (tok != Token::Name) return false;
            Accept();
            const std::string value = lexer_.GetText();
            tok = Next();
            AddAttribute(attribute, &value);
        } else {
            AddAttribute(attribute, nullptr);
        }
    }
    if (tok != Token::Colon) return false;
    Accept();
    PrepareValueCharset();
    lexer_.SetWholeValue(fields_ == nullptr && TwVPropertyTable::HoldsOneText(property_->GetNameView()));
    lexer_.PushMode(TwVLexer::kValues);

    tok = Next();
    for (;;) {
        if (tok == Token::Value) {
            Accept();
            AddValue(lexer_.GetText());
            tok = Next();
        } else {
            lexer_.GetBytes().clear();
            AddValue({});  // an empty value still uses up a component
        }
        if (tok == Token::Semicolon) {
            Accept();
            tok = Next();
            continue;
        }
        if (tok != Token::LineSep) return false;
        Accept();
        if (joining_) property_->SetWideTextFromNarrow(joined_);
        lexer_.SetModeDepth(depth);
        tok = Next();
        return true;
    }
}

void TwVParser::PrepareValueCharset() {
    TwVNode* parameter = property_->FindProperty(kCharset);
    if (transcoded_ && !quotedPrintable_) {
        // The text was turned into UTF-8 whatever set it named.
        if (parameter == nullptr) parameter = &property_->AddPropertyInterned(TwVPropertyTable::Canonical(kCharset));
        parameter->SetText(kUtf8);
        lexer_.SetValueCharset(nullptr, true);
        return;
    }
    if (parameter == nullptr || parameter->GetValueKind() != TwVValueKind::Text) return;
    const std::string name = parameter->GetText();
    RecordNamedSet(name);
    if (tools::EqualsNoCase(name, kUtf8)) {
        lexer_.SetValueCharset(nullptr, true);
        return;
    }
    uint16_t code = 0;
    if (TwVCObjects::GetMappedCode(std::string_view(name), TwVCObjects::CharSetMappings, code)) return;
    for (const std::string& unknown : unknownCharsets_) {
        if (tools::EqualsNoCase(unknown, name)) return;
    }
    tools::NamedCharset* charset = OpenCharset(name);
    if (charset == nullptr) {
        NoteUnknownCharset(name);
    } else if (charset->IsMultiByte()) {
        lexer_.SetValueCharset(charset, false);
    }
}

tools::NamedCharset* TwVParser::OpenCharset(const std::string& name) {
    if (!charset_ || charsetName_ != name) {
        charset_ = std::make_unique<tools::NamedCharset>(name);
        charsetName_ = name;
    }
    return charset_->IsKnown() ? charset_.get() : nullptr;
}

void TwVParser::NoteUnknownCharset(const std::string& name) {
    if (unknownCharsets_.size() >= kMaxProblems) return;
    unknownCharsets_.push_back(name);
    ++notes_;
    AddProblem(lexer_.GetLine(), "character set " + Shown(name) + " unknown: its values read as Latin-1");
}

void TwVParser::AddAttribute(const std::string& name, const std::string* value) {
    // TYPE=a,b names the same types as the bare words a and b.
    if (value != nullptr && tools::EqualsNoCase(name, kType)) {
        size_t from = 0;
        while (from <= value->size()) {
            const size_t comma = std::min(value->find(',', from), value->size());
            if (comma > from) AddAttribute(value->substr(from, comma - from), nullptr);
            from = comma + 1;
        }
        return;
    }
    TwVNode& parameter = property_->AddPropertyInterned(TwVPropertyTable::Canonical(name));
    std::string_view canonicalValue;
    if (value != nullptr) {
        // ENCODING=b is base64 by its later name.
        const bool shortBase64 =
            tools::EqualsNoCase(name, kEncoding) && tools::EqualsNoCase(*value, "B");
        canonicalValue = TwVPropertyTable::CanonicalText(shortBase64 ? std::string_view(kBase64) : *value);
        parameter.SetText(canonicalValue);
    }
    const std::string_view canonicalName = parameter.GetNameView();
    const auto either = [&](std::string_view word) {
        return tools::EqualsNoCase(canonicalName, word) || tools::EqualsNoCase(canonicalValue, word);
    };
    if (either("BASE64")) {
        lexer_.PushMode(TwVLexer::kBase64);
    } else if (either("QUOTED-PRINTABLE")) {
        lexer_.PushMode(TwVLexer::kQuotedPrintable);
        quotedPrintable_ = true;
    }
}

void TwVParser::AddValue(std::string_view text) {
    std::vector<uint8_t>& bytes = lexer_.GetBytes();
    if (!bytes.empty()) {
        property_->SetBytesWithSizeOwned(std::move(bytes));
        bytes.clear();
        joining_ = false;  // the block replaced the text read before it
    }
    // A text ends at its first 0 where it is kept: the bytes after one
    // would be lost without a word.
    std::string withoutNul;
    if (text.find('\0') != std::string_view::npos) {
        withoutNul.reserve(text.size());
        for (const char c : text) {
            if (c != '\0') withoutNul.push_back(c);
        }
        nulsDropped_ += static_cast<uint32_t>(text.size() - withoutNul.size());
        text = withoutNul;
    }
    const bool empty = text.empty();
    if (fields_ != nullptr && *fields_ != nullptr) {
        if (!empty) property_->AddTextProperty(*fields_, text);
        ++fields_;
        return;
    }
    if (empty) return;
    // Further values of a property join its value with ";". The text is
    // gathered here and stored once the line has ended, so that a line of
    // many values is not copied once per value.
    if (joining_) {
        joined_ += ';';
        joined_ += text;
    } else {
        joined_.assign(text);
        joining_ = true;
    }
}

bool TwVParser::PushObject(std::string_view name) {
    if (objectTop_ == kObjectStackSize - 1) return false;
    objectStack_[++objectTop_] = current_;
    if (current_ != nullptr) {
        current_ = &current_->AddProperty(name);
    } else {
        top_ = TwVNode::Create(name);
        current_ = top_.get();
    }
    return true;
}

TwVNode* TwVParser::PopObject() {
    if (objectTop_ < 0) {
        Message("pop on empty Object Stack\n");
        return nullptr;
    }
    TwVNode* object = current_;
    current_ = objectStack_[objectTop_--];
    return object;
}
