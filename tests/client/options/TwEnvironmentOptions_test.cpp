/*
 * Tests an environment record together with the listeners attached to it, the defaults it sets up
 * for a type, and the calendar address it builds. Listeners belong to one environment object and
 * do not travel with its properties, while a process-wide set of live environments lets the
 * NotifyAll calls reach each of them. Both walks run from the newest entry to the oldest and must
 * survive listeners that remove, add or destroy entries from inside a call. The address tests also
 * need an options provider, which supplies the server paths, the host and the logged-in user.
 */
#include "client/options/TwEnvironmentOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/options/TwEnvironmentListener.h"
#include "client/options/TwOptions.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "fake_options_provider.h"
#include "options_test_support.h"

namespace {

using binding::UString;

// Logs its calls as "<name>:changing" / "<name>:changed" and runs an action
// on each.
class LoggingListener final : public TwEnvironmentListener {
public:
    // The log is held by reference and must outlive the listener. Sharing one log among several
    // listeners is what makes the order of calls between them visible.
    LoggingListener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void EnvironmentChanging() override {
        // The entry is written before the action runs, so the log shows the call even if the
        // action destroys the environment that is making it.
        log_.push_back(name_ + ":changing");
        if (action) action();
    }
    void EnvironmentChanged() override {
        log_.push_back(name_ + ":changed");
        if (action) action();
    }
    std::function<void()> action;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

TEST(TwEnvironmentOptions, AListenerIsKeptOnceAndRemovingFromNoListIsHarmless) {
    TwEnvironmentOptions environment;
    Log log;
    LoggingListener a("a", log);
    environment.RemoveListener(&a);
    EXPECT_EQ(environment.GetListeners().Count(), 0u);
    environment.AddListener(&a);
    // The second add must change nothing, or the notification below would log the listener twice.
    environment.AddListener(&a);
    EXPECT_EQ(environment.GetListeners().Count(), 1u);
    environment.NotifyChanged();
    EXPECT_EQ(log, Log{"a:changed"});
    environment.RemoveListener(&a);
    environment.NotifyChanged();
    // The log still holds only the entry from before the removal, so the second notification
    // reached nobody.
    EXPECT_EQ(log, Log{"a:changed"});
}

TEST(TwEnvironmentOptions, CopiesKeepTheirOwnListenersAndTheFlagFollowsTheProperties) {
    Log log;
    LoggingListener a("a", log), b("b", log);
    TwEnvironmentOptions source(true);
    source.Name = UString(u"Work");
    source.CalendarName = UString(u"ann");
    source.AddListener(&a);

    // A copy is the same record with no listeners.
    TwEnvironmentOptions copy(source);
    EXPECT_TRUE(copy.IsDefaultEnvironmentCopy());
    // The source has a listener and the copy has none, yet they are equal: Equals does not take
    // listeners into account.
    EXPECT_TRUE(copy.Equals(source));
    EXPECT_EQ(copy.GetListeners().Count(), 0u);

    // Assignment keeps the destination's listeners.
    TwEnvironmentOptions target;
    target.AddListener(&b);
    // Assign takes the source first and the destination second. Unlike AssignByName further down,
    // it carries the default-environment flag as well.
    GetTwEnvironmentOptionsClass()->Assign(&source, &target);
    EXPECT_TRUE(target.Equals(source));
    EXPECT_TRUE(target.IsDefaultEnvironmentCopy());
    EXPECT_TRUE(target.GetListeners().Contains(&b));
    EXPECT_FALSE(target.GetListeners().Contains(&a));

    // Copying by name takes the properties only.
    TwEnvironmentOptions byName;
    byName.AssignByName(source);
    EXPECT_EQ(byName.CalendarName, UString(u"ann"));
    // The flag is not a property, so a copy by name leaves it as the new object had it, even
    // though the source was built with true.
    EXPECT_FALSE(byName.IsDefaultEnvironmentCopy());

    // Through lists, clones and records that embed one: no listener moves.
    TwEnvironmentOptionsList list, other;
    ASSERT_NE(list.Append(source), nullptr);
    list.At(0)->AddListener(&a);
    other.Assign(list);
    ASSERT_EQ(other.Count(), 1);
    EXPECT_EQ(other.At(0)->GetListeners().Count(), 0u);
    TwObject::Ptr clone(source.Clone());
    EXPECT_EQ(static_cast<TwEnvironmentOptions&>(*clone).GetListeners().Count(), 0u);
    TwOptions options, optionsCopy;
    options.DefaultEnvironment.AddListener(&a);
    optionsCopy.DefaultEnvironment.AddListener(&b);
    // Assigning the outer record assigns the embedded environment too, and the rule must hold at
    // that depth: b stays on the destination and a does not come over.
    optionsCopy = options;
    EXPECT_TRUE(optionsCopy.DefaultEnvironment.GetListeners().Contains(&b));
    EXPECT_FALSE(optionsCopy.DefaultEnvironment.GetListeners().Contains(&a));

    // Only the listeners of the environment told hear of it.
    other.At(0)->NotifyChanged();
    // Neither copy has a listener, so an entry in the log here would mean that a came along with
    // the properties.
    copy.NotifyChanged();
    EXPECT_TRUE(log.empty());
    target.NotifyChanged();
    EXPECT_EQ(log, Log{"b:changed"});
}

TEST(TwEnvironmentOptions, EveryEnvironmentIsLiveFromConstructionToDestruction) {
    // The count covers the whole process, so the test compares with a starting value and does not
    // expect zero.
    const size_t before = TwEnvironmentListenerList::LiveCount();
    {
        TwOptions options;  // its DefaultEnvironment
        TwEnvironmentOptions own;
        ASSERT_NE(options.Environments.Append(), nullptr);
        // The three are the environment embedded in options, the local one and the one appended to
        // the list.
        EXPECT_EQ(TwEnvironmentListenerList::LiveCount(), before + 3);
    }
    EXPECT_EQ(TwEnvironmentListenerList::LiveCount(), before);
}

TEST(TwEnvironmentOptions, NotifyAllTellsEveryLiveEnvironmentLastMadeFirst) {
    Log log;
    LoggingListener a("a", log), b("b", log), c("c", log);
    TwEnvironmentOptions first, second;
    first.AddListener(&a);
    first.AddListener(&b);
    second.AddListener(&c);
    // Both orders are reversed. The second environment was made last, so c comes first; within the
    // first environment b was added after a and is told before it. The changing round is finished
    // for all before the changed round starts.
    TwEnvironmentOptions::NotifyAllChanging();
    TwEnvironmentOptions::NotifyAllChanged();
    EXPECT_EQ(log, (Log{"c:changing", "b:changing", "a:changing", "c:changed", "b:changed", "a:changed"}));
}

// Listeners that change the listener lists or the set of environments while
// they are told: the walk skips what went, never calls what came, and never
// touches a freed object (ASan).
TEST(TwEnvironmentOptions, ListenersMayAddAndDropListenersAndEnvironmentsWhileTold) {
    Log log;
    LoggingListener a("a", log), b("b", log), c("c", log), late("late", log);

    // b drops a (told after it) and adds late (not in this walk's snapshot).
    TwEnvironmentOptions environment;
    environment.AddListener(&a);
    environment.AddListener(&b);
    b.action = [&] {
        environment.RemoveListener(&a);
        environment.AddListener(&late);
    };
    // The walk starts with b, the last added. Its action removes a before its turn and adds late
    // too late for this round, so b alone is logged. In the second round the list is b, late, and
    // late comes first.
    environment.NotifyChanged();
    EXPECT_EQ(log, Log{"b:changed"});
    b.action = nullptr;
    log.clear();
    environment.NotifyChanged();
    EXPECT_EQ(log, (Log{"late:changed", "b:changed"}));

    // c destroys its own environment: the listeners after it are not told.
    log.clear();
    auto doomed = std::make_unique<TwEnvironmentOptions>();
    doomed->AddListener(&a);
    doomed->AddListener(&c);
    // This runs inside doomed->NotifyChanged(), so the object is gone when the call returns to the
    // walk. From then on the walk must not read the environment or its list, and a, which was
    // next, stays silent.
    c.action = [&] { doomed.reset(); };
    doomed->NotifyChanged();
    EXPECT_EQ(log, Log{"c:changed"});
    EXPECT_EQ(doomed, nullptr);

    // While every environment is told, c drops an environment made before
    // its own and makes a new one: neither is told.
    log.clear();
    auto older = std::make_unique<TwEnvironmentOptions>();
    older->AddListener(&a);
    TwEnvironmentOptions withC;
    withC.AddListener(&c);
    std::unique_ptr<TwEnvironmentOptions> made;
    c.action = [&] {
        older.reset();
        // The guard keeps a further call from replacing the new environment, so at most one is
        // made.
        if (!made) {
            made = std::make_unique<TwEnvironmentOptions>();
            made->AddListener(&late);
        }
    };
    // The newest environment is withC, so c is told first. It removes older, so a is not heard,
    // and makes one whose late must not be called in this round. The walk then reaches the first
    // environment, with late and b. A single "late:changed" shows that made was skipped.
    TwEnvironmentOptions::NotifyAllChanged();
    EXPECT_EQ(log, (Log{"c:changed", "late:changed", "b:changed"}));
    // The action refers to older and made, which are declared after c and destroyed before it.
    c.action = nullptr;
}

TEST(TwEnvironmentOptions, AListenerMayEmptyTheConfigurationsEnvironmentsWhileAllAreTold) {
    Log log;
    LoggingListener a("a", log), b("b", log), c("c", log);
    TwOptions options;
    for (int i = 0; i < 3; ++i) ASSERT_NE(options.Environments.Append(), nullptr);
    options.Environments.At(0)->AddListener(&a);
    options.Environments.At(2)->AddListener(&c);
    options.Environments.At(2)->AddListener(&b);
    options.DefaultEnvironment.AddListener(&a);
    // The third appended environment is told first, and b before c. Emptying the list destroys all
    // three appended ones, including the one being told, so c and the a on item 0 are not called.
    // The embedded DefaultEnvironment survives, and its a gives the second entry.
    b.action = [&] { options.Environments.SetCount(0); };
    TwEnvironmentOptions::NotifyAllChanging();
    EXPECT_EQ(log, (Log{"b:changing", "a:changing"}));
    EXPECT_EQ(options.Environments.Count(), 0);
}

class TwEnvironmentDefaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateResourceManager(); }

