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

// Items that replaced stored ones are told apart from new ones, so
// importing one's own items again does not read as that many added.
TEST(TwImportReport, ReplacedItemsAreToldApartFromNewOnes) {
    struct Case {
        const char* what;
        uint32_t stored;
        uint32_t replaced;
        const char* text;
    };
    const Case cases[] = {
        {"events", 100000, 100000, "Imported: 0 new events, 100000 replaced."},
        {"events", 4, 3, "Imported: 1 new event, 3 replaced."},
        {"tasks", 3, 1, "Imported: 2 new tasks, 1 replaced."},
        {"events", 2, 0, "Imported: 2 events."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TwImportReport report(c.what);
        report.SetStored(c.stored);
        report.SetReplaced(c.replaced);
        EXPECT_EQ(report.GetText(), c.text);
    }
    // The count comes first, also with a list of what was left out.
    TwImportReport report("events");
    report.SetStored(2);
    report.SetReplaced(2);
    report.AddSkippedLine(7, "no start");
    EXPECT_EQ(report.GetText(), "Imported: 0 new events, 2 replaced.\n\nLeft out:\nline 7: no start");
}

TEST(TwImportReport, CountedNamesOneAndMany) {
    EXPECT_EQ(TwImportReport::Counted(1, "entries"), "1 entry");
    EXPECT_EQ(TwImportReport::Counted(2, "entries"), "2 entries");
    EXPECT_EQ(TwImportReport::Counted(1, "widgets"), "1 widgets");  // an unknown noun stays as given
}

}  // namespace
