// The import report's text: counts read as English, one and many alike.
#include "client/session/TwImportReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TwImportReport, CountsReadAsEnglish) {
    struct Case {
        const char* what;
        uint32_t stored;
        const char* text;
    };
    const Case cases[] = {
        {"events", 1, "Imported: 1 event."},        {"events", 0, "Imported: 0 events."},
        {"events", 2, "Imported: 2 events."},       {"tasks", 1, "Imported: 1 task."},
        {"items", 1, "Imported: 1 item."},          {"addresses", 1, "Imported: 1 address."},
        {"addresses", 3, "Imported: 3 addresses."}, {"holidays", 1, "Imported: 1 holiday."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.stored));
        TwImportReport report(c.what);
        report.SetStored(c.stored);
        EXPECT_EQ(report.GetText(), c.text);
    }
}

TEST(TwImportReport, CountedNamesOneAndMany) {
    EXPECT_EQ(TwImportReport::Counted(1, "entries"), "1 entry");
    EXPECT_EQ(TwImportReport::Counted(2, "entries"), "2 entries");
    EXPECT_EQ(TwImportReport::Counted(1, "widgets"), "1 widgets");  // an unknown noun stays as given
}

}  // namespace
