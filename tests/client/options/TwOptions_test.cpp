/*
 * Checks the top-level options record: its defaults, storage, lookups, templates and the creation
 * of environments. Environments and calendar servers are kept in lists and found by Uid, where the
 * later of two equal entries wins. New environments are appended to the list, given a type,
 * server, calendar and standard styles, and may then depend on a folder dialog shown by the
 * options provider. The template tests load names by resource id, so their fixture creates the
 * resource manager first.
 */
#include "client/options/TwOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "fake_options_provider.h"
#include "options_test_support.h"

namespace {

using binding::UString;
using optionstest::FakeOptionsProvider;

TEST(TwOptions, ABareRecordHoldsTheDefaults) {
    const TwOptions options;
    EXPECT_EQ(options.WarnReminders, 1);
    EXPECT_EQ(options.FirstWeekDay, 1);
    EXPECT_EQ(options.WeekCountStart, 1);
    EXPECT_FALSE(options.ScheduleFinish.IsSet());
    for (const UString* text : {&options.DefaultEnvironmentUid, &options.ServiceName, &options.TimeZoneUid})
        EXPECT_TRUE(text->IsEmpty());
    EXPECT_EQ(options.Environments.Count(), 0);
    EXPECT_EQ(options.CalendarServers.Count(), 0);
    // Counts can't be negative, so a sum of zero proves that the four lists are empty.
    EXPECT_EQ(options.Templates.TaskFilterOptionsTemplates.Count() + options.Templates.EventFilterOptionsTemplates.Count() +
                  options.Templates.TaskStyleOptionsTemplates.Count() +
                  options.Templates.EventStyleOptionsTemplates.Count(),
              0);
    EXPECT_FALSE(options.DefaultEnvironment.IsDefaultEnvironmentCopy());
    EXPECT_TRUE(options.DefaultEnvironment.Type.IsEmpty());
    const TwRunningOptions& running = options.DefaultEnvironment.RunningOptions;
    EXPECT_EQ(running.InspectorHeight, 0);
    EXPECT_EQ(running.InspectorVisible, 0);
    EXPECT_TRUE(running.TaskStyle.IsEmpty());
    EXPECT_EQ(running.CombinedViewOptions.Visibility, 7);
    EXPECT_TRUE(options.UsersBrowserConfig.Equals(TwUsersBrowserConfig()));
    EXPECT_EQ(options.EMailReceiveOptions.Enable, 0);
    EXPECT_EQ(GetTwOptionsClass()->GetVersion(), 199902041u);
}

// Fills nested lists as well as plain fields, so that the round trip covers servers, environments
// and templates inside the one record.
TEST(TwOptions, AFilledRecordRoundTrips) {
    TwOptions stored;
    stored.FirstWeekDay = 7;
    stored.TimeZoneUid = UString(u"CET(Europe/Berlin)");
    stored.ScheduleFinish.Set(tools::DateTime(tools::Date(2024, 3, 6), tools::Time(17, 30, 0, 0)));
    TwCalendarServerPath* path = stored.CalendarServers.Append();
    ASSERT_NE(path, nullptr);
    path->Password = UString(u"pw");
    // With false no folder dialog is involved, and the environment is kept straight away.
    ASSERT_NE(stored.NewTaskEnvironment(false, path->Uid, UString(u"cal")), nullptr);
    stored.AddDefaultTemplates();

    TwOptions read;
    optionstest::ReadRecord(read, optionstest::WriteRecord(stored));
    EXPECT_TRUE(read.Equals(stored));
    ASSERT_TRUE(read.ScheduleFinish.IsSet());
    EXPECT_EQ(read.CalendarServers.At(0)->Password, UString(u"pw"));
    ASSERT_EQ(read.Environments.Count(), 1);
    EXPECT_EQ(read.Environments.At(0)->CalendarUid, UString(u"cal"));
}

// Duplicate Uids are allowed in the lists. Lookup then yields the entry nearest the end: "a" sits
// at index 0 and 2, and the one at 2 is found. Removal takes both.
TEST(TwOptions, FindReturnsTheLaterOfEqualUidsAndRemoveTakesThemAll) {
    TwOptions options;
    const std::vector<const char16_t*> kServers = {u"a", u"b", u"a", u"c"};
    for (const char16_t* uid : kServers) {
        TwCalendarServerPath* path = options.CalendarServers.Append();
        ASSERT_NE(path, nullptr);
        path->Uid = UString(uid);
    }
    for (const char16_t* uid : {u"x", u"x"}) {
        TwEnvironmentOptions* environment = options.Environments.Append();
        ASSERT_NE(environment, nullptr);
        environment->Uid = UString(uid);
    }
    EXPECT_EQ(options.FindEnvironment(UString(u"x")), options.Environments.At(1));
    EXPECT_EQ(options.FindEnvironment(UString(u"y")), nullptr);
    EXPECT_EQ(options.FindCalendarServer(UString(u"a")), options.CalendarServers.At(2));
    EXPECT_EQ(options.FindCalendarServer(UString(u"")), nullptr);

    // The steps work on one list, so a row starts from what the row before it left. An unknown Uid
    // changes nothing, and the entries that remain keep their order.
    const struct {
        const char16_t* remove;
        std::vector<std::string> left;
    } kSteps[] = {
        {u"none", {"a", "b", "a", "c"}},
        {u"a", {"b", "c"}},
        {u"c", {"b"}},
        {u"b", {}},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(binding::Narrow(UString(step.remove)));
        options.RemoveCalendarServer(UString(step.remove));
        std::vector<std::string> left;
        for (uint16_t i = 0; i < options.CalendarServers.Count(); ++i)
            left.push_back(binding::Narrow(options.CalendarServers.At(i)->Uid));
        EXPECT_EQ(left, step.left);
    }
}

class TwOptionsTemplates : public ::testing::Test {
protected:
    // Runs once before the first test of this suite, since Text and the template names need the
    // string resources.
    static void SetUpTestSuite() { CreateResourceManager(); }

