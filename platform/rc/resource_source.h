// The resource compiler's reader: turns readable resource sources into the
// records of one compiled resource file. It checks everything the file's
// readers rely on (known types, unique ids, well-formed texts, limits) and
// reports each fault with its place ("file:line") and what is wrong.
//
// Source format (UTF-8): one statement per line, "#" starts a comment.
//   string 1200 "Schedule notification"
//   string 1202 "Add to " "my calendar"     (adjacent texts are joined)
//   image 263 "recurrence.png"              (a PNG file, beside the source)
//   form 100 FmxCellControl { ... }        (a form record, platform/rc/form_record.h)
//   strings 7 { "one", "two" }               (a string list, type 500)
//   menu 304 { item 1 "~Back" ".rox:tw/back"  popup "~View" { ... }  separator }
//   toolbox 400 { item 1 "Day" ".rox:tw/day"  break  item 2 "Week" disabled }
// A menu item is "item ID LABEL [COMMAND [SECOND]] [disabled] [checked]"; a
// popup takes an optional id before its label and its items in braces,
// nested at most 8 deep. Item ids are 1 to 65534, once per record. A "~"
// marks the letter that picks an item from the keyboard ("~~" is a "~");
// within one menu or popup each letter is marked once, case aside.
// A statement is a record keyword, the record id (1 to 65535, decimal or
// 0x hex) and the record's arguments; a form or string list runs on to the
// line that closes its last brace. Texts take the escapes \" \\ \n \r \t,
// \xHH (a byte) and \uHHHH (a character). The tokens "{", "}", "," and "="
// are reserved for records with a body (menus, forms, tables). Tables:
//   pairs 318 { "Title" = "Title"  "Due date" = "DueDate" }
//   codes 300 {
//       table "ParticipantState" { 1 = "Needs action"  2 = "Accepted" }
//       table "State" class "TwParticipant" { 1 = "Needs action" image 263 }
//   }
// A pairs record is a table of string pairs (a first text once per table); a
// codes record a set of code tables, each choosing properties by a wildcard
// pattern ("*" any run), for the class named or, without one, for all. A code
// appears once per table; images go to every code of a table or to none and
// must be defined as image records. Lists of the filter dialogs:
//   pairlist 320 { "Title" = "Title"  "Start" = "StartDate" }
//   codelist 401 { "Today" = 2  "This week" = 0x10 }
// A pair list takes each label once; a code list keeps its texts in order,
// each with a code of 0 to 65535.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tools/resource_manager.h"

namespace rc {

class ResourceSource {
public:
    // Largest source file read.
    static constexpr size_t kMaxSourceSize = 16u << 20;
    // Reporting stops after this many faults.
    static constexpr size_t kMaxErrors = 50;

    // Reads one source file; false when it could not be read or had faults.
    bool AddFile(const std::string& path);
    // Reads one source text named fileName in messages.
    bool AddText(const std::string& fileName, std::string_view text);

    // One fault: where ("file:line", or "file" for the file as a whole) and what.
    struct Fault {
        std::string where;
        std::string message;
    };

    bool HasErrors() const { return !errors_.empty(); }
    // The faults so far, in the order they were found.
    const std::vector<Fault>& GetErrors() const { return errors_; }

    // The compiled file of every record read; empty (with why) on failure.
    std::vector<uint8_t> Build(std::string& why) const;

private:
    struct Origin {
        std::string file;
        size_t line;
    };

    void Error(const std::string& file, size_t line, const std::string& message);

    // An image that a code table points at; Build checks it is defined.
    struct ImageUse {
        uint16_t id;
        Origin where;
    };

    std::vector<tools::ResourceRecord> records_;
    std::vector<ImageUse> imageUses_;
    std::map<std::pair<uint16_t, uint16_t>, Origin> origins_;  // by (type, id)
    std::vector<Fault> errors_;
    friend class StatementReader;
};

}  // namespace rc
