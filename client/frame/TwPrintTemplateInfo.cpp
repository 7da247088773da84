/*
 * Reads and writes the small text that describes a print template, and converts between system
 * paths and file URLs. ReadUrl decodes the URL and passes the path to Read, which loads a bounded
 * piece of the file and leaves the judging to ReadText. Whichever of the three fails, the object
 * ends up empty.
 */
#include "client/frame/TwPrintTemplateInfo.h"

#include <fstream>
#include <sstream>

#include "platform/tools/url.h"

using binding::UString;

namespace {

constexpr std::string_view kFirstLine = "TidewellPrintTemplate 1";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A line break inside a value would start a new line in the file, which ReadText would take for
// another entry or refuse.
std::string OneLine(const UString& value) {
    std::string text = binding::Narrow(value);
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

bool TwPrintTemplateInfo::Read(const std::string& path) {
    *this = TwPrintTemplateInfo();
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    // One byte over the cap is asked for, so a file of 65537 bytes or more fails ReadText's size
    // check instead of being cut to a start that may look complete.
    std::string text(kMaxFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    return ReadText(text);
}

bool TwPrintTemplateInfo::ReadText(std::string_view text) {
    *this = TwPrintTemplateInfo();
    if (text.size() > kMaxFileSize) return false;
    // Parsing fills a local that replaces *this only at the end, so a bad line late in the text
    // leaves nothing half filled.
    TwPrintTemplateInfo read;
    std::istringstream lines{std::string(text)};
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            if (line != kFirstLine) return false;
            first = false;
            continue;
        }
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        const std::string_view key(line.data(), equals);
        // Only the first '=' divides, so "Title=a=b" gives the title "a=b".
        const UString value = binding::Wide(line.substr(equals + 1));
        if (key == "Title") {
            read.title = value;
        } else if (key == "Info") {
            if (read.info.size() == kMaxInfoEntries) return false;
            read.info.push_back(value);
        } else if (key == "Printout") {
            read.printout = value;
        } else {
            return false;
        }
    }
    if (first) return false;
    *this = std::move(read);
    return true;
}

bool TwPrintTemplateInfo::ReadUrl(const UString& url) {
    const std::optional<std::string> path = PathOfFileUrl(url);
    if (!path) {
        *this = TwPrintTemplateInfo();
        return false;
    }
    return Read(*path);
}

std::string TwPrintTemplateInfo::Write() const {
    std::string text(kFirstLine);
    text += "\nTitle=" + OneLine(title) + "\n";
    for (const UString& entry : info) text += "Info=" + OneLine(entry) + "\n";
    text += "Printout=" + OneLine(printout) + "\n";
    return text;
}

UString TwPrintTemplateInfo::JoinedNames() const {
    UString joined;
    // Entry 0 is the kind and stays out. Entries "event", "day,", "week" join to "day,week"; the
    // commas must come from the entries themselves.
    for (size_t i = 1; i < info.size(); ++i) joined += info[i];
    return joined;
}

UString TwPrintTemplateInfo::FileUrlOf(std::string_view path) { return binding::Wide(tools::FileUrlOf(path)); }

std::optional<std::string> TwPrintTemplateInfo::PathOfFileUrl(const UString& url) {
    const std::string text = binding::Narrow(url);
    constexpr std::string_view kPrefix = "file://";
    if (!std::string_view(text).starts_with(kPrefix)) return std::nullopt;
    std::string path;
    for (size_t i = kPrefix.size(); i < text.size(); ++i) {
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        // "%00" is refused, as a zero byte would end the path early in system calls. "%20" gives 2
        // * 16 + 0 = 32, a space.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (path.empty() || path.front() != '/') return std::nullopt;
    return path;
}