    // Gives the field names of the visible columns in list order. A column without a field appears
    // as an empty string, as the expected lists below show.
    static std::vector<std::string> Shown(const TwBrowserConfig& config) {
        std::vector<std::string> shown;
        for (uint16_t i = 0; i < config.Columns.Count(); ++i) {
            const TwBrowserColumnConfig* column = config.Columns.At(i);
            if (!column->Hidden) shown.push_back(binding::Narrow(column->Field));
        }
        return shown;
    }
};

TEST_F(TwEnvironmentDefaults, SetUpDefaultsGivesTheTemplatesOfItsTypeAndKeepsTheUid) {
    const UString standard = TwResId(TwEnvironmentOptions::kStandardStyleName).LoadUString();
    ASSERT_FALSE(standard.IsEmpty());
    const std::vector<std::string> kTaskListShown = {"", "CompletionDate", "Title"};
    const struct {
        const char16_t* type;
        std::vector<const char16_t*> taskStyles;
        std::vector<std::string> standardTaskShown;
        uint16_t visibility;
    } kCases[] = {
        {u"event", {u"DefaultTaskStyle"}, kTaskListShown, 7},
        {u"task", {u"DefaultTaskStyle", u"duelist"}, {"", "CompletionDate", "Title", "StartDate", "DueDate", "Priority"}, 1},
        {u"other", {u"DefaultTaskStyle"}, kTaskListShown, 7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.type)));
        Log log;
        LoggingListener a("a", log);
        TwEnvironmentOptions environment(true);
        environment.AddListener(&a);
        // The record is filled with old values first, so that the checks after SetUpDefaults show
        // them being cleared and not just empty from the start.
        environment.Name = UString(u"Old");
        environment.CalendarName = UString(u"ann");
        environment.CalendarServerUid = UString(u"srv");
        ASSERT_NE(environment.Templates.EventFilterOptionsTemplates.Append(), nullptr);
        environment.RunningOptions.TaskStyle = UString(u"old-style");
        const UString uid = environment.Uid;

        environment.SetUpDefaults(UString(c.type));
        EXPECT_EQ(environment.Uid, uid);
        EXPECT_EQ(environment.Type, UString(c.type));
        EXPECT_TRUE(environment.Name.IsEmpty());
        EXPECT_TRUE(environment.CalendarName.IsEmpty());
        EXPECT_TRUE(environment.CalendarServerUid.IsEmpty());
        EXPECT_TRUE(environment.RunningOptions.TaskStyle.IsEmpty());
        EXPECT_EQ(environment.Templates.EventFilterOptionsTemplates.Count(), 0);
        EXPECT_EQ(environment.Templates.TaskFilterOptionsTemplates.Count(), 0);
        EXPECT_EQ(environment.RunningOptions.CombinedViewOptions.Visibility, c.visibility);
        // Not properties: they stay.
        EXPECT_TRUE(environment.IsDefaultEnvironmentCopy());
        EXPECT_TRUE(environment.GetListeners().Contains(&a));

        const auto& taskStyles = environment.Templates.TaskStyleOptionsTemplates;
        // The loop below indexes the expected list by the actual count, so the two sizes must
        // agree before it runs.
        ASSERT_EQ(taskStyles.Count(), c.taskStyles.size());
        for (uint16_t i = 0; i < taskStyles.Count(); ++i) EXPECT_EQ(taskStyles.At(i)->Uid, UString(c.taskStyles[i]));
        const TwTaskStyleOptions& task = *taskStyles.At(0);
        EXPECT_EQ(task.Name, standard);
        EXPECT_EQ(task.Modifiable, 0);
        EXPECT_EQ(Shown(task.TaskBrowserConfig), c.standardTaskShown);
        EXPECT_EQ(Shown(task.TaskParticipantBrowserConfig),
                  (std::vector<std::string>{"Name", "ResourceUid", "UpdateCalendar", "State", "Notes"}));

        ASSERT_EQ(environment.Templates.EventStyleOptionsTemplates.Count(), 1);
        const TwEventStyleOptions& event = *environment.Templates.EventStyleOptionsTemplates.At(0);
        EXPECT_EQ(event.Uid, UString(u"DefaultEventStyle"));
        EXPECT_EQ(event.Name, standard);
        EXPECT_EQ(event.Modifiable, 0);
        // A fresh layout serves as the expected value, so a change to the event defaults needs no
        // change here.
        EXPECT_TRUE(event.EventBrowserConfig.Equals(TwEventBrowserConfig()));
    }
}

