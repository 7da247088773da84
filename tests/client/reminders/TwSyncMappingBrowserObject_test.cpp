/*
 * Checks a row object that holds two category texts, first through its class description and a
 * clone, then through the column configuration it fills in for a browser. Both tests fix the same
 * order, PCCategory before HHCategory.
 */
#include "client/reminders/TwSyncMappingBrowserObject.h"

#include <gtest/gtest.h>

#include <string>

#include "client/options/TwBrowserConfig.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwValueList.h"

namespace {

TEST(TwSyncMappingBrowserObjectTest, RowsHaveTwoTextsAndCopyBoth) {
    const TwObjectClass* cls = GetTwSyncMappingBrowserObjectClass();
    EXPECT_EQ(cls->GetVersion(), 0u);
    ASSERT_EQ(cls->GetPropertyCount(), 2u);
    EXPECT_EQ(cls->FindProperty(binding::UString(u"PCCategory")), 0);
    EXPECT_EQ(cls->FindProperty(binding::UString(u"HHCategory")), 1);

    TwSyncMappingBrowserObject row;
    EXPECT_TRUE(row.PCCategory.IsEmpty());
    EXPECT_TRUE(row.HHCategory.IsEmpty());
    row.PCCategory = u"Job";
    row.HHCategory = u"Work";
    const TwObject::Ptr copy = row.Clone();
    // Stops the test on a null clone, which the next line would dereference.
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->Equals(row));
}

TEST(TwSyncMappingBrowserObjectTest, ConfigurationShowsBothTextsUnsorted) {
    TwBrowserConfig config;
    // Set to 0 beforehand, so the 1 expected below must come from FillConfiguration and not from a
    // default.
    config.AutoSize = 0;
    TwSyncMappingBrowserObject::FillConfiguration(config);
    EXPECT_EQ(config.AutoSize, 1);
    const struct {
        const char16_t* field;
        uint16_t header;
    } expected[] = {{u"PCCategory", 360}, {u"HHCategory", 361}};
    // The loop reads columns 0 and 1, so a wrong count has to end the test here.
    ASSERT_EQ(config.Columns.Count(), 2u);
    for (uint16_t i = 0; i < 2; ++i) {
        const TwBrowserColumnConfig& column = *config.Columns.At(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(column.Field, binding::UString(expected[i].field));
        EXPECT_EQ(column.Header, expected[i].header);
        EXPECT_EQ(column.Position, i);
        EXPECT_EQ(column.Width, 100.0);
        EXPECT_EQ(column.DisplayType, 1);
        EXPECT_EQ(column.Sortable, 0);
    }
}

}  // namespace
