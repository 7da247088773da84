// The compiler's form records: a tree of control blocks, one per control,
// named by class, with fields by name, compiled into the records the form
// engine reads. Every record, top-level or embedded, starts with the header
// {u16 0, u16 type, u16 total size}; the parts follow (one per class level,
// each a flags word and the present fields in bit order, little-endian).
//
// Source:
//   form 100 FmxTopWindowControl {
//       name = "Login|Log in"
//       content = FmxTableControl {
//           columns = 2
//           cells = { FmxCellControl { colspan = 2 }, FmxCellControl {}, FmxCellControl {} }
//       }
//   }
//   strings 7 { "one", "two" }
// Items of a list are separated by "," or line ends. The compiler refuses
// what the readers trust: grids that do not fill, spans past the last
// column, weight lists longer than their lines, unregistered types in tables
// and z-orders, table cells that are no cell, names that name no control,
// horizontal tab controls without pages or with 0 buttons per row, tab
// control pages that are no tab pages, list and combo box entries without
// a value each, and numeric ranges whose minimum is above the maximum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rc {

struct FormToken {
    enum class Kind { Word, Number, Text, Punct };
    Kind kind = Kind::Word;
    std::string text;     // word, punctuation or the text's bytes
    uint64_t number = 0;  // capped just above 32 bits
    size_t line = 0;
};

struct FormFault {
    size_t line;
    std::string message;
};

// Largest record, embedded or not.
constexpr size_t kMaxFormRecordSize = 0xFFFF;
// The string list's record type.
constexpr uint16_t kStringListType = 500;

// tokens: what follows the record id, up to the statement's end. Gives the
// record's type (the root control's type id) and its bytes; false with faults.
bool CompileForm(const std::vector<FormToken>& tokens, uint16_t& type, std::vector<uint8_t>& record,
                 std::vector<FormFault>& faults);
// tokens: "{", texts, "}".
bool CompileStringList(const std::vector<FormToken>& tokens, std::vector<uint8_t>& record,
                       std::vector<FormFault>& faults);

}  // namespace rc
