/*
 * Keeps a table of names and 16-bit ids, loaded from text lines of the form "name id" and written
 * back the same way. Lookups go through index_ to a position in entries_, while usedIds_ and
 * nextId_ decide which id a new name gets. A generation run feeds names from a text file, then
 * from forms, menus and tool boxes, into Add, which marks known names and gives new ones an id.
 * When the id range runs out, GeneratePass writes the used names, reloads them and runs again, so
 * the ids of names no longer met become free.
 */
#include "client/session/TwHelpIdMap.h"

#include <charconv>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/TwControlFactory.h"
#include "client/session/TwClientFolders.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "platform/gui/menu.h"
#include "platform/gui/tool_box.h"
#include "platform/gui/window.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path.h"
#include "platform/tools/resource_manager.h"

using binding::UString;

namespace {

constexpr char kComponent[] = "TwHelpIdMap";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Resource ids and types the generation scans, types in this order.
constexpr uint16_t kFirstResource = 256;
constexpr uint16_t kLastResource = 32767;
constexpr uint16_t kFormCellType = 410;
constexpr uint16_t kFormTopWindowType = 421;
constexpr uint16_t kScannedTypes[] = {kFormCellType, kFormTopWindowType, tools::kResourceTypeMenu,
                                      tools::kResourceTypeToolBox};

// -1 stands for a character that is no hexadecimal digit; UnescapeHelpName tests for it before
// computing with the value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The file name beside path with the extension replaced.
std::string WithExtension(const std::string& path, std::string_view extension) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot starts an extension only after the last slash: "/cfg/twhelp.all" has the stem
    // "/cfg/twhelp", while "/cfg.d/twhelp" is kept whole.
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + "." + std::string(extension);
}

std::string ConfigFile(const char* name) {
    std::string folder = binding::Narrow(GetConfigDirectory());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

std::string Absolute(const std::string& path) {
    const std::string full = tools::Path(path).GetFullText();
    return full.empty() ? path : full;
}

}  // namespace

std::string EscapeHelpName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == '?') {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapeHelpName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // Both digits must be there: "a%3F" becomes "a?", while "a%3" and "a%zz" are copied
        // unchanged.
        if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 && HexValue(name[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

TwHelpIdMap::TwHelpIdMap(bool complete) : TwHelpIdMap(complete, ConfigFile(complete ? kAllFileName : kMapFileName)) {}

// The flag is not read here; the other constructor has already used it to choose the file. path_
// is kept because Generate writes back to it.
TwHelpIdMap::TwHelpIdMap(bool /*complete*/, std::string path) : path_(Absolute(path)) {
    ReadFile(path_);
}

void TwHelpIdMap::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (in) Read(in);
}

// The stored position stays valid because entries_ grows only at its end and is emptied together
// with index_.
uint16_t TwHelpIdMap::Lookup(const UString& name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? 0 : entries_[found->second].id;
}

void TwHelpIdMap::Add(const UString& name, bool used) {
    if (name.IsEmpty()) return;
    if (const auto found = index_.find(name); found != index_.end()) {
        entries_[found->second].used = used;
        return;
    }
    // NextFreeId does not reserve what it returns; the Insert below does, by putting the id into
    // usedIds_. Without a free id the name stays out of the map.
    const uint16_t id = NextFreeId();
    if (id == kNoId) return;
    Insert(TwHelpIdEntry{name, id, used});
}

// Moves nextId_ past used ids and starts once more at kFirstId when it reaches kEndId. With
// nextId_ at 37166 and that id in use, the first attempt ends at 37167 and the second searches
// from 35968.
uint16_t TwHelpIdMap::NextFreeId() {
    // After an overflow a new search would find nothing, since ids are given back only by Clear.
    if (overflow_ && !secondPass_) return kNoId;
    for (int attempt = 0; attempt < 2; ++attempt) {
        while (nextId_ < kEndId && usedIds_.contains(nextId_)) ++nextId_;
        if (nextId_ < kEndId) return nextId_;
        nextId_ = kFirstId;
    }
    // An exhausted range gives no id in either pass: handing out an id in
    // use would send two names to one help page.
    if (!secondPass_) overflow_ = true;
    return kNoId;
}

void TwHelpIdMap::Insert(const TwHelpIdEntry& entry) {
    // Done before the duplicate test: if a file lists one name with 35970 and then 35980, the name
    // keeps 35970, yet 35980 is not handed out either.
    usedIds_.insert(entry.id);
    if (index_.contains(entry.name)) return;
    // size() is read before push_back, so it is the index the new entry gets; swapping the two
    // lines would make it one too high.
    index_.emplace(entry.name, entries_.size());
    entries_.push_back(entry);
}

void TwHelpIdMap::Read(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t blank = line.find(' ');
        // A line without an id (no blank, no digits, or 0) names no help
        // page; kept with id 0 it would keep generation from giving the name
        // a real one, so it is passed over.
        if (blank == std::string::npos) continue;
        const size_t idEnd = line.find(' ', blank + 1);
        // For "copy%3Fx 35970 rest", blank is 8 and idEnd is 14, which gives "35970"; without a
        // second blank the text runs to the end of the line.
        const std::string_view idText =
            std::string_view(line).substr(blank + 1, idEnd == std::string::npos ? std::string::npos : idEnd - blank - 1);
        // The leading decimal digits are the id, what follows them is not
        // read; a number past 16 bits is passed over too, so it never wraps
        // onto an id another name owns.
        uint16_t id = 0;
        if (std::from_chars(idText.data(), idText.data() + idText.size(), id).ec != std::errc() || id == 0) continue;
        // Loaded entries start unmarked, so those that no later Add meets are left out of a
        // usedOnly write.
        Insert(TwHelpIdEntry{binding::Wide(UnescapeHelpName(std::string_view(line).substr(0, blank))), id, false});
    }
}

void TwHelpIdMap::Write(std::ostream& out, bool usedOnly) const {
    for (const TwHelpIdEntry& entry : entries_) {
        if (usedOnly && !entry.used) continue;
        out << EscapeHelpName(binding::Narrow(entry.name)) << ' ' << entry.id << '\n';
    }
}

void TwHelpIdMap::Clear() {
    entries_.clear();
    index_.clear();
    usedIds_.clear();
    // Needed for the second pass: with the flag still set, GeneratePass would take its overflow
    // branch again.
    overflow_ = false;
    nextId_ = kFirstId;
}

void TwHelpIdMap::AddMenu(const gui::Menu& menu) {
    // The position is unsigned, so it is compared before it is decremented: three items give 2, 1,
    // 0 and an empty menu gives none. New names get ids in the order they are met, so another
    // order would change their ids.
    for (uint16_t pos = menu.GetItemCount(); pos-- > 0;) {
        const uint16_t id = menu.GetItemId(pos);
        if (id == 0) continue;  // a separator
        Add(binding::Wide(menu.GetItemCommand(id)), true);
        if (const gui::Menu* popup = menu.GetPopupMenu(id)) AddMenu(*popup);
    }
}

void TwHelpIdMap::AddControlTree(const FmxControl& control) {
    // A control that wants no help id is still descended into, because its children may want one.
    if (control.WantsHelpId()) Add(control.GetHelpPath(), true);
    for (int child = control.GetChildCount(); child-- > 0;) {
        if (const FmxControl* found = control.GetChild(child)) AddControlTree(*found);
    }
}

void TwHelpIdMap::AddNamesFromFile() {
    // Unlike in the map file, the whole line is the name, blanks included and nothing unescaped.
    // If the file cannot be opened, the loop does not run.
    std::ifstream in(addPath_, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty()) Add(binding::Wide(line), true);
    }
}