TEST_F(TwEnvironmentDefaults, TheDueListIsSortedByDueDateAndShowsItsColumns) {
    TwEnvironmentOptions environment;
    environment.SetUpDefaults(UString(u"task"));
    ASSERT_EQ(environment.Templates.TaskStyleOptionsTemplates.Count(), 2);
    const TwTaskStyleOptions& due = *environment.Templates.TaskStyleOptionsTemplates.At(1);
    EXPECT_EQ(due.Name, TwResId(TwEnvironmentOptions::kDueListName).LoadUString());
    EXPECT_FALSE(due.Name.IsEmpty());
    EXPECT_EQ(due.Modifiable, 1);
    // A task layout starts with "Title" as its sort key. One entry with "DueDate" means that the
    // key was replaced, not added behind the old one.
    ASSERT_EQ(due.TaskBrowserConfig.SortInfos.Count(), 1);
    EXPECT_EQ(due.TaskBrowserConfig.SortInfos.At(0)->PropertyName, UString(u"DueDate"));
    EXPECT_EQ(due.TaskBrowserConfig.SortInfos.At(0)->Ascending, 1);
    EXPECT_EQ(Shown(due.TaskBrowserConfig),
              (std::vector<std::string>{"", "CompletionDate", "Title", "DueDate", "Priority", "TaskState"}));
}

