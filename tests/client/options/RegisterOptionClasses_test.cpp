/*
 * Checks the option record classes from their names to their stored bytes. A class is registered
 * at load without properties and gets them when it is first looked up by type name or through its
 * getter, so the first case has to run before the others. The later cases read versions, property
 * order and inheritance from the initialised classes, then send records through the write and read
 * helpers. The classes live in one registry shared by the whole process, so what one case
 * initialises stays so for the next.
 */
#include "client/options/RegisterOptionClasses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/options/TwBrowserConfig.h"
#include "client/options/TwBusyWindowOptions.h"
#include "client/options/TwComboViewOptions.h"
#include "client/options/TwEventBrowserConfig.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwNamedOptions.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/options/TwTaskBrowserConfig.h"
#include "client/options/TwTaskStyleOptions.h"
#include "client/options/TwTimeRaster.h"
#include "client/options/TwUsersBrowserConfig.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "options_test_support.h"

namespace {

using binding::UString;

// Lists the names in handle order, so comparing two lists also compares the position of each
// property.
std::vector<std::string> PropertyNames(const TwObjectClass* cls) {
    std::vector<std::string> names;
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h)
        names.push_back(binding::Narrow(cls->GetPropertyDescriptor(h)->GetName()));
    return names;
}

// Runs first in its own process (ctest), before anything touches a getter.
TEST(RegisterOptionClasses, ClassesAreFoundByNameBeforeAnyGetter) {
    // FindNamedObject only finds the entry and does not initialise it, which is what lets the zero
    // count below be seen.
    TwNamedObject* found = FindNamedObject(UString(u"TwViewCategoryColorList"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetKind(), TwNamedObject::kKindObjectClass);
    auto* cls = static_cast<TwObjectClass*>(found);
    // This has to be read before GetTypeByName runs: that call fills in the same object, and the
    // count goes from 0 to 1.
    EXPECT_EQ(cls->GetPropertyCount(), 0) << "initialised at load";
    // The core's look-up by type name initialises the class it finds.
    EXPECT_EQ(GetTypeByName(UString(u"TwViewCategoryColorList")), found);
    EXPECT_EQ(cls->GetPropertyCount(), 1);
    for (const char16_t* name : {u"TwTimeRaster", u"TwBusyWindowOptions", u"TwPilotHotSyncOptions"})
        EXPECT_NE(FindNamedObject(UString(name)), nullptr) << binding::Narrow(UString(name));
}

// A class's version is its own number plus those of its ancestors. TwBusyWindowOptions gives
// 399624142, which is 199812021 from TwTimeRaster and 199812121 of its own. TwUsersBrowserConfig
// equals TwBrowserConfig at 199807191, so it adds nothing. Changing a base's number therefore
// moves the versions of the classes derived from it as well.
TEST(RegisterOptionClasses, EffectiveVersionsSumUpTheParentChain) {
    const struct {
        const char16_t* name;
        uint32_t version;
    } kCases[] = {
        {u"TwTaskBrowserConfig", 399616472},   {u"TwEventBrowserConfig", 399619312},
        {u"TwParticipantBrowserConfig", 399619312}, {u"TwUsersBrowserConfig", 199807191},
        {u"TwBrowserConfig", 199807191},       {u"TwBusyWindowOptions", 399624142},
        {u"TwTimeRaster", 199812021},          {u"TwTaskStyleOptions", 199812122},
        {u"TwEventStyleOptions", 199812122},   {u"TwComboViewOptions", 199901211},
        {u"TwNamedOptions", 1},                {u"TwPilotHotSyncOptions", 1},
        {u"TwEventViewOptions", 199826071},    {u"TwMonthViewOptions", 199824061},
        {u"TwViewDateList", 0},                {u"TwFilterOptions", 199901212},
        {u"TwEventFilterOptions", 399802423}, {u"TwTaskFilterOptions", 399802423},
        {u"TwRunningOptions", 199901261},     {u"TwTemplates", 199901211},
        {u"TwEnvironmentOptions", 199901262}, {u"TwCalendarOptions", 0},
        {u"TwCalendarServerPath", 3},         {u"TwOptions", 199902041},
        {u"TwTemplateBackup", 199901211},     {u"TwReceiveProtocolOptions", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.name)));
        auto* cls = static_cast<TwObjectClass*>(GetTypeByName(UString(c.name)));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->GetVersion(), c.version);
        // A second look-up finds the same class, unchanged.
        EXPECT_EQ(GetTypeByName(UString(c.name)), cls);
        // The parent's number must be added once only; a repeated look-up that summed again would
        // show here.
        EXPECT_EQ(cls->GetVersion(), c.version);
    }
}

