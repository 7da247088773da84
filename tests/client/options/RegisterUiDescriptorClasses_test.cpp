/*
 * Checks the types that describe columns, view states, printers and print contexts, both as
 * registry entries and as stored bytes. The registry is shared by the whole process and is filled
 * at load, so the order and the uninitialised state are checked in a process of their own. The
 * other cases look the types up by name or getter, make values through the registry's functions
 * and pass them through memory streams or remote anys. Cases that depend on the current day
 * install a fixed clock, which TearDown takes away again.
 */
#include "client/options/RegisterUiDescriptorClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdint>
#include <string>
#include <vector>

#include "client/options/TwColumnDescriptor.h"
#include "client/options/TwEventViewStateDescriptor.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/options/TwPrinterDescriptor.h"
#include "client/options/TwPrinterOptions.h"
#include "client/options/TwPrinterValueType.h"
#include "client/options/TwStyleDescriptor.h"
#include "tests/support/test_support.h"
#include "client/options/TwTaskViewStateDescriptor.h"
#include "client/options/TwUIConfiguration.h"
#include "client/options/TwViewStateDescriptor.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "options_test_support.h"
#include "platform/binding/any.h"
#include "platform/objmodel/paper_types.h"
#include "platform/tools/date_time.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::UString;
using Names = std::vector<std::string>;

// The expected order at load, also used as a filter on the registry. The three page types stand in
// the middle although they are plain values and not object classes.
const Names kRegistrationOrder = {
    "TwColumnDescriptor",         "TwStyleDescriptor",          "TwUIConfiguration",
    "PaperOrientation",           "PaperFormat",                "Size",
    "TwViewStateDescriptor",      "TwEventViewStateDescriptor", "TwTaskViewStateDescriptor",
    "TwPrinterDescriptor",        "TwPrinterOptions",           "TwPrintContextDescriptor",
};

// Gives the names in handle order, the inherited ones included, so a moved property fails the
// comparison as a missing one does.
Names PropertyNames(const TwObjectClass* cls) {
    Names names;
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h)
        names.push_back(binding::Narrow(cls->GetPropertyDescriptor(h)->GetName()));
    return names;
}

using test_support::Hex;

std::vector<uint8_t> WriteValue(const TwNamedObject* type, const void* value) {
    tools::MemoryStream stream;
    type->Write(value, stream);
    // The bytes are copied out because the stream and its buffer end with this function.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
}

// Stands still at 10:00 on the given date and reports the same moment as local time and as UTC, so
// no time zone can shift the day.
class FixedClock : public tools::Clock {
public:
    explicit FixedClock(uint32_t date) : now_(tools::Date(date), tools::Time(10, 0)) {}
    tools::DateTime Now() const override { return now_; }
    tools::DateTime NowUtc() const override { return now_; }

private:
    tools::DateTime now_;
};

// No application: a print context (the shared printer's page settings
// among them) needs none.
class UiDescriptorTest : public ::testing::Test {
protected:
    // The clocks are local variables of the tests while the tools keep a pointer to them. Without
    // the reset the next test would ask a clock that no longer exists.
    void TearDown() override { tools::ResetClock(); }
};

// Before anything touches a getter: in a new process of its own (threadsafe
// death-test style), as other cases of the program have touched them.
void CheckNamesAreRegisteredAtLoadInOrder() {
    std::vector<std::string> found;
    TwTypeRegistry::ForEach([&](TwNamedObject* type) {
        const std::string name = binding::Narrow(type->GetName());
        // The registry holds types of other modules too, so only the listed names are kept. A name
        // registered twice would appear twice and fail the comparison.
        for (const std::string& ours : kRegistrationOrder)
            if (name == ours) found.push_back(name);
        // True lets the walk go on to the next type.
        return true;
    });
    EXPECT_EQ(found, kRegistrationOrder);
    auto* options = static_cast<TwObjectClass*>(FindNamedObject(UString(u"TwPrinterOptions")));
    ASSERT_NE(options, nullptr);
    // This comes before the getters are called below, since a class that has been initialised
    // would already show its properties.
    EXPECT_EQ(options->GetPropertyCount(), 0) << "initialised at load";

    // The getters hand out the registered objects, in the same order.
    Names fromGetters;
    for (auto getter : GetUiDescriptorTypeGetters()) {
        TwNamedObject* type = getter();
        // Identity matters here: a getter that made a second object of the same name would leave
        // two classes for one name.
        EXPECT_EQ(FindNamedObject(type->GetName()), type);
        fromGetters.push_back(binding::Narrow(type->GetName()));
    }
    EXPECT_EQ(fromGetters, kRegistrationOrder);
}

