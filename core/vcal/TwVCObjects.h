// The exchange document: owns a list of vCard/vCalendar object trees, reads
// them from memory or a stream through the parser, writes them through the
// writer, reports parse progress to a status indicator, converts values
// between the 8-bit text of the format and binding strings by their CHARSET,
// and holds the text/code tables of the exchange. Base of the address-book
// and calendar mappings. An instance belongs to one thread at a time; parses
// on different instances may run at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcal/TwVNode.h"
#include "core/vcal/TwVParser.h"
#include "core/vcal/XStatusIndicator.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

namespace tools {
class Stream;
}

// A row of a text/code table; a table ends with {nullptr, 0}.
struct TwCodeMapping {
    const char* text;
    uint16_t code;
};

class TwVCObjects {
public:
    // Character-set names and their conversion codes; the first row of a
    // code is its name.
    static const TwCodeMapping CharSetMappings[30];
    // The name of the system set: not in the table, decoded with code 9.
    static constexpr std::string_view kUtf8Name = "UTF-8";
    // Names written beside 8-bit text of code 1: ISO-8859-1 where it holds
    // every byte, else Windows-1252 (bytes 0x80-0x9F).
    static constexpr std::string_view kLatin1Name = "ISO-8859-1";
    static constexpr std::string_view kWindows1252Name = "WINDOWS-1252";
    // The code of 8-bit texts written into trees, and the default of values.
    static constexpr uint16_t kTreeCharset = 1;
    static constexpr uint16_t kSystemCharset = 9;

    // convertLf 1 makes AddStringProperty write lone LFs as CR LF.
    explicit TwVCObjects(uint8_t convertLf = 0);
    TwVCObjects(const TwVCObjects&) = delete;
    TwVCObjects& operator=(const TwVCObjects&) = delete;
    ~TwVCObjects();

    // Progress: a new listener (empty for none), the text shown with the
    // value, and the value span and start.
    void SetProgress(binding::Reference<XStatusIndicator> listener, const binding::UString& text, int32_t scale,
                     int32_t offset);
    // Reports scale * done / total + offset (scale + offset once done or
    // when total is 0).
    void ReportProgress(uint32_t done, uint32_t total);
    // The parser's hook: progress of the document parsing on this thread.
    static void ReportLexerProgress(uint32_t position, uint32_t length);

    // Parses and appends every object of the text; false when nothing was
    // parsed. Lines and objects the parse skipped are kept until the next.
    [[nodiscard]] bool ParseMemory(const void* bytes, uint32_t length);
    // What the last parse skipped, with line numbers (the first
    // TwVParser::kMaxProblems), and how many lines and broken objects.
    const std::vector<TwVParser::Problem>& GetParseProblems() const noexcept { return problems_; }
    uint32_t GetSkippedLines() const noexcept { return skippedLines_; }
    uint32_t GetSkippedObjects() const noexcept { return skippedObjects_; }
    // Problems of the last parse that skipped nothing (TwVParser::GetNotes).
    uint32_t GetParseNotes() const noexcept { return notes_; }
    // Parses from the stream's position to its end; each part of the text
    // is held in memory only until the parse has passed it.
    [[nodiscard]] bool ReadFromStream(tools::Stream& stream);
    // The text of every object; nothing when the writer refused a tree.
    std::optional<std::string> WriteToMemory() const;
    // False when the text could not be made or not all of it was written.
    [[nodiscard]] bool WriteToStream(tools::Stream& stream) const;

    // Adds an object built or read elsewhere; one without properties is
    // dropped unless the list is empty.
    void AppendObject(std::unique_ptr<TwVNode> object);
    // child as a property of parent when it has properties; otherwise child
    // is dropped and null returned.
    static TwVNode* AddSubObject(TwVNode* parent, std::unique_ptr<TwVNode> child);
    // A property with value as its text (null for an empty value): code 1
    // where it holds the text, else UTF-8 with CHARSET=UTF-8; text outside
    // ASCII names its set either way, so that no reader has to guess it;
    // control characters add ENCODING=QUOTED-PRINTABLE.
    TwVNode* AddStringProperty(TwVNode& object, std::string_view name, const binding::UString& value);
    // A line carries one CHARSET for all the parts of a structured
    // property: the one that holds every part's text (UTF-8 when one part
    // needs it, each other part converted to it).
    static void ShareCharset(TwVNode& property);

    static bool IsTextNode(const TwVNode& node) noexcept;
    // The value's 8-bit text; false for a value that is no text.
    [[nodiscard]] static bool GetNarrowText(const TwVNode& node, std::string& out);
    // The value converted by its CHARSET: UTF-8, a name of the table, or
    // any set the system's converters know (code 1 for an unknown name).
    // Without a CHARSET, text that is valid UTF-8 is read as such, any
    // other as code 1. A part of a structured property (owner set) without
    // one of its own takes the owner's.
    static void GetDecodedText(binding::UString& out, const TwVNode& node, const TwVNode* owner = nullptr);
    // The decoded value of object's first property named name; false (out
    // untouched) when there is none.
    static bool GetPropertyString(std::string_view name, const TwVNode& object, binding::UString& out);
    // parent's first property named name whose X-KEY decodes to key.
    static TwVNode* FindObjectByKey(const binding::UString& key, const TwVNode& parent, std::string_view name);

    // Table lookups never fail loudly: false leaves code/out untouched.
    static bool GetMappedCode(std::string_view text, const TwCodeMapping* table, uint16_t& code);
    static bool GetMappedCode(const binding::UString& text, const TwCodeMapping* table, uint16_t& code);
    static bool GetMappedText(uint16_t code, const TwCodeMapping* table, binding::UString& out);

    // Disposes the object when it is a component.
    static void DisposeComponent(const binding::Reference<binding::XInterface>& object);

    const TwVObjectList& GetObjects() const noexcept { return objects_; }
    TwVObjectList& GetObjects() noexcept { return objects_; }
    uint8_t GetConvertLf() const noexcept { return convertLf_; }
    // Running number for object keys of the calendar mapping.
    uint32_t KeyCounter = 0;

private:
    // ParseMemory, telling release how much of the text the parse has passed.
    [[nodiscard]] bool ParseText(const void* bytes, uint32_t length, TwVParser::ReleaseHook release);

    // The document whose parse runs on this thread, or null.
    static thread_local TwVCObjects* pCurrentContext;

    binding::Reference<XStatusIndicator> listener_;
    binding::UString statusText_;
    int32_t scale_ = 0;
    int32_t offset_ = 0;
    TwVObjectList objects_;
    uint8_t convertLf_;
    std::vector<TwVParser::Problem> problems_;
    uint32_t skippedLines_ = 0;
    uint32_t skippedObjects_ = 0;
    uint32_t notes_ = 0;
};
