// The filter dialogs' resource lists: labelled properties with their types,
// and coded texts; a damaged list loads empty.
#include "client/dialogs/TwFilterPropertyTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/dialogs/TwFilterCodeTable.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"

namespace {

using binding::UString;

class TwFilterPropertyTableTest : public ::testing::Test {
protected:
    // The tables load their lists from resources, so the manager has to exist before the first
    // table is built; once for the suite is enough.
    static void SetUpTestSuite() { CreateResourceManager(); }
};

TEST_F(TwFilterPropertyTableTest, TypesComeFromTheItemClass) {
    const TwFilterPropertyTable events(true);
    const TwFilterPropertyTable tasks(false);
    const struct {
        const TwFilterPropertyTable& table;
        const char16_t* name;
        TwNamedObject* type;
        bool optional;
    } cases[] = {
        {events, u"Title", GetUStringType(), false},
        {events, u"DayEvent", GetBoolType(), false},
        {events, u"BusyType", GetUInt16Type(), false},
        {tasks, u"Priority", GetUInt16Type(), false},
        {events, u"Nonsense", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.name)));
        // An unknown name is no error: it gives a null type and is not optional.
        const TwFilterPropertyTable::TypeInfo info = c.table.TypeOf(c.name);
        EXPECT_EQ(info.Type, c.type);
        EXPECT_EQ(info.IsOptional, c.optional);
    }
    // Dates, optional ones included, are dates.
    const TwFilterPropertyTable::TypeInfo due = tasks.TypeOf(u"DueDate");
    // Either date type will do, so the check does not depend on which of the two the property
    // uses.
    EXPECT_TRUE(due.Type == GetDateType() || due.Type == GetDateTimeType());
    // Goes from name to label and back. The label is UTF-8 and is converted to a UString for the
    // search.
    EXPECT_EQ(events.NameOf(UString::FromBytes(events.LabelOf(u"StartDate"), UString::kCharsetUtf8)),
              UString(u"StartDate"));
    EXPECT_EQ(events.LabelOf(u"Nonsense"), "");
    EXPECT_FALSE(events.GetEntries().empty());
}

TEST_F(TwFilterPropertyTableTest, DamagedListsLoadEmpty) {
    // flags 1, count 1, one entry whose size runs past the end.
    const std::vector<uint8_t> cut = {1, 0, 1, 0, 0, 0, 0xFA, 0x01, 0x40, 0x00, 3, 0};
    // Receives the reason for a failed load. The table itself just stays empty, so this text is
    // what tells a damaged list from one without entries.
    std::string why;
    const TwFilterPropertyTable properties(true, cut, &why);
    EXPECT_TRUE(properties.GetEntries().empty());
    EXPECT_FALSE(why.empty());
    // An entry of the other list's type.
    const std::vector<uint8_t> wrong = {1, 0, 1, 0, 0, 0, 0xF8, 0x01, 8, 0, 0, 0};
    // The same string is used again, so the new reason has to be in it after this load.
    const TwFilterCodeTable codes(wrong, &why);
    EXPECT_EQ(codes.Count(), 0);
    EXPECT_NE(why.find("504"), std::string::npos);

    const TwFilterCodeTable yesNo(TwFilterCodeTable::kYesNo);
    // The count is asserted first, because the entry found for "Yes" is read without a null check.
    // A code that is not in the list gives null.
    ASSERT_EQ(yesNo.Count(), 2);
    EXPECT_EQ(yesNo.FindText("Yes")->Code, 1);
    EXPECT_EQ(yesNo.FindCode(7), nullptr);
}

}  // namespace