TEST_F(UiDescriptorTest, NamesAreRegisteredAtLoadInOrder) {
    // In this style the child process starts the program afresh and runs up to this test alone, so
    // no earlier case has initialised a class in it. The default style forks the process and would
    // carry the parent's state along.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failures inside the child are not seen by the parent's test result. They are turned into
    // exit code 1 there, and the parent accepts only 0.
    EXPECT_EXIT(
        {
            CheckNamesAreRegisteredAtLoadInOrder();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Versions add up along the parent chain here too: both derived view states give 2, which is 1
// from TwViewStateDescriptor and 1 of their own. Their lists begin with the parent's two
// properties for the same reason.
TEST_F(UiDescriptorTest, VersionsAndSchemasFollowTheClassTable) {
    const struct {
        const char16_t* name;
        uint32_t version;
        Names properties;
    } kCases[] = {
        {u"TwColumnDescriptor", 0, {"Fixed", "Width", "PropertyName", "Header", "ShowAsText"}},
        {u"TwStyleDescriptor", 199902121, {"Columns"}},
        {u"TwUIConfiguration",
         199902122,
         {"TaskCursorDescriptor", "EventCursorDescriptor", "TaskStyleDescriptor", "EventStyleDescriptor", "Name",
          "Uid", "ServerPathUid", "Type"}},
        {u"TwViewStateDescriptor", 1, {"SelectedUids", "Container"}},
        {u"TwEventViewStateDescriptor",
         2,
         {"SelectedUids", "Container", "SelectedDays", "ShownDays", "CurrentWeek", "CurrentDay"}},
        {u"TwTaskViewStateDescriptor", 2, {"SelectedUids", "Container"}},
        {u"TwPrinterDescriptor", 0, {"Name", "PaperOrientation", "PaperFormat", "PaperSize"}},
        {u"TwPrinterOptions", 0, {"FileName", "CopyCount", "Collate", "Sort"}},
        {u"TwPrintContextDescriptor",
         199902123,
         {"Configuration", "PrinterDescriptor", "PrinterOptions", "EventViewState", "TaskViewState", "ShowInWriter",
          "PrintSelectedObjects"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.name)));
        auto* cls = static_cast<TwObjectClass*>(GetTypeByName(UString(c.name)));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->GetVersion(), c.version);
        EXPECT_EQ(PropertyNames(cls), c.properties);
        // None of these classes has a property that is left out of the stream, so the stored count
        // equals the full count.
        EXPECT_EQ(cls->GetStoredCount(), c.properties.size());
    }
    EXPECT_TRUE(GetTwTaskViewStateDescriptorClass()->IsDerivedFrom(GetTwViewStateDescriptorClass()));
    // Handle 3 is PaperSize; its type must be the very object that the getter hands out, not one
    // that is merely alike.
    EXPECT_EQ(GetTwPrinterDescriptorClass()->GetPropertyDescriptor(3)->GetType(), GetSizeType());
}

TEST_F(UiDescriptorTest, EveryClassRoundTripsARecord) {
    for (auto getter : GetUiDescriptorTypeGetters()) {
        TwNamedObject* type = getter();
        // The getters also return the three page types. They are not object classes, so the cast
        // below would be wrong for them.
        if (type->GetKind() != TwNamedObject::kKindObjectClass) continue;
        auto* cls = static_cast<TwObjectClass*>(type);
        SCOPED_TRACE(binding::Narrow(cls->GetName()));
        void* value = nullptr;
        CreateValue(cls, nullptr, &value);
        ASSERT_NE(value, nullptr);
        TwObject::Ptr record(cls->ObjectFromValue(value));
        TwObject::Ptr copy(record->Clone());
        EXPECT_TRUE(copy->Equals(*record));
        void* readValue = nullptr;
        CreateValue(cls, nullptr, &readValue);
        TwObject::Ptr read(cls->ObjectFromValue(readValue));
        // Written and read in one step: the fresh record takes its content from the bytes of the
        // first, so the comparison after it tests the stream and not a copy.
        optionstest::ReadRecord(*read, optionstest::WriteRecord(*record));
        EXPECT_TRUE(read->Equals(*record));
    }
}

TEST_F(UiDescriptorTest, AnEventViewStateStartsTodayWithEmptyDayLists) {
    const FixedClock clock(20240306);
    // The clock has to be set before the record is made, because the constructor takes the current
    // day from it.
    tools::SetClock(&clock);
    const TwEventViewStateDescriptor state;
    EXPECT_EQ(state.CurrentDay, tools::Date(20240306));
    EXPECT_EQ(state.SelectedDays.Count(), 0);
    EXPECT_EQ(state.ShownDays.Count(), 0);
    EXPECT_EQ(state.CurrentWeek.Count(), 0);
    EXPECT_EQ(GetTwEventViewStateDescriptorClass()->GetVersion(), 2u);

    // A copy keeps the day it was made on; a read takes the stored one.
    const FixedClock later(20250101);
    tools::SetClock(&later);
    // Made while the later clock runs: a copy that asked the clock again would give 20250101
    // instead of the stored 20240306.
    TwEventViewStateDescriptor copy(state);
    EXPECT_EQ(copy.CurrentDay, tools::Date(20240306));
    TwEventViewStateDescriptor read;
    // The new record first shows the later day, so the earlier one after the read can only have
    // come from the stream.
    EXPECT_EQ(read.CurrentDay, tools::Date(20250101));
    optionstest::ReadRecord(read, optionstest::WriteRecord(state));
    EXPECT_EQ(read.CurrentDay, tools::Date(20240306));
}

TEST_F(UiDescriptorTest, APrinterDescriptorWritesItsPageAsLittleEndianWordsLastPropertyFirst) {
    TwPrinterDescriptor printer;
    EXPECT_EQ(printer.PaperFormat, 1);
    EXPECT_EQ(printer.PaperOrientation, 0);
    EXPECT_EQ(printer.PaperSize, (objmodel::Size{0, 0}));
    printer.PaperSize = {595, 842};
    printer.PaperOrientation = 1;
    const std::vector<uint8_t> bytes = optionstest::WriteRecord(printer);
    // 26 bytes are the 10 of the header, 8 for the size and 4 each for format and orientation; the
    // name follows and is not compared. 595 is 0x253 and gives 53 02 00 00, 842 is 0x34A and gives
    // 4A 03 00 00. Format and orientation are both 1 here, so their order does not show in the
    // bytes.
    ASSERT_GE(bytes.size(), 26u);
    // Version 0 with the top bit, format 1, four properties; PaperSize
    // (width, height), PaperFormat, PaperOrientation, then the name.
    EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 26)),
              "00 00 00 80 01 00 00 00 04 00 53 02 00 00 4A 03 00 00 01 00 00 00 01 00 00 00");
}