    static UString Text(uint16_t id) {
        UString text = TwResId(id).LoadUString();
        // Without this check a missing resource could let two empty names compare as equal.
        EXPECT_FALSE(text.IsEmpty()) << id;
        return text;
    }
};

// {property, operator, UINT16 value or -1 for none}
struct Term {
    std::string property;
    uint16_t op;
    // An int, so that -1 lies outside the UINT16 range and a real 0, as in the overdue filter,
    // stays distinct from no value.
    int value;
    bool operator==(const Term&) const = default;
};

std::vector<Term> TermsOf(const TwPropertyQueryList& list) {
    std::vector<Term> terms;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwPropertyQuery& q = *list.At(i);
        int value = -1;
        if (q.Value.GetType() == GetUInt16Type()) {
            value = *static_cast<const uint16_t*>(q.Value.GetValue());
        } else {
            // Any type other than UINT16 must come without a value; otherwise -1 would hide a
            // value that the comparison never saw.
            EXPECT_EQ(q.Value.GetValue(), nullptr);
        }
        terms.push_back({binding::Narrow(q.PropertyName), q.Operator, value});
    }
    return terms;
}

TEST_F(TwOptionsTemplates, DefaultTemplatesAreAppendedInOrder) {
    TwOptions options;
    options.AddDefaultTemplates();
    // A reference, so the counts after the second AddDefaultTemplates call below show the grown
    // lists.
    const TwTemplates& t = options.Templates;

    // A null dateProperty means the field must stay unset, not be set to empty text. Conditions
    // are listed in stored order, which is the reverse of the order in which a translated filter
    // yields them. The overdue filter stores a count of 0 days under 0x20 rather than a date, so
    // it needs no update as days pass.
    const struct {
        const char16_t* uid;
        uint16_t name;
        const char16_t* dateProperty;
        uint16_t dateOperator;
        std::vector<Term> conditions;
    } kTaskFilters[] = {
        {u"notcompleted", 521, nullptr, 0, {{"CompletionDate", 0x4004, -1}}},
        {u"duetoday", 510, u"DueDate", 2, {{"DueDate", 4, -1}, {"CompletionDate", 0x4004, -1}}},
        {u"overdue", 511, nullptr, 0, {{"DueDate", 0x20, 0}, {"DueDate", 4, -1}, {"CompletionDate", 0x4004, -1}}},
    };
    ASSERT_EQ(t.TaskFilterOptionsTemplates.Count(), 3);
    for (uint16_t i = 0; i < 3; ++i) {
        const auto& want = kTaskFilters[i];
        SCOPED_TRACE(binding::Narrow(UString(want.uid)));
        const TwTaskFilterOptions& filter = *t.TaskFilterOptionsTemplates.At(i);
        EXPECT_EQ(filter.Uid, UString(want.uid));
        EXPECT_EQ(filter.Name, Text(want.name));
        EXPECT_EQ(filter.Modifiable, 1);
        EXPECT_EQ(filter.DateProperty.IsSet(), want.dateProperty != nullptr);
        // The EXPECT above doesn't stop the test, so IsSet is tested again before the pointer from
        // Get() is dereferenced.
        if (want.dateProperty != nullptr && filter.DateProperty.IsSet()) {
            EXPECT_EQ(*filter.DateProperty.Get(), UString(want.dateProperty));
        }
        EXPECT_EQ(filter.DateOperator, want.dateOperator);
        EXPECT_EQ(TermsOf(filter.Conditions), want.conditions);
        EXPECT_FALSE(filter.Status.IsSet());
    }

    ASSERT_EQ(t.EventFilterOptionsTemplates.Count(), 1);
    const TwEventFilterOptions& notIn = *t.EventFilterOptionsTemplates.At(0);
    EXPECT_EQ(notIn.Uid, UString(u"notin"));
    EXPECT_EQ(notIn.Name, Text(508));
    EXPECT_EQ(TermsOf(notIn.Conditions), (std::vector<Term>{{"BusyType", 2, 4}}));

    const struct {
        const char16_t* uid;
        uint16_t name;
        const char16_t* group;
    } kTaskStyles[] = {{u"groupcategory", 513, u"Categories"}, {u"groupparticipant", 519, u"Participants"}};
    ASSERT_EQ(t.TaskStyleOptionsTemplates.Count(), 2);
    for (uint16_t i = 0; i < 2; ++i) {
        const TwTaskStyleOptions& style = *t.TaskStyleOptionsTemplates.At(i);
        EXPECT_EQ(style.Uid, UString(kTaskStyles[i].uid));
        EXPECT_EQ(style.Name, Text(kTaskStyles[i].name));
        ASSERT_EQ(style.TaskBrowserConfig.ThreadInfos.Count(), 1);
        EXPECT_EQ(style.TaskBrowserConfig.ThreadInfos.At(0)->PropertyName, UString(kTaskStyles[i].group));
        EXPECT_EQ(style.TaskBrowserConfig.ThreadInfos.At(0)->Ascending, 1);
    }
    EXPECT_EQ(t.EventStyleOptionsTemplates.Count(), 0);

    // A second call appends them all again.
    options.AddDefaultTemplates();
    // Templates already present are not looked for, so Uids repeat: 3 and 3 make 6, and index 3 is
    // the first filter of the second batch. A caller that wants one set must call this once.
    EXPECT_EQ(t.TaskFilterOptionsTemplates.Count(), 6);
    EXPECT_EQ(t.TaskFilterOptionsTemplates.At(3)->Uid, UString(u"notcompleted"));
}

