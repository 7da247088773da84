/*
 * Builds a catalogue of template files and looks templates up by name. The constructor runs Scan,
 * which collects the folders, lists the files in them and adds a title, a URL and the joined names
 * for a file of the right kind. The three lists grow together, so one index fits them all, but it
 * holds only until the next Scan.
 */
#include "client/frame/TwPrintTemplateList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "client/frame/TwPrintTemplateInfo.h"
#include "client/session/TwHookRegistry.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/gui/path_settings.h"

using binding::UString;

namespace fs = std::filesystem;

TwPrintTemplateList::TwPrintTemplateList(UString kind) : kind_(std::move(kind)) { Scan(); }

std::vector<std::string> TwPrintTemplateList::GetTemplateFolders() {
    std::vector<std::string> folders;
    const std::string path = gui::PathSettingsTable::Get().GetText(gui::kPathShare);
    size_t start = 0;
    // A path ending in ';' gives one last empty piece, which is skipped; the loop then ends
    // because start becomes size + 1.
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        if (!folder.empty()) {
            const std::string wizard = (fs::path(folder) / "wizard").string();
            std::error_code error;
            // The error is not looked at: a folder that could not be made stays in the result and
            // lists no files later.
            fs::create_directories(wizard, error);
            folders.push_back(wizard);
        }
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> TwPrintTemplateList::ListTemplateFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code the iterator reports failures without throwing: a folder that cannot be
    // opened gives an empty result, and a failure midway keeps the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 6 || !name.starts_with("tw") || !name.ends_with(".vor")) continue;
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        files.push_back(it->path().string());
    }
    // By name, not in the folder's order: that order is the file system's
    // whim here and would change which template a name finds first.
    std::sort(files.begin(), files.end());
    return files;
}

void TwPrintTemplateList::Scan() {
    titles_.clear();
    urls_.clear();
    names_.clear();
    for (const std::string& folder : GetTemplateFolders()) {
        for (const std::string& file : ListTemplateFiles(folder)) {
            // Indexes are 16-bit, the last one meaning none.
            if (titles_.size() == kNotFound) return;
            TwPrintTemplateInfo info;
            if (!info.Read(file) || info.info.empty() || info.info[0] != kind_) continue;
            titles_.push_back(info.title);
            urls_.push_back(TwPrintTemplateInfo::FileUrlOf(file));
            names_.push_back(info.JoinedNames());
        }
    }
}

uint16_t TwPrintTemplateList::Find(const UString& name) const {
    // A trailing ',' leaves an empty token, which names nothing.
    if (name.IsEmpty()) return kNotFound;
    for (size_t i = 0; i < names_.size(); ++i) {
        const UString& names = names_[i];
        // Whole tokens are compared, so "day" finds "day,week" but not "multiday". The order of
        // the tokens does not matter, as a hit returns the template's index, not the token's.
        for (int32_t token = names.TokenCount(u',') - 1; token >= 0; --token) {
            if (names.Token(token, u',') == name) return static_cast<uint16_t>(i);
        }
    }
    return kNotFound;
}

void TwPrintTemplateList::Open(uint16_t index) const {
    // This also catches kNotFound, since at most 65535 templates are listed; the answer of Find
    // can be passed on unchecked.
    if (index >= urls_.size()) return;
    binding::Any yes;
    yes.SetBool(true);
    TwHookRegistry::Get().LoadComponent(urls_[index], UString(u"_hidden"), 0,
                                        {binding::NamedValue{UString(u"AsTemplate"), yes}});
}
