// The print templates of one kind ("event" or "task"): every "tw*.vor" of
// the template folders whose info entry 0 is the kind, in folder order, each
// folder's files by name. Three parallel lists: titles, URLs and the joined
// names the templates are looked up by. GUI thread; lives for one command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/binding/ustring.h"

class TwPrintTemplateList {
public:
    static constexpr uint16_t kNotFound = 0xFFFF;

    // Empty lists, the kind, then Scan.
    explicit TwPrintTemplateList(binding::UString kind);

    // Rebuilds the lists. A file that is not a template, has no info entry
    // or is of the other kind is left out.
    void Scan();
    // The first template whose joined names hold name as a whole
    // ','-separated token; kNotFound when none.
    uint16_t Find(const binding::UString& name) const;
    // Loads the template at index "AsTemplate" into "_hidden", which prints
    // it; an index at or past the count does nothing.
    void Open(uint16_t index) const;

    const std::vector<binding::UString>& GetTitles() const { return titles_; }
    const std::vector<binding::UString>& GetURLs() const { return urls_; }
    const std::vector<binding::UString>& GetNames() const { return names_; }
    const binding::UString& GetKind() const { return kind_; }
    uint16_t GetCount() const { return static_cast<uint16_t>(titles_.size()); }

    // The template folders: each folder of path setting 30 followed by
    // "wizard", made when missing.
    static std::vector<std::string> GetTemplateFolders();
    // The "tw*.vor" files of folder, by name.
    static std::vector<std::string> ListTemplateFiles(const std::string& folder);

private:
    std::vector<binding::UString> titles_;
    std::vector<binding::UString> urls_;
    std::vector<binding::UString> names_;
    binding::UString kind_;
};
