/*
 * Moves vCard and vCalendar trees between text and memory and converts their values between 8-bit
 * bytes and binding strings. Both ways of reading end in ParseText, which runs the parser, keeps
 * its record of skipped input and appends the objects to the list the write methods later
 * serialise. Writing a value picks a character set that holds it and names that set where the
 * bytes need it; GetDecodedText follows the names back, so the two must change together. The
 * progress hook has no instance to work with and finds the parsing document through a slot kept
 * per thread.
 */
#include "core/vcal/TwVCObjects.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/vcal/TwVParser.h"
#include "core/vcal/TwVWriter.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/remote_object.h"
#include "platform/tools/named_charset.h"
#include "platform/tools/releasable_buffer.h"
#include "platform/tools/stream.h"
#include "platform/tools/text.h"

// Lookups by name accept any row, lookups by code take the first: "mac" reads as 2, while 2 is
// written as "macintosh". The bound of 30 includes the closing row, so a new name needs it raised
// here and in the header.
const TwCodeMapping TwVCObjects::CharSetMappings[30] = {
    {"iso-8859-1", 1},
    {"macintosh", 2}, {"mac", 2}, {"csMacintosh", 2},
    {"IBM437", 3}, {"cp437", 3}, {"437", 3}, {"csPC8CodePage437", 3},
    {"IBM850", 4}, {"cp850", 4}, {"850", 4}, {"csPC850Multilingual", 4},
    {"IBM860", 5}, {"cp860", 5}, {"860", 5}, {"csIBM860", 5},
    {"IBM861", 6}, {"cp861", 6}, {"861", 6}, {"cp-is", 6}, {"csIBM861", 6},
    {"IBM863", 7}, {"cp863", 7}, {"863", 7}, {"csIBM863", 7},
    {"IBM865", 8}, {"cp865", 8}, {"865", 8}, {"csIBM865", 8},
    {nullptr, 0},
};

thread_local TwVCObjects* TwVCObjects::pCurrentContext = nullptr;

namespace {

constexpr std::string_view kCharset = "CHARSET";
constexpr std::string_view kEncoding = "ENCODING";
constexpr std::string_view kQuotedPrintable = "QUOTED-PRINTABLE";
constexpr std::string_view kKey = "X-KEY";

// Sets and clears the parsing document of this thread around one parse.
class CurrentContext {
public:
    // Keeping the earlier value lets a parse started inside another one hand the slot back to the
    // outer document, also when the inner parse throws.
    CurrentContext(TwVCObjects*& slot, TwVCObjects* document) : slot_(slot), previous_(slot) { slot_ = document; }
    ~CurrentContext() { slot_ = previous_; }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    TwVCObjects*& slot_;
    TwVCObjects* previous_;
};

// The name written beside text of code 1: none for ASCII.
std::string_view LatinSetOf(std::string_view text) {
    bool high = false;
    for (const char c : text) {
        const auto b = static_cast<uint8_t>(c);
        // One byte from 0x80 to 0x9F settles the answer, whereas a byte from 0xA0 up must wait for
        // the rest of the text: 0xE9 alone gives ISO-8859-1, 0xE9 followed by 0x80 gives
        // WINDOWS-1252.
        if (b >= 0x80 && b <= 0x9F) return TwVCObjects::kWindows1252Name;
        high = high || b >= 0xA0;
    }
    return high ? TwVCObjects::kLatin1Name : std::string_view();
}

// Of the set a line names so far and one more part's, the one that holds
// both texts.
std::string_view SharedSet(std::string_view shared, std::string_view part) {
    // The widest set wins, whatever the order of the parts. shared is empty or one of the three
    // constants, so plain comparison is enough for it, while part comes from the tree in any
    // letter case. A name that is neither of the first two counts as ISO-8859-1.
    if (shared == TwVCObjects::kUtf8Name || tools::EqualsNoCase(part, TwVCObjects::kUtf8Name)) {
        return TwVCObjects::kUtf8Name;
    }
    if (shared == TwVCObjects::kWindows1252Name || tools::EqualsNoCase(part, TwVCObjects::kWindows1252Name)) {
        return TwVCObjects::kWindows1252Name;
    }
    return TwVCObjects::kLatin1Name;
}

}  // namespace

TwVCObjects::TwVCObjects(uint8_t convertLf) : convertLf_(convertLf) {}

