/*
 * Drives macro addresses from text to handler: they are built from a pattern, parsed, looked up by
 * name and either run or turned away with a message box. The fixture registers one recording
 * handler, and the tests judge a run by the argument lists it recorded and by the resource ids in
 * the message box log. The macro registry and the hook registry are shared by the whole process,
 * so whatever a test puts there has to be taken out before the next one starts. The last test
 * joins the two by sending component loads through the hooks and watching which of them become
 * macro runs.
 */
#include "client/scripting/TwMacroRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frame/MakeMacroUrl.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::UString;

constexpr char16_t kEdit[] = u"SchedulePrinting.ScheduleWizardEx.ScheduleEdit";
// The placeholders stand inside quotes, so a filled-in value has to be escaped or its own quotes
// and backslashes would be read as part of the address.
constexpr char16_t kEditPattern[] =
    u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"$(ARG1)\",\"$(FILENAME)\",\"$(NAME)\")";

class TwMacroRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the test hooks enabled, message boxes land in a log. The log is emptied below so
        // that boxes of an earlier test are not counted here.
        gui::test::Enable();
        CreateResourceManager();
        (void)gui::test::TakeMessageBoxLog();
        // The handler captures this, so the registration must not outlive the fixture object;
        // TearDown removes it. The 3 is the number of arguments an address must carry to reach the
        // handler.
        ASSERT_TRUE(TwMacroRegistry::Get().Register(UString(kEdit), 3, [this](const std::vector<UString>& args) {
            calls.push_back(args);
        }));
    }
    void TearDown() override {
        // This also runs after the test that clears the whole registry, so the name may already be
        // gone by then.
        TwMacroRegistry::Get().Unregister(UString(kEdit));
        (void)gui::test::TakeMessageBoxLog();
    }

    // Resource ids of the boxes shown since the last call.
    static std::vector<uint16_t> Boxes() {
        std::vector<uint16_t> ids;
        // Taking the log empties it, and the texts are dropped here. A test that needs a box's
        // text has to take the log itself instead of calling this first.
        for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) ids.push_back(box.resId);
        return ids;
    }

    // One entry for each run of the handler, holding its arguments in address order.
    std::vector<std::vector<UString>> calls;
};

TEST_F(TwMacroRegistryTest, ArgumentsArriveAsTheValuesPutIn) {
    // Titles that would end the argument, add one or escape the quote.
    const char16_t* titles[] = {u"Week", u"a\"),x(\"", u"a\\", u"\\\"", u"", u"x\",\"y", u"Tag (1), \u00fc"};
    for (const char16_t* title : titles) {
        SCOPED_TRACE(binding::Narrow(UString(title)));
        // Cleared for each title, so that the size check below proves exactly one run for this
        // one.
        calls.clear();
        const UString address = MakeMacroUrl(kEditPattern, {{u"$(ARG1)", UString(u"event")},
                                                            {u"$(FILENAME)", UString(u"file:///t/tw01.vor")},
                                                            {u"$(NAME)", UString(title)}});
        ASSERT_TRUE(TwMacroRegistry::Get().Run(address));
        ASSERT_EQ(calls.size(), 1u);
        // Fatal, because the lines below index three arguments.
        ASSERT_EQ(calls[0].size(), 3u);
        EXPECT_EQ(calls[0][0], UString(u"event"));
        EXPECT_EQ(calls[0][1], UString(u"file:///t/tw01.vor"));
        EXPECT_EQ(calls[0][2], UString(title));
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(TwMacroRegistryTest, AddressesWithoutArgumentsAndWithSpaces) {
    UString name;
    // Starts with a leftover element, so the checks for an empty list show that Parse clears what
    // the caller passed in.
    std::vector<UString> args{UString(u"left")};
    ASSERT_TRUE(TwMacroRegistry::Parse(UString(u"macro://#Schedule.CalendarMain.CalGuidewrightTable"), name, args));
    EXPECT_EQ(name, UString(u"Schedule.CalendarMain.CalGuidewrightTable"));
    EXPECT_TRUE(args.empty());
    // Empty parentheses mean the same as none at all: no arguments, and the name ends before the
    // bracket.
    ASSERT_TRUE(TwMacroRegistry::Parse(UString(u"macro://#ScheduleFunction.Functions.deleteFilterTasks()"), name, args));
    EXPECT_EQ(name, UString(u"ScheduleFunction.Functions.deleteFilterTasks"));
    EXPECT_TRUE(args.empty());
    // Blanks around the quoted arguments and the comma are skipped and do not become part of the
    // values.
    ASSERT_TRUE(TwMacroRegistry::Parse(UString(u"macro://#A.B.C( \"x\" , \"y\" )"), name, args));
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], UString(u"y"));
}