TEST_F(UiDescriptorTest, PageValueTypes) {
    const struct {
        TwNamedObject* type;
        uint32_t size;
        const binding::TypeDescription* remote;
    } kTypes[] = {
        {GetPaperOrientationType(), 4, objmodel::PaperOrientationType()},
        {GetPaperFormatType(), 4, objmodel::PaperFormatType()},
        {GetSizeType(), 8, objmodel::SizeType()},
    };
    for (const auto& t : kTypes) {
        SCOPED_TRACE(binding::Narrow(t.type->GetName()));
        EXPECT_EQ(t.type->GetKind(), TwNamedObject::kKindValue);
        EXPECT_EQ(t.type->GetSize(), t.size);
        // The types must match by address: the registry's type points to the object model's own
        // description and not to a copy.
        EXPECT_EQ(t.type->GetRoxType(0), t.remote);
        void* value = nullptr;
        CreateValue(t.type, nullptr, &value);
        // A value made through the registry starts as zeros, the paper format too. The 1 that a
        // new printer descriptor shows is therefore set by the descriptor and not by the type.
        EXPECT_EQ(Hex(WriteValue(t.type, value)), t.size == 8 ? "00 00 00 00 00 00 00 00" : "00 00 00 00");
        // These plain values have no record to own them, so each is given back through its type.
        DeleteValue(t.type, value);
    }

    // Two sizes are equal only when both numbers are.
    const objmodel::Size a{595, 842}, sameA{595, 842}, wider{596, 842}, taller{595, 843};
    TwNamedObject* size = GetSizeType();
    EXPECT_TRUE(size->Equals(&a, &sameA));
    // The two unequal sizes differ from the first in one number each, so a comparison that looked
    // at width or height alone would fail one of these lines.
    EXPECT_FALSE(size->Equals(&a, &wider));
    EXPECT_FALSE(size->Equals(&a, &taller));
    EXPECT_EQ(Hex(WriteValue(size, &a)), "53 02 00 00 4A 03 00 00");

    // A stream that cannot give the whole size leaves the value alone.
    objmodel::Size read{1, 2};
    tools::MemoryStream whole(std::vector<uint8_t>{0x53, 0x02, 0, 0, 0x4A, 0x03, 0, 0});
    size->Read(&read, whole);
    EXPECT_EQ(read, a);
    objmodel::Size kept{1, 2};
    // Six bytes hold the whole width but only half of the height. The value must stay at 1 and 2;
    // a read that stored the width before finding the height cut short would leave 595 and 2.
    tools::MemoryStream cut(std::vector<uint8_t>{0x53, 0x02, 0, 0, 0x4A, 0x03});
    size->Read(&kept, cut);
    EXPECT_EQ(kept, (objmodel::Size{1, 2}));

    // Through a remote any and back; an any of another type gives void.
    binding::Any any;
    // The any is opened with the object model's own function first, which shows that the remote
    // side can read it, and only then with the type's way back.
    size->ToRoxAny(any, &a, 0, nullptr);
    objmodel::Size fromAny;
    ASSERT_TRUE(objmodel::FromAny(any, fromAny));
    EXPECT_EQ(fromAny, a);
    TwValueHolder holder;
    size->FromRoxAny(holder, any, 0);
    ASSERT_EQ(holder.GetType(), size);
    EXPECT_EQ(*static_cast<const objmodel::Size*>(holder.GetValue()), a);
    // The holder still contains the size from the step before. A failed conversion has to clear it
    // to void, or a caller would take the old value for the result.
    GetPaperFormatType()->FromRoxAny(holder, any, 0);
    EXPECT_EQ(holder.GetType(), GetVoidType());
}

}  // namespace