TEST(RegisterOptionClasses, SchemasFollowTheClassTree) {
    const TwObjectClass* busy = GetTwBusyWindowOptionsClass();
    const TwObjectClass* raster = GetTwTimeRasterClass();
    // An inherited property keeps the handle it has in the parent, and the class's own follow. The
    // busy class has one more than the raster, so the loop below compares the handles they share.
    ASSERT_EQ(busy->GetPropertyCount(), raster->GetPropertyCount() + 1);
    for (uint16_t h = 0; h < raster->GetPropertyCount(); ++h)
        EXPECT_EQ(busy->GetPropertyDescriptor(h)->GetName(), raster->GetPropertyDescriptor(h)->GetName());
    EXPECT_EQ(busy->GetPropertyDescriptor(3)->GetName(), UString(u"WeekDays"));
    EXPECT_TRUE(busy->IsDerivedFrom(raster));

    // The four kinds of browser layout hold exactly the base's properties.
    for (const TwObjectClass* kind : {GetTwTaskBrowserConfigClass(), GetTwEventBrowserConfigClass(),
                                      GetTwParticipantBrowserConfigClass(), GetTwUsersBrowserConfigClass()}) {
        // Equal lists mean that the four kinds add no property of their own; they differ from the
        // base in name and, for some, in version.
        EXPECT_EQ(PropertyNames(kind), PropertyNames(GetTwBrowserConfigClass()));
        EXPECT_TRUE(kind->IsDerivedFrom(GetTwBrowserConfigClass()));
    }

    // The combined view's record is a named record; its class is not.
    const TwObjectClass* combo = GetTwComboViewOptionsClass();
    EXPECT_EQ(combo->GetPropertyCount(), 6);
    EXPECT_EQ(combo->GetParent(), nullptr);
    EXPECT_FALSE(combo->IsDerivedFrom(GetTwNamedOptionsClass()));
    // FindProperty reports an unknown name with kTwNoProperty, so the absence of Uid can be tested
    // without reading a descriptor.
    EXPECT_EQ(combo->FindProperty(UString(u"Uid")), kTwNoProperty);

    // Styles: the named record's properties first; DetailsPage last, not stored.
    const TwObjectClass* task = GetTwTaskStyleOptionsClass();
    // Fatal on a mismatch, because handles up to 5 are read next.
    ASSERT_EQ(task->GetPropertyCount(), 6);
    EXPECT_EQ(task->GetPropertyDescriptor(1)->GetName(), UString(u"Uid"));
    EXPECT_EQ(task->GetPropertyDescriptor(5)->GetName(), UString(u"DetailsPage"));
    // Six properties but five stored: DetailsPage, at handle 5, is the one left out, and the
    // stored ones fill handles 0 to 4. The event style follows the same pattern with eleven and
    // ten.
    EXPECT_EQ(task->GetStoredCount(), 5);
    EXPECT_EQ(GetTwEventStyleOptionsClass()->GetPropertyCount(), 11);
    EXPECT_EQ(GetTwEventStyleOptionsClass()->GetStoredCount(), 10);
}

// Every registered class makes, streams, reads back and compares records.
TEST(RegisterOptionClasses, EveryClassRoundTripsARecord) {
    // The list of getters drives the loop, so a class added to it is covered here without a change
    // to the test.
    for (auto getter : GetOptionClassGetters()) {
        TwObjectClass* cls = getter();
        SCOPED_TRACE(binding::Narrow(cls->GetName()));
        void* value = nullptr;
        CreateValue(cls, nullptr, &value);
        ASSERT_NE(value, nullptr);
        // ObjectFromValue turns the untyped value into its record, and the pointer then owns it;
        // the value is not deleted separately.
        TwObject::Ptr record(cls->ObjectFromValue(value));
        TwObject::Ptr other(record->Clone());
        EXPECT_TRUE(other->Equals(*record));
        const std::vector<uint8_t> bytes = optionstest::WriteRecord(*record);
        // Ten bytes is the record's header alone: four for the version, four for the format and
        // two for the number of properties.
        ASSERT_GE(bytes.size(), 10u);
        void* readValue = nullptr;
        CreateValue(cls, nullptr, &readValue);
        // The bytes are read into a second, separately made record, so equality cannot come from
        // sharing the first one.
        TwObject::Ptr read(cls->ObjectFromValue(readValue));
        optionstest::ReadRecord(*read, bytes);
        EXPECT_TRUE(read->Equals(*record));
        EXPECT_EQ(read->GetClass(), cls);
    }
}

TEST(RegisterOptionClasses, AWrittenEventLayoutStartsWithItsEffectiveVersion) {
    TwEventBrowserConfig config;
    const std::vector<uint8_t> bytes = optionstest::WriteRecord(config);
    // The version 399619312 is 0x17D1B4F0. With the top bit set it becomes 0x97D1B4F0, written low
    // byte first as F0 B4 D1 97. Then come format 1 in four bytes and the property count 6 in two.
    // A change to the version of this class or of its base changes these bytes.
    const std::vector<uint8_t> kHeader = {0xF0, 0xB4, 0xD1, 0x97, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00};
    ASSERT_GE(bytes.size(), kHeader.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), kHeader);
}

}  // namespace