TEST_F(TwMacroRegistryTest, MalformedAddressesRunNothing) {
    const char16_t* addresses[] = {
        u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",\"c\"",       // not closed
        u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",\"c\");x()",  // more after it
        u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",c)",          // unquoted
        u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",\"c)",        // open quote
        u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",\"\\c\")",    // unknown escape
        u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\")",            // one too few
        u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",\"c\",)",     // empty argument
        u"macro://#SchedulePrinting.ScheduleWizardEx(\"a\",\"b\",\"c\")",                   // two parts
        u"macro://#SchedulePrinting..ScheduleEdit(\"a\",\"b\",\"c\")",                      // empty part
        u"macro://#Schedule Printing.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",\"c\")",     // space in name
        u"macro:SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",\"c\")",         // other form
        u"",
    };
    // Nearly all of these resemble the registered name with three arguments, so a lenient parser
    // would reach the handler and show up in calls.
    for (const char16_t* address : addresses) {
        SCOPED_TRACE(binding::Narrow(UString(address)));
        EXPECT_FALSE(TwMacroRegistry::Get().Run(UString(address)));
        // Exactly one box for each address. A wrong number of arguments gives the same 7200 as
        // broken syntax, not the 7201 of an unknown name.
        EXPECT_EQ(Boxes(), std::vector<uint16_t>{7200});
    }
    // Too long, and too many arguments.
    std::u16string longAddress = u"macro://#SchedulePrinting.ScheduleWizardEx.ScheduleEdit(\"a\",\"b\",\"";
    // The filler alone is as long as the limit, so with the text around it the address is over the
    // limit whatever its value.
    longAddress.append(TwMacroRegistry::kMaxAddressLength, u'x');
    longAddress += u"\")";
    EXPECT_FALSE(TwMacroRegistry::Get().Run(UString(std::move(longAddress))));
    std::u16string many = u"macro://#A.B.C(\"\"";
    // One empty argument is already there, so the loop brings the count to kMaxArguments + 1, the
    // smallest number that must be refused.
    for (size_t i = 0; i < TwMacroRegistry::kMaxArguments; ++i) many += u",\"\"";
    many += u")";
    UString name;
    std::vector<UString> args;
    EXPECT_FALSE(TwMacroRegistry::Parse(UString(std::move(many)), name, args));
    // The one box comes from the Run of the long address; Parse refuses without showing anything.
    EXPECT_EQ(Boxes().size(), 1u);
    // calls is not cleared in this test, so this covers all the addresses above.
    EXPECT_TRUE(calls.empty());
}

TEST_F(TwMacroRegistryTest, AnUnknownNameShowsItsMessageAndRunsNothing) {
    // The address is well formed and only its name is not registered, which is why it gets 7201
    // and not 7200.
    EXPECT_FALSE(TwMacroRegistry::Get().Run(UString(u"macro://#SchedulePrinting.ScheduleWizardEx.Other(\"a\")")));
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 7201);
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_TRUE(calls.empty());
    // Names are three identifiers; other names are refused when registered.
    EXPECT_FALSE(TwMacroRegistry::Get().Register(UString(u"A.B"), 0, [](const std::vector<UString>&) {}));
    EXPECT_FALSE(TwMacroRegistry::Get().Register(UString(u"A.B.C("), 0, [](const std::vector<UString>&) {}));
    // An empty handler is refused at registration, so a lookup cannot find a name with nothing to
    // run. Has then confirms that the refusal left no entry behind.
    EXPECT_FALSE(TwMacroRegistry::Get().Register(UString(u"A.B.C"), 0, nullptr));
    EXPECT_FALSE(TwMacroRegistry::Get().Has(UString(u"A.B.C")));
}

TEST_F(TwMacroRegistryTest, LoadsOfMacroAddressesReachTheRunner) {
    binding::ServiceManager manager;
    ASSERT_TRUE(RegisterScriptingServices(manager));
    // The recording macro in place of the real one.
    ASSERT_TRUE(TwMacroRegistry::Get().Register(UString(kEdit), 3, [this](const std::vector<UString>& args) {
        calls.push_back(args);
    }));
    std::vector<std::string> loaded;
    // The loader refers to the local list loaded, so it has to be taken out of the hook registry
    // before this test returns.
    TwHookRegistry::Get().SetComponentLoader(
        [&](const UString& address, const UString&, int32_t, const std::vector<binding::NamedValue>&) {
            loaded.push_back(binding::Narrow(address));
        });
    TwHookRegistry::Get().LoadComponent(
        MakeMacroUrl(kEditPattern,
                     {{u"$(ARG1)", UString(u"task")}, {u"$(FILENAME)", UString(u"f")}, {u"$(NAME)", UString(u"n")}}),
        UString(u"_blank"), 0, {});
    // An ordinary file address is the one load here that should reach the loader.
    TwHookRegistry::Get().LoadComponent(UString(u"file:///t/tw01.vor"), UString(u"_blank"), 0, {});
    // A template to print goes to the template printer, which cannot read
    // this one and says so; never to the loader.
    binding::Any yes;
    yes.SetBool(true);
    TwHookRegistry::Get().LoadComponent(UString(u"file:///t/tw02.vor"), UString(u"_hidden"), 0,
                                        {binding::NamedValue{UString(u"AsTemplate"), yes}});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], UString(u"task"));
    EXPECT_EQ(loaded, std::vector<std::string>{"file:///t/tw01.vor"});
    // The single box belongs to the template printer; the macro run and the plain load show none.
    EXPECT_EQ(Boxes(), std::vector<uint16_t>{7233});
    TwHookRegistry::Get().SetComponentLoader(nullptr);
    TwHookRegistry::Get().SetMacroRunner(nullptr);
    TwHookRegistry::Get().SetTemplatePrinter(nullptr);
    // Drops the macros that came with the scripting services too, not just the recording one.
    TwMacroRegistry::Get().Clear();
    TwHookRegistry::Get().SetServiceMaker(nullptr);
    // Without a runner a macro address loads nothing.
    TwHookRegistry::Get().LoadComponent(UString(u"macro://#A.B.C()"), UString(u"_blank"), 0, {});
    // Without a runner the address is passed over silently, with no box either.
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
