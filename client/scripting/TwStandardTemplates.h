// The seven standard print templates and the macro that makes them,
// "SchedulePrinting.CreateTemplates.CreateScheduleTemplates(folder)": it
// writes each standard template found in no template folder into folder,
// which must be one of the template folders. A file is written whole under
// a temporary name and then linked to its name only where that name is
// still free, so a user's edited template is never replaced. When a
// template could not be written the user is told (text 7202).
#pragma once

#include <span>
#include <string>
#include <string_view>

struct TwStandardTemplate {
    std::string_view fileName;
    std::string_view text;
};

class TwStandardTemplates {
public:
    static constexpr std::u16string_view kCreateMacro = u"SchedulePrinting.CreateTemplates.CreateScheduleTemplates";

    static std::span<const TwStandardTemplate> Get();
    // Number of templates written; refusals and failures are shown.
    static size_t Create(const std::string& folder);
    // Puts the macro on the macro registry.
    static void Register();
};