TwVCObjects::~TwVCObjects() = default;

void TwVCObjects::SetProgress(binding::Reference<XStatusIndicator> listener, const binding::UString& text,
                              int32_t scale, int32_t offset) {
    listener_ = std::move(listener);
    statusText_ = text;
    scale_ = scale;
    offset_ = offset;
}

void TwVCObjects::ReportProgress(uint32_t done, uint32_t total) {
    if (!listener_) return;
    // A zero total and done at or beyond total count as the full fraction. With scale 50, offset
    // 25 and 1 of 3 done, 50 / 3 + 25 = 41.67 is reported as 41.
    const double fraction = (done < total && total != 0) ? static_cast<double>(done) / total : 1.0;
    double value = std::trunc(scale_ * fraction + offset_);
    // Out-of-range sums are held at the ends rather than wrapped.
    value = std::fmax(value, std::numeric_limits<int32_t>::min());
    value = std::fmin(value, std::numeric_limits<int32_t>::max());
    listener_->setText(statusText_);
    listener_->setValue(static_cast<int32_t>(value));
}

void TwVCObjects::ReportLexerProgress(uint32_t position, uint32_t length) {
    if (pCurrentContext != nullptr) pCurrentContext->ReportProgress(position, length);
}

bool TwVCObjects::ParseMemory(const void* bytes, uint32_t length) { return ParseText(bytes, length, nullptr); }

bool TwVCObjects::ParseText(const void* bytes, uint32_t length, TwVParser::ReleaseHook release) {
    if (bytes == nullptr) return false;
    TwVObjectList parsed;
    {
        // The slot is set only while the parser runs. The parser's findings are copied inside this
        // block because the parser ends with it; they replace those of the previous parse even
        // when no object came out.
        CurrentContext context(pCurrentContext, this);
        TwVParser parser;
        parser.SetProgressHook(&TwVCObjects::ReportLexerProgress);
        parser.SetReleaseHook(std::move(release));
        parsed = parser.Parse(bytes, length);
        problems_ = parser.GetProblems();
        skippedLines_ = parser.GetSkippedLines();
        skippedObjects_ = parser.GetSkippedObjects();
        notes_ = parser.GetNotes();
    }
    if (parsed.empty()) return false;
    // Every parsed object joins the list, also when it already holds some:
    // keeping only the first would drop the rest of a read without a word.
    if (objects_.empty()) {
        objects_ = std::move(parsed);
    } else {
        for (auto& object : parsed) objects_.push_back(std::move(object));
    }
    return true;
}

bool TwVCObjects::ReadFromStream(tools::Stream& stream) {
    const uint32_t position = stream.Tell();
    const uint32_t end = stream.Seek(tools::Stream::kSeekToEnd);
    stream.Seek(position);
    if (!stream.Good() || end < position) return false;
    const uint32_t size = end - position;
    // The parse hands the text back as it passes it, so that the tree of a
    // large file does not reach its full size beside the whole text.
    tools::ReleasableBuffer text(size);
    if (text.Data() == nullptr) return false;
    if (stream.ReadBytes(text.Data(), size) != size) return false;
    // The hook holds a reference to the local buffer, which works because the parser that keeps it
    // is gone before this method returns. Text the parse has passed is given up on the way and
    // must not be read again.
    return ParseText(text.Data(), size, [&text](uint32_t passed) { text.ReleaseBefore(passed); });
}

std::optional<std::string> TwVCObjects::WriteToMemory() const { return TwVWriter::WriteListToMemory(objects_); }

bool TwVCObjects::WriteToStream(tools::Stream& stream) const {
    const std::optional<std::string> text = WriteToMemory();
    if (!text) return false;
    if (text->empty()) return true;
    const auto size = static_cast<uint32_t>(text->size());
    return stream.WriteBytes(text->data(), size) == size && stream.Good();
}

void TwVCObjects::AppendObject(std::unique_ptr<TwVNode> object) {
    if (!object) return;
    if (objects_.empty()) {
        objects_.push_back(std::move(object));
    } else if (object->CountProperties() != 0) {
        objects_.push_back(std::move(object));
    }
}

TwVNode* TwVCObjects::AddSubObject(TwVNode* parent, std::unique_ptr<TwVNode> child) {
    if (!child || parent == nullptr || child->CountProperties() == 0) return nullptr;
    return &parent->AddChild(std::move(child));
}

