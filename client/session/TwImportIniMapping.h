// The mapping file "twimport.ini" of the comma-separated import: the texts
// of yes/no, priority and task state with the numbers they stand for, and
// the header lines of the export's variants. The configuration folder's
// file wins; without one the installation's copy is read. The file is
// untrusted: values, lines and entries are capped.
//
// Layout: ";" or "#" in the first column starts a comment line; "[Name]"
// starts a section. "Bool", "Priority" and "State" hold one value per line
// (quote a value holding the separator) up to an empty line; "Events" and
// "Tasks" hold one header line of separated names per export variant, up to
// a line with fewer than two names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/binding/ustring.h"
#include "platform/tools/stream.h"

class TwImportIniMapping {
public:
    static constexpr char kFileName[] = "twimport.ini";
    static constexpr size_t kMaxValueBytes = 4096;
    static constexpr size_t kMaxLineValues = 256;
    static constexpr size_t kMaxEntries = 256;
    static constexpr size_t kMaxSectionNameBytes = 256;

    TwImportIniMapping() = default;

    // Reads the file; true only when all five sections were found.
    bool Read();
    bool ReadFile(const std::string& path);
    bool ReadStream(tools::Stream& stream);
    // The file Read takes: the configuration folder's, else the installed one,
    // so the foreign headers are known before a user writes a file of their own.
    static std::string FindFile();

    std::vector<binding::UString> boolList;
    std::vector<binding::UString> priorityList;
    std::vector<binding::UString> stateList;
    std::vector<std::vector<binding::UString>> eventsList;
    std::vector<std::vector<binding::UString>> tasksList;

private:
    bool NextByte(uint8_t& c);
    void PutBack();
    void SkipBlanks();
    std::string ReadSectionName();
    // lineEnd tells whether the value ended its line.
    std::string ReadValue(bool& lineEnd);
    bool ReadValueLine();
    void ReadValues(std::vector<binding::UString>& list);
    void ReadLines(std::vector<std::vector<binding::UString>>& list);

    char separator_ = ',';
    char quote_ = '"';
    bool inQuotes_ = false;
    std::vector<binding::UString> lineValues_;
    tools::Stream* stream_ = nullptr;  // only while a read runs
};
