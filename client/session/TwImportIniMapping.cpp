#include "client/session/TwImportIniMapping.h"

#include <sys/stat.h>

#include "client/session/TwClientFolders.h"
#include "client/session/TwImportReader.h"
#include "platform/tools/file_stream.h"
#include "platform/tools/resource_manager.h"

namespace {

constexpr uint8_t kMapCr = 13;
constexpr uint8_t kMapLf = 10;
constexpr size_t kMaxMappingSections = 1024;

bool IsMapLineEnd(uint8_t c) { return c == kMapCr || c == kMapLf; }

bool IsMappingFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TrimMappingValue(std::string s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string TwImportIniMapping::FindFile() {
    const std::string config = binding::Narrow(GetConfigDirectory());
    if (!config.empty()) {
        const std::string path = config + "/" + kFileName;
        if (IsMappingFile(path)) return path;
    }
    const std::string installed = tools::GetResourceFolder() + "/" + kFileName;
    return IsMappingFile(installed) ? installed : std::string();
}

bool TwImportIniMapping::Read() {
    const std::string path = FindFile();
    return !path.empty() && ReadFile(path);
}

bool TwImportIniMapping::ReadFile(const std::string& path) {
    tools::FileStream file;
    if (!file.Open(path, tools::FileStream::kModeRead)) return false;
    return ReadStream(file);
}

bool TwImportIniMapping::ReadStream(tools::Stream& stream) {
    stream_ = &stream;
    int found = 0;
    for (size_t sections = 0; sections < kMaxMappingSections && stream.Good() && stream.Remaining() != 0; ++sections) {
        const std::string name = ReadSectionName();
        if (stream.Remaining() == 0) break;  // a name on the last line has no values
        if (name == "Bool") {
            ReadValues(boolList);
            found |= 1;
        } else if (name == "Priority") {
            ReadValues(priorityList);
            found |= 2;
        } else if (name == "State") {
            ReadValues(stateList);
            found |= 4;
        } else if (name == "Events") {
            ReadLines(eventsList);
            found |= 8;
        } else if (name == "Tasks") {
            ReadLines(tasksList);
            found |= 16;
        }
    }
    stream_ = nullptr;
    return found == 31;
}

bool TwImportIniMapping::NextByte(uint8_t& c) {
    return stream_->Good() && stream_->Remaining() != 0 && stream_->ReadBytes(&c, 1) == 1;
}

void TwImportIniMapping::PutBack() { stream_->Seek(stream_->Tell() - 1); }

void TwImportIniMapping::SkipBlanks() {
    uint8_t c = 0;
    while (NextByte(c)) {
        if (c != ' ' && c != '\t') {
            PutBack();
            return;
        }
    }
}

std::string TwImportIniMapping::ReadSectionName() {
    inQuotes_ = false;
    std::string name;
    uint8_t c = 0;
    // Comment lines, and blank lines between sections.
    while (NextByte(c)) {
        if (c == ';' || c == '#') {
            while (NextByte(c) && !IsMapLineEnd(c)) {
            }
            continue;
        }
        if (!IsMapLineEnd(c)) {
            PutBack();
            break;
        }
    }
    while (NextByte(c)) {
        if (!inQuotes_ && IsMapLineEnd(c)) break;
        if (!inQuotes_ && c == '[') {
            inQuotes_ = true;
            continue;
        }
        if (inQuotes_ && c == ']') {
            // The rest of the name's line holds no values.
            while (NextByte(c) && !IsMapLineEnd(c)) {
            }
            if (c == kMapCr && NextByte(c) && c != kMapLf) PutBack();
            break;
        }
        if (name.size() < kMaxSectionNameBytes) name.push_back(static_cast<char>(c));
    }
    inQuotes_ = false;
    return name;
}

std::string TwImportIniMapping::ReadValue(bool& lineEnd) {
    lineEnd = false;
    inQuotes_ = false;
    SkipBlanks();
    std::string value;
    uint8_t c = 0;
    bool closed = false;
    while (NextByte(c)) {
        if (!inQuotes_ && IsMapLineEnd(c)) {
            lineEnd = true;
            break;
        }
        if (!inQuotes_ && c == static_cast<uint8_t>(separator_)) {
            PutBack();
            break;
        }
        if (!inQuotes_ && c == static_cast<uint8_t>(quote_)) {
            inQuotes_ = true;
            continue;
        }
        if (inQuotes_ && c == static_cast<uint8_t>(quote_)) {
            uint8_t d = 0;
            if (!NextByte(d)) break;
            if (d != static_cast<uint8_t>(quote_)) {
                PutBack();
                closed = true;
                break;
            }
        }
        if (value.size() < kMaxValueBytes) value.push_back(static_cast<char>(c));
    }
    inQuotes_ = false;
    if (closed) {
        // A line end right after the closing quote ends the line too.
        SkipBlanks();
        if (NextByte(c)) {
            if (IsMapLineEnd(c))
                lineEnd = true;
            else
                PutBack();
        }
    }
    if (lineEnd && c == kMapCr && NextByte(c) && c != kMapLf) PutBack();
    return value;
}

bool TwImportIniMapping::ReadValueLine() {
    lineValues_.clear();
    bool lineEnd = false;
    while (!lineEnd && stream_->Good() && stream_->Remaining() != 0) {
        const std::string value = TrimMappingValue(ReadValue(lineEnd));
        if (lineValues_.size() < kMaxLineValues) lineValues_.push_back(TwImportReader::DecodeField(value));
        if (lineEnd) break;
        uint8_t c = 0;
        if (!NextByte(c)) break;
        if (IsMapLineEnd(c)) {
            if (c == kMapCr && NextByte(c) && c != kMapLf) PutBack();
            break;
        }
        if (c != static_cast<uint8_t>(separator_)) PutBack();
    }
    return stream_->Remaining() != 0;
}

void TwImportIniMapping::ReadValues(std::vector<binding::UString>& list) {
    for (;;) {
        bool lineEnd = false;
        const std::string value = ReadValue(lineEnd);
        if (value.empty()) return;
        if (list.size() < kMaxEntries) list.push_back(TwImportReader::DecodeField(value));
    }
}

void TwImportIniMapping::ReadLines(std::vector<std::vector<binding::UString>>& list) {
    for (;;) {
        const bool more = ReadValueLine();
        if (lineValues_.size() <= 1) return;
        if (list.size() < kMaxEntries) list.push_back(lineValues_);
        if (!more) return;
    }
}
