/*
 * Checks how the address book service reports its location and its mapping of fields to columns,
 * both of which come from the path settings. The fixture installs the settings table and registers
 * the service, then each test sets paths, creates the object by service name and calls it directly
 * or through its type's stub. The path settings are shared by the whole process, so the order in
 * SetUp and TearDown matters to the tests that follow.
 */
#include "client/reminders/AddressBookFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/reminders/RegisterReminders.h"
#include "platform/binding/any.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/path_settings.h"

namespace {

using binding::UString;

std::vector<std::string> Texts(const binding::Sequence& names) {
    std::vector<std::string> out;
    for (size_t i = 0; i < names.Length(); ++i) out.push_back(binding::Narrow(names.Element<UString>(i)));
    return out;
}

class AddressBookFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever was installed before is kept, so that TearDown can put it back after emptying
        // the table.
        previous_ = tools::GetPathSettings();
        tools::SetPathSettings(&gui::PathSettingsTable::Get());
        RegisterReminders();
    }
    void TearDown() override {
        UnregisterReminders();
        gui::PathSettingsTable::Get().Reset();
        tools::SetPathSettings(previous_);
    }
    // The service's object, as the conduit gets it.
    binding::Reference<XAddressBookFields> Service() {
        binding::Reference<XAddressBookFields> fields;
        const binding::Reference<binding::XInterface> made =
            binding::ServiceManager::Instance().CreateInstance(UString(AddressBookFields::kServiceName));
        QueryXAddressBookFields(fields, made.get());
        EXPECT_TRUE(fields);
        return fields;
    }
    const tools::PathSettings* previous_ = nullptr;
};

TEST_F(AddressBookFieldsTest, SplitsTheMappingIntoFieldsAndColumns) {
    // Pairs are split at the semicolon and each pair at the colon, so "A:x;B:y" gives A with x and
    // B with y. A name without a colon still gets a column, an empty one, which keeps both lists
    // the same length. An empty mapping gives no pair at all, not one pair of empty names.
    const struct {
        const char* mapping;
        std::vector<std::string> fields;
        std::vector<std::string> columns;
    } cases[] = {
        {"A:x;B:y", {"A", "B"}, {"x", "y"}},
        {"Name", {"Name"}, {""}},
        {"", {}, {}},
    };
    gui::PathSettingsTable::Get().SetPath(gui::kPathAddressBookSource, "contacts.db");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapping);
        gui::PathSettingsTable::Get().SetPath(gui::kPathAddressBookColumns, c.mapping);
        UString location;
        binding::Sequence fields(binding::StringType());
        binding::Sequence columns(binding::StringType());
        Service()->getFields(location, fields, columns);
        EXPECT_EQ(binding::Narrow(location), "contacts.db");
        EXPECT_EQ(Texts(fields), c.fields);
        EXPECT_EQ(Texts(columns), c.columns);
    }
}

TEST_F(AddressBookFieldsTest, WritesNothingWithoutPathSettings) {
    // The first round has the table installed but no path set in it, the second has no settings
    // installed. The outs start with a text and with the different lengths 1 and 2, so that a
    // write to one of them would show.
    for (const bool table : {true, false}) {
        tools::SetPathSettings(table ? &gui::PathSettingsTable::Get() : nullptr);
        UString location(u"kept");
        binding::Sequence fields(binding::StringType(), 1);
        binding::Sequence columns(binding::StringType(), 2);
        Service()->getFields(location, fields, columns);
        EXPECT_EQ(binding::Narrow(location), "kept");
        EXPECT_EQ(fields.Length(), 1u);
        EXPECT_EQ(columns.Length(), 2u);
    }
}

TEST_F(AddressBookFieldsTest, TheStubAnswersTheOutsInItsResult) {
    gui::PathSettingsTable::Get().SetPath(gui::kPathAddressBookSource, "book");
    gui::PathSettingsTable::Get().SetPath(gui::kPathAddressBookColumns, "A:x;B:y");
    binding::Any result;
    // The call passes no arguments: the three outs come back as a sequence of Any in the order of
    // getFields, location at 0, fields at 1 and columns at 2.
    GetXAddressBookFieldsRoxType()->InvokeMethod(result, Service().get(), 0, binding::Sequence(binding::AnyType()));
    binding::Sequence outs;
    ASSERT_TRUE(result.GetSequence(outs));
    ASSERT_EQ(outs.Length(), 3u);
    UString location;
    EXPECT_TRUE(outs.Element<binding::Any>(0).GetString(location));
    EXPECT_EQ(binding::Narrow(location), "book");
    binding::Sequence columns;
    ASSERT_TRUE(outs.Element<binding::Any>(2).GetSequence(columns));
    EXPECT_EQ(Texts(columns), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
