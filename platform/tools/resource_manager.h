// Compiled resource files and the manager that reads them: a library's texts
// (and later its menus, forms and images) looked up by (type, id). The file
// is built by the resource compiler from readable sources; the manager still
// trusts none of its bytes and refuses a damaged file whole.
//
// File layout, every number little-endian:
//   header (16 bytes)   magic "TWRS", u16 format version (1), u16 0,
//                       u32 record count n, u32 size of the whole file
//   index (n x 12)      u16 type, u16 id, u32 body offset, u32 body size;
//                       strictly ascending by (type, id), so no duplicates
//   bodies              each inside the file, past the index
// A string body is its UTF-8 text followed by one NUL, with no other NUL.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tools/string.h"

namespace tools {

// Resource types. The tools layer's own types lie below 256; 256 is the
// "not given" mark of a resource-id record and never names stored records;
// class types of the GUI and the core (menus, forms, tables) lie above it.
constexpr uint16_t kResourceTypeString = 1;
constexpr uint16_t kResourceTypeNotGiven = 256;
// A picture: the bytes of one PNG file.
constexpr uint16_t kResourceTypeImage = 258;
// Menus and tool boxes of the GUI (bodies in resource_body.h).
constexpr uint16_t kResourceTypeMenu = 284;
constexpr uint16_t kResourceTypeToolBox = 369;
// Tables of the core (bodies in resource_body.h): a code table, a set of code
// tables, a string pair and a table of pairs.
constexpr uint16_t kResourceTypeCodeTable = 501;
constexpr uint16_t kResourceTypeCodeTableSet = 502;
constexpr uint16_t kResourceTypePair = 508;
constexpr uint16_t kResourceTypePairTable = 509;
// Lists of the filter dialogs: labelled property names (a pair list of
// pairs) and texts with 16-bit codes (a code list of code entries).
constexpr uint16_t kResourceTypePairListItem = 504;
constexpr uint16_t kResourceTypePairList = 505;
constexpr uint16_t kResourceTypeCodeListItem = 506;
constexpr uint16_t kResourceTypeCodeList = 507;

// The record types the compiler accepts, by source keyword.
struct ResourceTypeName {
    std::string_view keyword;
    uint16_t type;
};
inline constexpr ResourceTypeName kResourceTypeNames[] = {
    {"string", kResourceTypeString},
    {"image", kResourceTypeImage},
    {"pairs", kResourceTypePairTable},
    {"codes", kResourceTypeCodeTableSet},
    {"menu", kResourceTypeMenu},
    {"toolbox", kResourceTypeToolBox},
    {"pairlist", kResourceTypePairList},
    {"codelist", kResourceTypeCodeList},
};
// The type of a source keyword; nullopt when unknown.
std::optional<uint16_t> FindResourceType(std::string_view keyword);

// Points Create at another absolute folder (tests, setup's installer); empty
// restores the install's: "share/tidewell" beside the running program's
// folder when there is one (an installation), else "res" (the build tree).
void SetResourceFolder(std::string path);
// Empty when the program's own path is unknown.
std::string GetResourceFolder();

// Limits shared by the compiler and the reader.
struct ResourceLimits {
    static constexpr uint32_t kMaxFileSize = 64u << 20;
    static constexpr uint32_t kMaxRecordSize = 16u << 20;
    static constexpr uint32_t kMaxRecords = 1u << 20;
    static constexpr size_t kMaxStringBytes = String::kMaxLen;
    static constexpr size_t kMaxNameLength = 255;
};

// Why text cannot be a string resource (ill-formed UTF-8, a NUL, too long);
// null when it can.
const char* CheckResourceText(std::string_view text);

class ResourceManager {
public:
    static constexpr uint16_t kFormatVersion = 1;
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kIndexEntrySize = 12;

    // Loads "<name>.res" from the resource folder. Null when the name is not
    // a plain file name, or the file is missing or damaged; error then says
    // why (when given).
    static std::unique_ptr<ResourceManager> Create(std::string_view name, uint16_t language,
                                                   std::string* error = nullptr);
    // Loads the file at path.
    static std::unique_ptr<ResourceManager> Open(const std::string& path, uint16_t language,
                                                 std::string* error = nullptr);
    // Takes the bytes of a compiled file; path is only remembered.
    static std::unique_ptr<ResourceManager> FromBytes(std::vector<uint8_t> bytes, std::string path,
                                                      uint16_t language,
                                                      std::string* error = nullptr);

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The full path of the file read.
    const std::string& GetFileName() const { return path_; }
    uint16_t GetLanguage() const { return language_; }
    size_t GetCount() const { return index_.size(); }

    bool IsAvailable(uint16_t type, uint16_t id) const;
    // The body of the record; nullopt when there is none. The bytes live as
    // long as the manager.
    std::optional<std::span<const uint8_t>> Find(uint16_t type, uint16_t id) const;
    // The text of string resource id; empty when there is none.
    String LoadString(uint16_t id) const;

private:
    struct Token {
        explicit Token() = default;
    };

public:
    // Only the factories above can make the tag.
    explicit ResourceManager(Token) {}

private:
    struct Entry {
        uint16_t type;
        uint16_t id;
        uint32_t offset;
        uint32_t size;
    };

    // Checks the whole file and fills index_; false with why set when damaged.
    [[nodiscard]] bool Parse(std::string& why);
    const Entry* Lookup(uint16_t type, uint16_t id) const;

    std::vector<uint8_t> bytes_;
    std::vector<Entry> index_;
    std::string path_;
    uint16_t language_ = 0;
};

// One record for BuildResourceFile.
struct ResourceRecord {
    uint16_t type;
    uint16_t id;
    std::vector<uint8_t> body;
};

// The body of a string resource holding text.
std::vector<uint8_t> MakeStringResourceBody(std::string_view text);

// The bytes of a compiled file holding records (in any order). Empty, with
// why set, when two records share a type and id, a type is 256, a string
// body is malformed or a limit is passed.
std::vector<uint8_t> BuildResourceFile(std::vector<ResourceRecord> records, std::string& why);

}  // namespace tools