void TwHelpIdMap::ScanResources(const tools::ResourceManager* manager) {
    if (manager == nullptr) return;
    gui::Window toolBoxParent;
    for (uint32_t number = kFirstResource; number <= kLastResource; ++number) {
        for (const uint16_t type : kScannedTypes) {
            if (!manager->IsAvailable(type, static_cast<uint16_t>(number))) continue;
            TwResId id(static_cast<uint16_t>(number));
            id.manager = const_cast<tools::ResourceManager*>(manager);  // only read
            id.type = type;
            if (type == tools::kResourceTypeToolBox) {
                // Created for the first tool box found and shared by the later ones, so a scan
                // without tool boxes makes no window.
                if (toolBoxParent.IsEmpty()) toolBoxParent = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
                gui::ToolBox box = gui::ToolBox::Create(toolBoxParent, 0);
                box.LoadRecord(id.FindBody(type));
                for (uint16_t pos = box.GetItemCount(); pos-- > 0;) Add(binding::Wide(box.GetItemCommand(box.GetItemId(pos))), true);
                box.Destroy();
            } else if (type == tools::kResourceTypeMenu) {
                if (std::unique_ptr<gui::Menu> menu = gui::Menu::FromRecord(id.FindBody(type), false)) AddMenu(*menu);
            } else {
                // Declared before top and therefore destroyed after it, so the list outlives the
                // control created with it.
                FmxControlList list;
                std::unique_ptr<FmxControl> top = TwControlFactory::Create(nullptr, list, nullptr, id);
                // The form's second flag asks for its tree to be collected.
                if (top != nullptr && top->IsReserved()) AddControlTree(*top);
            }
        }
    }
    if (!toolBoxParent.IsEmpty()) toolBoxParent.Destroy();
}

bool TwHelpIdMap::WriteFile(const std::string& path, bool usedOnly) const {
    const tools::Path target(path);
    std::error_code error;
    const std::optional<tools::Path> temporary = tools::CreateUniqueFile(target.GetParent(), ".twhelp-", &error);
    bool written = false;
    if (temporary) {
        {
            // The inner scope closes the stream before the file is moved. The flush comes before
            // the state is read, so an error in writing out buffered data still stops the move
            // over the target.
            std::ofstream out(temporary->GetText(), std::ios::binary | std::ios::trunc);
            Write(out, usedOnly);
            out.flush();
            written = static_cast<bool>(out);
        }
        written = written && tools::MoveFile(*temporary, target, &error);
        if (!written) (void)tools::DeleteFile(*temporary);
    }
    if (!written)
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        "cannot write " + path + (error ? ": " + error.message() : std::string()));
    return written;
}

bool TwHelpIdMap::GeneratePass(const tools::ResourceManager* manager) {
    AddNamesFromFile();
    ScanResources(manager);
    const std::string mapFile = WithExtension(path_, "hid");
    if (!overflow_) return WriteFile(path_, false) && WriteFile(mapFile, true);
    // Leaving unmarked names out is what frees their ids. Say 1190 of the 1199 ids are loaded, 100
    // of them for names not met, and 20 new names come: 9 get an id, 1099 entries are written, and
    // the second pass has 100 free ids for the other 11.
    const bool written = WriteFile(path_, true) && WriteFile(mapFile, true);
    if (!written || secondPass_) return written;
    // Names that left the resources give their ids back: start again from
    // what was just written and run once more.
    Clear();
    ReadFile(path_);
    // From here on NextFreeId leaves overflow_ false, so the pass below returns from the branch
    // without overflow and the recursion goes no deeper.
    secondPass_ = true;
    return GeneratePass(manager);
}

bool TwHelpIdMap::Generate() { return Generate(GetResourceManager()); }

bool TwHelpIdMap::Generate(const tools::ResourceManager* manager) { return GeneratePass(manager); }
