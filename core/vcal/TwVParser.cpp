// A hand-written parser for the grammar
//   stream   = object+ ;  object = vcard | vcalendar
//   vcard    = BEGIN_VCARD item* END_VCARD
//   vcalendar = BEGIN_VCAL (item | vevent | vtodo)* END_VCAL
//   vevent   = BEGIN_VEVENT item* END_VEVENT  (vtodo alike)
//   item     = name (";" name ["=" name])* ":" value (";" value)* LINESEP
// A syntax error inside an object drops back to that object's list of
// items: the broken part counts as one item, and tokens are passed over
// until a name starts the next item or a token closes or opens an object
// that fits there. The error is reported unless fewer than three tokens
// were accepted since the previous one.
#include "core/vcal/TwVParser.h"

#include <vector>

#include "core/vcal/TwVNameTable.h"
#include "core/vcal/TwVPropertyTable.h"
#include "core/vcal/TwVText.h"

namespace {

constexpr int kReportAfter = 3;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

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
    lexer_.Reset(static_cast<const uint8_t*>(bytes), length, hook_, [this](const char* m) { Message(m); });
    const bool ok = bytes != nullptr && ParseStream();
    TwVObjectList out;
    if (ok) out.swap(result_);
    result_.clear();
    top_.reset();
    current_ = nullptr;
    property_ = nullptr;
    return out;
}

TwVObjectList TwVParser::ParseFile(std::FILE* file) {
    const long start = std::ftell(file);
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
}

bool TwVParser::ParseStream() {
    Token tok = Next();
    bool any = false;
    for (;;) {
        if (tok == Token::BeginVCard || tok == Token::BeginVCal) {
            if (!ParseObject(tok)) return false;
            any = true;
            tok = Next();
        } else if (tok == Token::End && any) {
            return true;
        } else {
            // Outside an object nothing can be passed over.
            SyntaxError();
            return false;
        }
    }
}

bool TwVParser::ParseObject(Token open) {
    Accept();
    Token closer;
    bool calendar = false;
    bool ok;
    switch (open) {
    case Token::BeginVCard:
        lexer_.PushMode(TwVLexer::kCard);
        ok = PushObject("VCARD");
        closer = Token::EndVCard;
        break;
    case Token::BeginVEvent:
        lexer_.PushMode(TwVLexer::kEvent);
        ok = PushObject("VEVENT");
        closer = Token::EndVEvent;
        break;
    case Token::BeginVTodo:
        lexer_.PushMode(TwVLexer::kTodo);
        ok = PushObject("VTODO");
        closer = Token::EndVTodo;
        break;
    default:
        ok = PushObject("VCALENDAR");
        closer = Token::EndVCal;
        calendar = true;
        break;
    }
    // The grammar nests objects two deep, far from the stack's limit.
    if (!ok) return false;
    lexer_.SetInObject(true);

    Token tok = Next();
    if (!ParseItems(tok, closer, calendar)) return false;
    if (closer != Token::EndVCal) lexer_.PopMode();
    PopObject();
    if (objectTop_ < 0) {
        result_.push_back(std::move(top_));
        current_ = nullptr;
        lexer_.SetInObject(false);
    }
    return true;
}

bool TwVParser::ParseItems(Token& tok, Token closer, bool calendar) {
    for (;;) {
        if (tok == closer) {
            Accept();
            return true;
        }
        if (tok == Token::Name) {
            if (ParseItem(tok)) continue;
        } else if (calendar && (tok == Token::BeginVEvent || tok == Token::BeginVTodo)) {
            if (!ParseObject(tok)) return false;
            tok = Next();
            continue;
        }
        SyntaxError();
        // Pass over tokens until one fits here.
        for (;;) {
            if (tok == Token::End) return false;
            if (tok == Token::Name || tok == closer ||
                (calendar && (tok == Token::BeginVEvent || tok == Token::BeginVTodo))) {
                break;
            }
            tok = Next();
        }
    }
}

bool TwVParser::ParseItem(Token& tok) {
    Accept();
    const std::string& name = lexer_.GetText();
    if (name.size() >= kMaxQualifiedName) {
        // Refused whole: the rest of its line is passed over.
        lexer_.SkipLine();
        tok = Next();
        return false;
    }
    property_ = &current_->AddGroupedProperty(name, &fields_);

    tok = Next();
    while (tok == Token::Semicolon) {
        Accept();
        tok = Next();
        if (tok != Token::Name) return false;
        Accept();
        const std::string attribute = lexer_.GetText();
        tok = Next();
        if (tok == Token::Equals) {
            Accept();
            tok = Next();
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
        if (lexer_.IsWithin(TwVLexer::kBase64) || lexer_.IsWithin(TwVLexer::kQuotedPrintable)) lexer_.PopMode();
        lexer_.PopMode();
        tok = Next();
        return true;
    }
}

void TwVParser::AddAttribute(const std::string& name, const std::string* value) {
    TwVNode& parameter = property_->AddPropertyInterned(TwVPropertyTable::Canonical(name));
    std::string_view canonicalValue;
    if (value != nullptr) {
        canonicalValue = TwVPropertyTable::CanonicalText(*value);
        parameter.SetText(canonicalValue);
    }
    const std::string_view canonicalName = parameter.GetNameView();
    const auto either = [&](std::string_view word) {
        return TwVNameTable::EqualsIgnoreCase(canonicalName, word) || TwVNameTable::EqualsIgnoreCase(canonicalValue, word);
    };
    if (either("BASE64")) {
        lexer_.PushMode(TwVLexer::kBase64);
    } else if (either("QUOTED-PRINTABLE")) {
        lexer_.PushMode(TwVLexer::kQuotedPrintable);
    }
}

void TwVParser::AddValue(std::string_view text) {
    std::vector<uint8_t>& bytes = lexer_.GetBytes();
    if (!bytes.empty()) {
        property_->SetBytesWithSizeOwned(std::move(bytes));
        bytes.clear();
    }
    const bool empty = text.empty() || text[0] == '\0';
    if (fields_ != nullptr && *fields_ != nullptr) {
        if (!empty) property_->AddTextProperty(*fields_, text);
        ++fields_;
        return;
    }
    if (empty) return;
    // Further values of a property join its value with ";".
    if (std::u16string* joined = property_->GetMutableWideText()) {
        joined->push_back(u';');
        TwVText::AppendWide(*joined, text);
    } else {
        property_->SetWideTextOwned(TwVText::ToWide(text));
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
