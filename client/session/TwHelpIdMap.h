// The map from help names (a control's help path, a command text) to the
// 16-bit help ids by which the help finds its pages. The session keeps one,
// read from "twhelp.hid" in the configuration folder; a map in complete mode
// reads "twhelp.all" and, through Generate, collects every name of the
// client's resources, gives new names free ids of the generated range and
// writes both files again.
//
// A name is in the map at most once; the used ids are every id given out or
// read since the map was made or cleared, so no id is given out twice.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/binding/ustring.h"

namespace gui {
class Menu;
}
namespace tools {
class ResourceManager;
}
class FmxControl;

struct TwHelpIdEntry {
    binding::UString name;
    uint16_t id = 0;
    bool used = false;  // met during the current generation
};

class TwHelpIdMap {
public:
    static constexpr char kMapFileName[] = "twhelp.hid";
    static constexpr char kAllFileName[] = "twhelp.all";
    static constexpr char kAddFileName[] = "twhelp.add";
    // Generated ids lie in [kFirstId, kEndId): 1199 of them.
    static constexpr uint16_t kFirstId = 35968;
    static constexpr uint16_t kEndId = 37167;
    static constexpr uint16_t kNoId = 0xFFFF;

    // Reads "twhelp.hid" (complete: "twhelp.all") of the configuration
    // folder when it exists.
    explicit TwHelpIdMap(bool complete);
    // Reads the file at path when it exists (tests, the generation).
    TwHelpIdMap(bool complete, std::string path);
    TwHelpIdMap(const TwHelpIdMap&) = delete;
    TwHelpIdMap& operator=(const TwHelpIdMap&) = delete;

    // The id of name; 0 when it is absent.
    uint16_t Lookup(const binding::UString& name) const;
    // Marks a known name; gives a new one the next free id (nothing when
    // there is none). An empty name is ignored.
    void Add(const binding::UString& name, bool used);
    // kNoId when the range is exhausted.
    uint16_t NextFreeId();
    // Keeps the first entry of a name; the id counts as used in any case.
    void Insert(const TwHelpIdEntry& entry);
    // One entry per line; lines whose id is no decimal 0-65535 are skipped.
    void Read(std::istream& in);
    void Write(std::ostream& out, bool usedOnly) const;
    // Empties the map; the second-pass flag stays.
    void Clear();

    // Menu command texts, last item first, submenus included.
    void AddMenu(const gui::Menu& menu);
    // Help paths of the flagged controls of the tree, depth first.
    void AddControlTree(const FmxControl& control);
    // The generation run: names of "twhelp.add" and of the resources, then
    // the map file (all entries) and "twhelp.hid" beside it (used ones).
    // False, reported, when a file could not be written; a file that could
    // not be written is left as it was.
    [[nodiscard]] bool Generate();
    // The same over the resources of manager (none: no resources).
    [[nodiscard]] bool Generate(const tools::ResourceManager* manager);

    const std::string& GetPath() const { return path_; }
    const std::vector<TwHelpIdEntry>& GetEntries() const { return entries_; }
    bool IsOverflow() const { return overflow_; }
    // Where Generate reads the added names; "twhelp.add" of the current
    // folder unless a test points it elsewhere.
    void SetAddFilePath(std::string path) { addPath_ = std::move(path); }

private:
    bool GeneratePass(const tools::ResourceManager* manager);
    void AddNamesFromFile();
    void ScanResources(const tools::ResourceManager* manager);
    // Writes the entries to path through a file beside it renamed over it.
    bool WriteFile(const std::string& path, bool usedOnly) const;
    void ReadFile(const std::string& path);

    std::vector<TwHelpIdEntry> entries_;  // in insertion order
    std::unordered_map<binding::UString, size_t, binding::UStringHash> index_;  // name -> entries_ position
    std::set<uint16_t> usedIds_;
    uint16_t nextId_ = kFirstId;
    bool overflow_ = false;
    bool secondPass_ = false;
    std::string path_;
    std::string addPath_ = kAddFileName;
};

// The file format's escape of "?" as "%3F", and its reading back of every
// "%" followed by two hexadecimal digits.
std::string EscapeHelpName(std::string_view name);
std::string UnescapeHelpName(std::string_view name);