TEST(TwEnvironmentCalendarUrl, TheUrlNamesTheCalendarOnItsServerPath) {
    TwOptions options;
    TwCalendarServerPath* remote = options.CalendarServers.Append();
    TwCalendarServerPath* local = options.CalendarServers.Append();
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(local, nullptr);
    // Only this path gets an address; the other keeps an empty ServerURL, which is what makes it
    // local. The pointers from both Append calls are used later, so the test relies on list items
    // staying where they are.
    remote->ServerURL = UString(u"rox://calsrv:5100");
    TwEnvironmentOptions environment;
    environment.CalendarName = UString(u"ann");

    const struct {
        const char* what;
        bool provider;
        const UString* server;
        const char16_t* host;
        const char16_t* url;
    } kCases[] = {
        {"no session", false, &remote->Uid, u"", u""},
        {"no such path", true, nullptr, u"", u""},
        {"remote path", true, &remote->Uid, u"", u".schedule://ann@calsrv:5100/"},
        {"local path", true, &local->Uid, u"myhost", u".schedule://ann@myhost/"},
        {"local path, no host", true, &local->Uid, u"", u".schedule://ann@localhost/"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<optionstest::FakeOptionsProvider> provider;
        if (c.provider) {
            provider = std::make_unique<optionstest::FakeOptionsProvider>(&options);
            provider->host = UString(c.host);
        }
        // A null server stands for a uid that no path has; the url must then be emptied, which the
        // "stale" start value makes visible.
        environment.CalendarServerUid = c.server != nullptr ? *c.server : UString(u"nowhere");
        UString url(u"stale");
        environment.GetCalendarUrl(url);
        EXPECT_EQ(url, UString(c.url));
    }
}

// An environment that names no owner is the calendar of the user logged in
// on its path when it is that user's (no CalendarUid, or that user's);
// before a view is connected, of the path's Login.
TEST(TwEnvironmentCalendarUrl, WithoutAnOwnerTheUrlNamesTheLoginsOwnCalendar) {
    TwOptions options;
    TwCalendarServerPath* path = options.CalendarServers.Append();
    ASSERT_NE(path, nullptr);
    path->ServerURL = UString(u"rox://calsrv:5100");
    optionstest::FakeOptionsProvider provider(&options);

    const struct {
        const char* what;
        const char16_t* name;
        const char16_t* calendarUid;
        const char16_t* loggedIn;  // empty: no view connected
        const char16_t* pathLogin;
        const char16_t* url;
    } kCases[] = {
        {"own calendar, logged in", u"", u"", u"walker", u"", u".schedule://walker@calsrv:5100/"},
        {"own uid, logged in", u"", u"u-walker", u"walker", u"kept", u".schedule://walker@calsrv:5100/"},
        {"another's uid, logged in", u"", u"u-other", u"walker", u"kept", u".schedule://calsrv:5100/"},
        {"named owner", u"ann", u"u-ann", u"walker", u"kept", u".schedule://ann@calsrv:5100/"},
        {"not connected, kept login", u"", u"", u"", u"kept", u".schedule://kept@calsrv:5100/"},
        {"not connected, another's uid", u"", u"u-other", u"", u"kept", u".schedule://calsrv:5100/"},
        {"not connected, no login", u"", u"", u"", u"", u".schedule://calsrv:5100/"},
    };
    // An owner's name wins over everything else: "ann" is used although walker is logged in. Next
    // comes the session's login, which beats the path's, so "walker" is used and not "kept". A
    // calendar uid other than u-walker leaves the user part out, even when the path has a login.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The uid stays set in the cases that are not connected; only the empty login marks them.
        provider.userUid = u"u-walker";
        provider.userLogin = c.loggedIn;
        path->Login = UString(c.pathLogin);
        // A new environment for each case keeps a name or uid from the case before out of the
        // result.
        TwEnvironmentOptions environment;
        environment.CalendarServerUid = path->Uid;
        environment.CalendarName = UString(c.name);
        environment.CalendarUid = UString(c.calendarUid);
        UString url;
        environment.GetCalendarUrl(url);
        EXPECT_EQ(binding::Narrow(url), binding::Narrow(UString(c.url)));
    }
}

}  // namespace
