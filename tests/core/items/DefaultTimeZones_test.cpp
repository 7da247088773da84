// resources/defcal.txt, the time zones a new server imports, is what the rule
// importer makes of resources/timezones.zi followed by the record "UTC" that
// a data view takes as its zone. When the rules change, the test writes the
// new text beside its program to be copied over the shipped file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneRuleImporter.h"
#include "core/items/TwTimeZoneText.h"
#include "platform/tools/memory_stream.h"

namespace {

const std::string kResources = std::string(TW_TEST_DATA_DIR) + "/../../../resources/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string MakeDefaultText() {
    const std::string rules = ReadFile(kResources + "timezones.zi");
    EXPECT_FALSE(rules.empty());
    tools::MemoryStream in(rules.data(), static_cast<uint32_t>(rules.size()));
    tools::MemoryStream out;
    EXPECT_TRUE(ImportTimeZoneRules(in, out));
    TwTimeZone utc;
    utc.Uid = binding::UString(u"UTC");
    utc.Description = binding::UString(u"UTC");
    TwTimeZoneInfo* info = utc.TimeZoneInfos.Append();
    info->StartDate = tools::DateTime(tools::Date(1, 1, 1), tools::Time(0));
    EXPECT_TRUE(WriteTimeZoneText(utc, out));
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
}

TEST(DefaultTimeZonesTest, ShippedFileIsTheImportersText) {
    const std::string made = MakeDefaultText();
    const std::string shipped = ReadFile(kResources + "defcal.txt");
    if (made != shipped) {
        std::ofstream("defcal.txt.new", std::ios::binary) << made;
        ADD_FAILURE() << "resources/defcal.txt is out of date; the importer's text is in defcal.txt.new "
                         "in the test's working folder";
    }
    EXPECT_NE(shipped.find("Begin:TimeZones\nUid:UTC\n"), std::string::npos);
    EXPECT_NE(shipped.find("Uid:CET(Europe/Berlin)\n"), std::string::npos);
    EXPECT_NE(shipped.find("Uid:ET(America/New_York)\n"), std::string::npos);
}

}  // namespace