TwVNode* TwVCObjects::AddStringProperty(TwVNode& object, std::string_view name, const binding::UString& value) {
    if (value.IsEmpty()) return nullptr;
    // A round trip through code 1 shows whether anything was lost: "é" survives as the byte 0xE9,
    // while a Cyrillic letter comes back changed and sends the whole value to UTF-8.
    std::string text = value.ToBytes(kTreeCharset);
    // Text that code 1 cannot hold goes as UTF-8 and says so.
    const bool utf8 = binding::UString::FromBytes(text, kTreeCharset) != value;
    if (utf8) text = value.ToBytes(kSystemCharset);

    TwVNode& property = object.AddProperty(name);
    if (utf8) {
        property.AddProperty(kCharset).SetText(kUtf8Name);
    } else if (const std::string_view latin = LatinSetOf(text); !latin.empty()) {
        property.AddProperty(kCharset).SetText(latin);
    }
    bool control = false;
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20) control = true;
    }
    if (control) {
        property.AddProperty(kEncoding).SetText(kQuotedPrintable);
        if (convertLf_ == 1) {
            std::string withCr;
            withCr.reserve(text.size() + text.size() / 8);
            for (size_t i = 0; i < text.size(); ++i) {
                // An LF gets a CR only when none stands before it, so existing CR LF pairs are not
                // doubled. An LF is itself a control character, so no text that needs this misses
                // the branch.
                if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) withCr += '\r';
                withCr += text[i];
            }
            text = std::move(withCr);
        }
    }
    property.SetTextOwned(std::move(text));
    return &property;
}

void TwVCObjects::ShareCharset(TwVNode& property) {
    std::string_view shared;
    // This pass only decides the set. Parts without a CHARSET are passed over, as
    // AddStringProperty leaves it off ASCII text, which reads the same in all three sets; if no
    // part names one, the property gets none.
    for (const auto& part : property.GetProperties()) {
        const TwVNode* charset = part->FindProperty(kCharset);
        std::string name;
        if (charset == nullptr || !GetNarrowText(*charset, name)) continue;
        shared = SharedSet(shared, name);
    }
    if (shared.empty()) return;
    if (shared == kUtf8Name) {
        // Parts not yet in UTF-8 are read as code 1 and encoded again, so the byte 0xE9 becomes
        // 0xC3 0xA9. Between ISO-8859-1 and WINDOWS-1252 nothing is converted, since both names
        // stand for bytes of code 1.
        for (const auto& part : property.GetProperties()) {
            TwVNode* charset = part->FindProperty(kCharset);
            std::string bytes;
            std::string name;
            if (charset != nullptr && GetNarrowText(*charset, name) && tools::EqualsNoCase(name, kUtf8Name)) continue;
            if (!GetNarrowText(*part, bytes)) continue;
            const binding::UString text = binding::UString::FromBytes(bytes, kTreeCharset);
            part->SetTextOwned(text.ToBytes(kSystemCharset));
            if (charset == nullptr) charset = &part->AddProperty(kCharset);
            charset->SetText(kUtf8Name);
        }
    }
    // Added after the loops, since a CHARSET node placed on the property earlier would be visited
    // as one of its parts.
    property.AddProperty(kCharset).SetText(shared);
}

bool TwVCObjects::IsTextNode(const TwVNode& node) noexcept {
    const TwVValueKind kind = node.GetValueKind();
    // A number of zero is no text here, although GetNarrowText reads it as an empty one.
    return kind == TwVValueKind::NoValue || kind == TwVValueKind::Text || kind == TwVValueKind::WideText;
}