// A server or calendar given as nullopt leaves the matching Uid empty. Both kinds of environment
// get a task style and an event style, whatever their type.
TEST_F(TwOptionsTemplates, NewEnvironmentsGetTheirTypeServerCalendarAndStandardStyles) {
    TwOptions options;
    const struct {
        bool task;
        std::optional<UString> server, calendar;
        const char16_t* type;
    } kCases[] = {
        {true, UString(u"srv"), UString(u"cal"), u"task"},
        {false, std::nullopt, std::nullopt, u"event"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.type)));
        TwEnvironmentOptions* environment = c.task ? options.NewTaskEnvironment(false, c.server, c.calendar)
                                                   : options.NewEventEnvironment(false, c.server, c.calendar);
        ASSERT_NE(environment, nullptr);
        // The returned pointer is the entry inside the list, not a copy, so changes made through
        // it change the options.
        EXPECT_EQ(environment, options.Environments.At(options.Environments.Count() - 1));
        EXPECT_EQ(environment->Type, UString(c.type));
        EXPECT_EQ(environment->CalendarServerUid, c.server.value_or(UString()));
        EXPECT_EQ(environment->CalendarUid, c.calendar.value_or(UString()));
        EXPECT_EQ(environment->RunningOptions.TaskStyle, UString(u"DefaultTaskStyle"));
        EXPECT_EQ(environment->RunningOptions.EventStyle, UString(u"DefaultEventStyle"));
    }
    EXPECT_EQ(options.Environments.Count(), 2);
}

// Styles are matched by their localized standard name, and the Uid of the match is stored in the
// running options. With two matches the later one wins, here "mine".
TEST_F(TwOptionsTemplates, SelectStandardStylesTakesTheLaterOfTwoAndLeavesOthersAlone) {
    TwOptions options;
    TwEnvironmentOptions environment;
    environment.SetUpDefaults(UString(u"task"));
    TwTaskStyleOptions* second = environment.Templates.TaskStyleOptionsTemplates.Append();
    ASSERT_NE(second, nullptr);
    second->Name = Text(TwEnvironmentOptions::kStandardStyleName);
    second->Uid = UString(u"mine");
    // With no event style left to match, the selection must keep its old value instead of being
    // cleared.
    environment.Templates.EventStyleOptionsTemplates.Clear();
    environment.RunningOptions.EventStyle = UString(u"kept");
    // Global templates are not searched.
    TwEventStyleOptions* global = options.Templates.EventStyleOptionsTemplates.Append();
    ASSERT_NE(global, nullptr);
    // Carries the standard name too, so a search that went on to the global templates would
    // replace "kept" and fail the test.
    global->Name = Text(TwEnvironmentOptions::kStandardStyleName);

    options.SelectStandardStyles(environment);
    EXPECT_EQ(environment.RunningOptions.TaskStyle, UString(u"mine"));
    EXPECT_EQ(environment.RunningOptions.EventStyle, UString(u"kept"));
}

// Result 1 keeps the new environment; 0 and 2 both discard it and make the call return null. With
// no provider to show the dialog the outcome is the same as a cancel, and the result value in that
// row is never used.
TEST_F(TwOptionsTemplates, TheFolderDialogDecidesWhetherTheNewEnvironmentStays) {
    const struct {
        const char* what;
        bool provider;
        int result;
        bool appendDuringDialog;
        bool kept;
    } kCases[] = {
        {"no provider: cancelled", false, 1, false, false},
        {"cancelled", true, 0, false, false},
        {"closed otherwise", true, 2, false, false},
        {"confirmed", true, 1, false, true},
        {"cancelled after the dialog appended one", true, 0, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TwOptions options;
        // Gives the list an entry that must survive whatever the dialog returns.
        ASSERT_NE(options.NewEventEnvironment(false, std::nullopt, std::nullopt), nullptr);
        // A copy of the list taken before the call, so a discarded environment can be shown to
        // leave no trace.
        const TwEnvironmentOptionsList before(options.Environments);
        // Declared after options, so it is destroyed first and its pointer to them stays valid for
        // its whole life.
        std::optional<FakeOptionsProvider> provider;
        UString appended;
        if (c.provider) {
            provider.emplace(&options);
            provider->result = c.result;
            if (c.appendDuringDialog) {
                // Captures appended by reference and runs during the NewTaskEnvironment call
                // below, while that variable is still alive.
                provider->duringDialog = [&](TwOptions& o) {
                    TwEnvironmentOptions* other = o.Environments.Append();
                    ASSERT_NE(other, nullptr);
                    appended = other->Uid;
                };
            }
        }

        TwEnvironmentOptions* made = options.NewTaskEnvironment(true, UString(u"srv"), std::nullopt);
        if (provider) {
            EXPECT_EQ(provider->dialogs, 1);
            EXPECT_EQ(provider->lastKind, TwOptionsProvider::FolderKind::kTask);
            EXPECT_EQ(provider->lastOptions, &options);
            // In the rows that discard the environment this pointer is compared with null and not
            // followed, as the object may no longer exist.
            ASSERT_NE(provider->lastEnvironment, nullptr);
            if (c.kept) {
                EXPECT_EQ(made, provider->lastEnvironment);
                EXPECT_EQ(made->Type, UString(u"task"));
                EXPECT_EQ(made->CalendarServerUid, UString(u"srv"));
            }
        }
        if (c.kept) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(options.Environments.Count(), before.Count() + 1);
        } else if (c.appendDuringDialog) {
            EXPECT_EQ(made, nullptr);
            ASSERT_EQ(options.Environments.Count(), before.Count() + 1);
            // Discarding must pick out the new environment itself. Dropping the last entry would
            // remove the one the dialog added; here the list goes from one entry to two, and index
            // 1 holds the dialog's.
            EXPECT_EQ(options.Environments.At(before.Count())->Uid, appended);
        } else {
            EXPECT_EQ(made, nullptr);
            EXPECT_TRUE(options.Environments.Equals(before));
        }
    }
}

}  // namespace