bool TwVCObjects::GetNarrowText(const TwVNode& node, std::string& out) {
    switch (node.GetValueKind()) {
    case TwVValueKind::Text:
        out = node.GetText();
        return true;
    case TwVValueKind::WideText:
        out = node.GetWideTextNarrowed();
        return true;
    case TwVValueKind::NoValue:
        out.clear();
        return true;
    case TwVValueKind::UInt:
    case TwVValueKind::ULong:
        // A zero number is a value field of 0: the empty text.
        if ((node.GetValueKind() == TwVValueKind::UInt ? node.GetUInt() : node.GetULong()) == 0) {
            out.clear();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TwVCObjects::GetDecodedText(binding::UString& out, const TwVNode& node, const TwVNode* owner) {
    std::string text;
    if (!GetNarrowText(node, text)) {
        out = binding::UString();
        return;
    }
    uint16_t code = kTreeCharset;
    std::string charset;
    const TwVNode* parameter = node.FindProperty(kCharset);
    if (parameter == nullptr && owner != nullptr) parameter = owner->FindProperty(kCharset);
    if (parameter != nullptr && GetNarrowText(*parameter, charset)) {
        if (tools::EqualsNoCase(charset, kUtf8Name)) {
            // Our own writer marks text outside code 1 so; read back as it
            // was written, not through the mapping table.
            code = kSystemCharset;
        } else {
            // The name is read in code 1 and looked up in the system set;
            // other names go to the system's converters.
            const binding::UString name = binding::UString::FromBytes(charset, kTreeCharset);
            // A miss leaves code at 1, which is used if the system's converters do not know the
            // name either. WINDOWS-1252, which AddStringProperty writes, is not in the table and
            // takes that second route.
            if (!GetMappedCode(name, CharSetMappings, code)) {
                tools::NamedCharset named(charset);
                if (named.IsKnown()) {
                    out = binding::UString(named.Decode(text));
                    return;
                }
            }
        }
    } else if (parameter == nullptr) {
        // Phones write UTF-8 without saying so. Text of code 1 is valid
        // UTF-8 only where every byte above 0x7F is in a lead-continuation
        // sequence, which real text in it hardly ever is.
        const binding::UString utf8 = binding::UString::FromBytes(text, kSystemCharset);
        // Bytes that survive decoding and encoding unchanged are taken as UTF-8: 0xC3 0xA9 passes
        // and gives "é", a lone 0xE9 does not and stays code 1. ASCII passes too, with the same
        // result either way.
        if (utf8.ToBytes(kSystemCharset) == text) code = kSystemCharset;
    }
    out = binding::UString::FromBytes(text, code);
}

bool TwVCObjects::GetPropertyString(std::string_view name, const TwVNode& object, binding::UString& out) {
    const TwVNode* property = object.FindProperty(name);
    if (property == nullptr) return false;
    GetDecodedText(out, *property);
    return true;
}

TwVNode* TwVCObjects::FindObjectByKey(const binding::UString& key, const TwVNode& parent, std::string_view name) {
    const std::string wanted = key.ToBytes(kTreeCharset);
    for (const auto& child : parent.GetProperties()) {
        if (!tools::EqualsNoCase(child->GetNameView(), name)) continue;
        const TwVNode* keyNode = child->FindProperty(kKey);
        if (keyNode == nullptr) continue;
        binding::UString decoded;
        GetDecodedText(decoded, *keyNode);
        if (decoded.ToBytes(kTreeCharset) == wanted) return child.get();
    }
    return nullptr;
}

bool TwVCObjects::GetMappedCode(std::string_view text, const TwCodeMapping* table, uint16_t& code) {
    for (const TwCodeMapping* row = table; row != nullptr && row->text != nullptr; ++row) {
        if (tools::EqualsNoCase(row->text, text)) {
            code = row->code;
            return true;
        }
    }
    return false;
}

bool TwVCObjects::GetMappedCode(const binding::UString& text, const TwCodeMapping* table, uint16_t& code) {
    return GetMappedCode(text.ToBytes(kSystemCharset), table, code);
}

bool TwVCObjects::GetMappedText(uint16_t code, const TwCodeMapping* table, binding::UString& out) {
    for (const TwCodeMapping* row = table; row != nullptr; ++row) {
        // The closing row is tested before the code, so asking for 0 gives false unless an earlier
        // row carries 0. A row without text but with another code does not end the table: it fails
        // the lookup only when its code is the one wanted.
        if (row->text == nullptr && row->code == 0) return false;
        if (row->code == code) {
            if (row->text == nullptr) return false;
            out = binding::UString::FromBytes(row->text, kSystemCharset);
            return true;
        }
    }
    return false;
}

void TwVCObjects::DisposeComponent(const binding::Reference<binding::XInterface>& object) {
    const auto component =
        binding::QueryInterfaceAs<binding::XComponent>(object.get(), binding::keys::kXComponent);
    if (component) component->dispose();
}
