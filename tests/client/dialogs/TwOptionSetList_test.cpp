// The working list of named option sets: loading from the folder's and the
// configuration's templates, editing, and writing back with Store.
#include "client/dialogs/TwOptionSetList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/frame/TwOptionTemplateIterator.h"
#include "client/frame/TwRunningOptionsState.h"
#include "core/values/TwResId.h"
#include "option_sets_fixture.h"
#include "platform/gui/dialog.h"
#include "platform/gui/list_box.h"
#include "platform/gui/list_entry_data.h"

namespace {

using binding::Narrow;
using binding::UString;

// Both the list and the iterator take one of these keys to choose a collection of templates. The
// load test runs each key over both folders, so an event kind is also asked of the task folder and
// the other way round.
constexpr const char16_t* kKinds[] = {u"EventFilter", u"EventStyle", u"TaskFilter", u"TaskStyle"};

// The cast checks nothing: entry must not be null and must come from a list opened with a filter
// kind. An entry of a style list would give undefined behaviour here.
TwFilterOptions* FilterOf(const TwOptionSetEntry* entry) {
    return static_cast<TwFilterOptions*>(entry->GetSet());
}

// Templates shows what is stored, Names what a working list holds. Comparing the stored side
// before and after Store tells an edit that is still pending from one that was written.
class TwOptionSetListTest : public dialogs_test::OptionSetsFixture {
protected:
    // Every template of kind in walking order, with "*" behind a folder's.
    std::vector<std::string> Templates(TwEnvironmentOptions* folder, const UString& kind) {
        std::vector<std::string> names;
        // A new iterator for each call, so the result is a snapshot of the folder and the
        // configuration at that moment. IsInEnvironment speaks of the template the last First or
        // Next returned and has to be asked before the next step.
        TwOptionTemplateIterator it(folder, &Options(), kind);
        for (const TwNamedOptions* t = it.First(); t != nullptr; t = it.Next()) {
            names.push_back(Narrow(t->Name) + (it.IsInEnvironment() ? "*" : ""));
        }
        return names;
    }
    static std::vector<std::string> Names(const TwOptionSetList& list) {
        std::vector<std::string> names;
        for (uint16_t i = 0; i < list.GetEntryCount(); ++i) names.push_back(Narrow(list.GetEntry(i)->GetSet()->Name));
        return names;
    }
};

// Walks the iterator and the loaded list side by side. pos counts the templates walked and must
// equal the entry count at the end, so that neither a missing nor a surplus entry goes unnoticed.
TEST_F(TwOptionSetListTest, LoadTakesEveryTemplateInWalkingOrder) {
    for (TwEnvironmentOptions* folderOptions : {events, tasks}) {
        for (const char16_t* kind : kKinds) {
            SCOPED_TRACE(Narrow(folderOptions->Name) + " " + Narrow(UString(kind)));
            TwOptionSetList list(folderOptions, &Options(), kind);
            list.Load(nullptr);
            TwOptionTemplateIterator it(folderOptions, &Options(), kind);
            uint16_t pos = 0;
            for (const TwNamedOptions* t = it.First(); t != nullptr; t = it.Next(), ++pos) {
                const TwOptionSetEntry* entry = list.GetEntry(pos);
                // GetEntry may give null when the list is shorter than the walk. The assertion
                // leaves the test before the lines below dereference the entry.
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->GetSet()->Uid, t->Uid);
                EXPECT_TRUE(entry->GetSet()->Equals(*t));
                EXPECT_NE(entry->GetSet(), t);  // a copy
                EXPECT_EQ(entry->state, TwOptionSetEntry::kUnchanged);
                EXPECT_EQ(entry->readOnly, t->Modifiable == 0);
                // local and localAtLoad start out equal. Later tests flip local alone to ask for a
                // move between folder and configuration, while localAtLoad keeps where the set
                // came from.
                EXPECT_EQ(entry->local, it.IsInEnvironment());
                EXPECT_EQ(entry->localAtLoad, it.IsInEnvironment());
            }
            EXPECT_EQ(list.GetEntryCount(), pos);
        }
    }
    // The folder's read-only standard style is among them.
    TwOptionSetList styles(events, &Options(), u"EventStyle");
    styles.Load(nullptr);
    // An assertion, since entry 0 is dereferenced next.
    ASSERT_GE(styles.GetEntryCount(), 1);
    EXPECT_TRUE(styles.GetEntry(0)->readOnly);
}

TEST_F(TwOptionSetListTest, AnOpenListAddsNoTemplate) {
    const std::vector<std::string> before = Templates(events, u"EventFilter");
    {
        // The inner block ends the list's life without Store. The check after it therefore covers
        // the destructor too: an abandoned list leaves the stored templates as they were.
        TwOptionSetList list(events, &Options(), u"EventFilter");
        list.Load(nullptr);
        (void)list.AddNew(u"Added", UString());
        // A save now writes only what was there.
        EXPECT_EQ(Templates(events, u"EventFilter"), before);
    }
    EXPECT_EQ(Templates(events, u"EventFilter"), before);
}

// Removal has two forms. An entry made by AddNew disappears at once and lowers the count; a loaded
// one is only marked, still counts, but is no longer found, and its template stays until Store.
TEST_F(TwOptionSetListTest, MarkRemoved) {
    TwOptionSetList list(events, &Options(), u"EventFilter");
    list.Load(nullptr);
    const uint16_t loaded = list.GetEntryCount();
    TwOptionSetEntry* added = list.AddNew(u"Added", UString());
    ASSERT_NE(added, nullptr);
    // A copy of the Uid, because MarkRemoved takes the new entry out of the list and added must
    // not be read afterwards.
    const UString addedUid = added->GetSet()->Uid;
    list.MarkRemoved(addedUid);
    EXPECT_EQ(list.GetEntryCount(), loaded);  // gone without trace
    EXPECT_EQ(list.FindEntry(addedUid), nullptr);

    const UString mineUid = mine->Uid;
    list.MarkRemoved(mineUid);
    // An unknown Uid is ignored: the count stays at loaded.
    list.MarkRemoved(u"nobody");
    EXPECT_EQ(list.GetEntryCount(), loaded);
    EXPECT_EQ(list.FindEntry(mineUid), nullptr);
    // The mark alone changes nothing in the folder. Only Store below takes Mine out, so nothing
    // after it may rely on mine.
    EXPECT_EQ(Templates(events, u"EventFilter"), (std::vector<std::string>{"Mine*", "Out of office"}));
    EXPECT_TRUE(list.Store());
    EXPECT_EQ(Templates(events, u"EventFilter"), (std::vector<std::string>{"Out of office"}));
}

// New sets go behind the stored ones of their own place, last added first. Mine is in the folder,
// so Third and First follow it; Out of office is global, so Second follows that. The walk gives
// the folder's templates before the global ones.
TEST_F(TwOptionSetListTest, NewSetsAreAppendedInReverseOrder) {
    TwOptionSetList list(events, &Options(), u"EventFilter");
    list.Load(nullptr);
    TwOptionSetEntry* first = list.AddNew(u"First", UString());
    TwOptionSetEntry* second = list.AddNew(u"Second", mine->Uid);
    TwOptionSetEntry* third = list.AddNew(u"Third", UString());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // AddNew makes a global set, so a set meant for the folder has to be marked local before
    // Store.
    first->local = true;
    third->local = true;
    // Based on a set: all its settings, modifiable, global, a new Uid.
    EXPECT_EQ(FilterOf(second)->Title, mine->Title);
    EXPECT_NE(second->GetSet()->Uid, mine->Uid);
    EXPECT_FALSE(second->local);
    EXPECT_EQ(second->GetSet()->Modifiable, 1);
    // Without a base: the kind's defaults.
    EXPECT_FALSE(list.IsAtDefaults(*first->GetSet()));  // its Name differs
    // The name takes part in the comparison with the defaults. It is blanked for the check and put
    // back, since the list expected after Store names First.
    first->GetSet()->Name = UString();
    EXPECT_TRUE(list.IsAtDefaults(*first->GetSet()));
    first->GetSet()->Name = u"First";
    EXPECT_TRUE(list.Store());
    EXPECT_EQ(Templates(events, u"EventFilter"),
              (std::vector<std::string>{"Mine*", "Third*", "First*", "Out of office", "Second"}));
    // Store empties the list, so first, second and third point to nothing usable from here on.
    // More editing needs a new Load.
    EXPECT_EQ(list.GetEntryCount(), 0);
    EXPECT_EQ(list.GetCurrent(), nullptr);
}

TEST_F(TwOptionSetListTest, ChangedSetsAreWrittenInPlaceOrMoved) {
    TwOptionSetList list(events, &Options(), u"EventFilter");
    list.Load(nullptr);
    TwOptionSetEntry* own = list.FindEntry(mine->Uid);
    ASSERT_NE(own, nullptr);
    // Edited without touching state, to show that a move writes the working copy and not the
    // template as it was loaded.
    FilterOf(own)->Categories = u"a, b";
    own->local = false;  // unchanged otherwise: moves all the same
    TwOptionSetEntry* global = list.FindEntry(u"notin");
    ASSERT_NE(global, nullptr);
    FilterOf(global)->Title = u"changed";
    // Writing to a set does not tell its entry, so the state has to be raised by hand for a set
    // that stays in its place.
    global->state = TwOptionSetEntry::kChanged;
    // Copied by value before Store, which empties the list and takes own with it.
    const TwEventFilterOptions copy = *static_cast<TwEventFilterOptions*>(own->GetSet());
    EXPECT_TRUE(list.Store());

    // Out of office is rewritten in place and keeps index 0. Mine has left the folder and is
    // appended behind it at index 1, now without the star.
    EXPECT_EQ(Templates(events, u"EventFilter"), (std::vector<std::string>{"Out of office", "Mine"}));
    const TwEventFilterOptions* moved = Options().Templates.EventFilterOptionsTemplates.At(1);
    EXPECT_TRUE(moved->Equals(copy));  // every member, Uid included
    EXPECT_EQ(Options().Templates.EventFilterOptionsTemplates.At(0)->Title, UString(u"changed"));

    // And back into the folder.
    TwOptionSetList again(events, &Options(), u"EventFilter");
    again.Load(nullptr);
    // Flipping local is enough for the way back as well; the state stays as loaded.
    again.FindEntry(copy.Uid)->local = true;
    EXPECT_TRUE(again.Store());
    EXPECT_EQ(Templates(events, u"EventFilter"), (std::vector<std::string>{"Mine*", "Out of office"}));
    EXPECT_TRUE(events->Templates.EventFilterOptionsTemplates.At(0)->Equals(copy));
}

TEST_F(TwOptionSetListTest, StoreWithoutCurrentEntryWritesDefaults) {
    // The running settings are first filled from mine, so that the empty values checked below can
    // only come from Store.
    events->RunningOptions.EventFilter = mine->Uid;
    events->RunningOptions.EventFilterOptions.AssignMembers(*mine);
    TwOptionSetList list(events, &Options(), u"EventFilter");
    list.Load(nullptr);
    EXPECT_TRUE(list.Store());
    // A reference into the folder's own options, not into the list. It stays valid over both calls
    // of Store and is read again at the end of the test.
    const TwEventFilterOptions& running = events->RunningOptions.EventFilterOptions;
    EXPECT_TRUE(events->RunningOptions.EventFilter.IsEmpty());
    EXPECT_TRUE(running.Name.IsEmpty());
    EXPECT_TRUE(running.Uid.IsEmpty());
    EXPECT_TRUE(running.Title.IsEmpty());
    TwEventFilterOptions defaults;
    // Equals compares the Uid too, so the object to compare with needs the same empty Uid as the
    // running settings.
    defaults.Uid = UString();
    EXPECT_TRUE(running.Equals(defaults));
    // No template lost its Uid or was added.
    EXPECT_EQ(Templates(events, u"EventFilter"), (std::vector<std::string>{"Mine*", "Out of office"}));

    // With a current entry: its Uid and settings.
    TwOptionSetList chosen(events, &Options(), u"EventFilter");
    chosen.Load(nullptr);
    // The choice has to be made after Load, as it points to one of the loaded entries.
    chosen.SetCurrent(chosen.FindEntry(mine->Uid));
    EXPECT_TRUE(chosen.Store());
    EXPECT_EQ(events->RunningOptions.EventFilter, mine->Uid);
    EXPECT_TRUE(running.Equals(*mine));
}

// A name is free when it is not empty and no entry other than the one with ownUid bears it. So
// "Added" is taken for a stranger but free for the added entry itself.
TEST_F(TwOptionSetListTest, IsNameFree) {
    TwOptionSetList list(events, &Options(), u"EventFilter");
    list.Load(nullptr);
    TwOptionSetEntry* added = list.AddNew(u"Added", UString());
    // Marked but not stored, so the entry is still in the list and its name still blocks others.
    list.MarkRemoved(mine->Uid);
    struct Case {
        const char16_t* name;
        UString ownUid;
        bool free;
    };
    const Case cases[] = {
        {u"", UString(), false},
        {u"", added->GetSet()->Uid, false},
        {u"Added", UString(), false},
        {u"Added", added->GetSet()->Uid, true},  // its own name
        {u"Mine", added->GetSet()->Uid, false},  // removed, yet taken
        {u"Out of office", added->GetSet()->Uid, false},
        {u"Other", added->GetSet()->Uid, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.name)));
        EXPECT_EQ(list.IsNameFree(c.name, c.ownUid), c.free);
    }
}

TEST_F(TwOptionSetListTest, DefaultEntryHoldsTheRunningSettings) {
    // A title of its own makes the running settings differ from the defaults, which is what
    // RunningOptionsAreCustom reports.
    events->RunningOptions.EventFilterOptions.Title = u"running";
    TwOptionSetList list(events, &Options(), u"EventFilter");
    list.Load(nullptr);
    EXPECT_TRUE(list.RunningOptionsAreCustom());
    TwOptionSetEntry* entry = list.CreateDefaultEntry();
    ASSERT_NE(entry, nullptr);
    // The default entry goes to the front, ahead of the loaded sets, unlike the sets made by
    // AddNew.
    EXPECT_EQ(list.GetEntry(0), entry);
    EXPECT_EQ(list.GetDefault(), entry);
    EXPECT_TRUE(entry->readOnly);
    EXPECT_TRUE(entry->local);
    EXPECT_EQ(entry->state, TwOptionSetEntry::kNew);
    EXPECT_EQ(entry->GetSet()->Name, TwResId(TwOptionSetList::kDefaultEntryName).LoadUString());
    EXPECT_EQ(static_cast<TwFilterOptions*>(entry->GetSet())->Title, UString(u"running"));

    // Current and changed: it stays; not current: it goes.
    list.SetCurrent(entry);
    list.DropDefaultEntry();
    EXPECT_EQ(list.GetDefault(), entry);
    // With no current entry the next drop really removes the default one, so entry must not be
    // read after it.
    list.SetCurrent(nullptr);
    list.DropDefaultEntry();
    EXPECT_EQ(list.GetDefault(), nullptr);

    // Stored as current, its template lives until the list goes.
    UString defaultUid;
    {
        TwOptionSetList stored(events, &Options(), u"EventFilter");
        stored.Load(nullptr);
        TwOptionSetEntry* made = stored.CreateDefaultEntry();
        // The Uid is copied out because Store empties the list, and made is gone by the time the
        // template is looked up.
        defaultUid = made->GetSet()->Uid;
        stored.SetCurrent(made);
        EXPECT_TRUE(stored.Store());
        // The default entry counts as no choice: the running Uid stays empty while its settings,
        // here the title "running", are written.
        EXPECT_TRUE(events->RunningOptions.EventFilter.IsEmpty());
        EXPECT_EQ(events->RunningOptions.EventFilterOptions.Title, UString(u"running"));
        EXPECT_NE(TwOptionTemplateIterator(events, &Options(), u"EventFilter").Find(defaultUid), nullptr);
    }
    EXPECT_EQ(TwOptionTemplateIterator(events, &Options(), u"EventFilter").Find(defaultUid), nullptr);
}

// The state works on its own copy of the running options. Choices made through it show in the
// state, while the folder still says "notin" at the end.
TEST_F(TwOptionSetListTest, RunningChoiceGoesThroughTheState) {
    events->RunningOptions.EventFilter = u"notin";
    TwRunningOptionsState state(nullptr, *events);
    TwOptionSetList list(&state, u"EventFilter");
    list.Load(nullptr);
    const TwNamedOptions* choice = list.FindRunningChoice();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->Uid, UString(u"notin"));
    list.ApplyChoice(mine->Uid);
    EXPECT_EQ(state.GetValueText(u"EventFilter"), mine->Uid);
    EXPECT_EQ(state.GetRunningOptions().EventFilterOptions.Title, UString(u"mine"));
    // A Uid without a template clears the choice instead of leaving the former one.
    list.ApplyChoice(u"lost");
    EXPECT_TRUE(state.GetValueText(u"EventFilter").IsEmpty());

    // A list opened on a folder has no state behind it, so it reports no running choice and
    // ApplyChoice has no effect.
    TwOptionSetList without(events, &Options(), u"EventFilter");
    EXPECT_EQ(without.FindRunningChoice(), nullptr);
    without.ApplyChoice(mine->Uid);  // nothing to tell
    EXPECT_EQ(events->RunningOptions.EventFilter, UString(u"notin"));
}

// The source holds the default entry, Mine, Out of office and Added in this order, and the copy
// holds them backwards. Current and default entry are carried over as the copy's own entries, not
// as pointers into the source.
TEST_F(TwOptionSetListTest, AssignCopiesInReverseOrder) {
    TwOptionSetList list(events, &Options(), u"EventFilter");
    list.Load(nullptr);
    TwOptionSetEntry* added = list.AddNew(u"Added", UString());
    list.SetCurrent(list.FindEntry(mine->Uid));
    list.CreateDefaultEntry();
    TwOptionSetList copy;
    copy.Assign(list);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"Added", "Out of office", "Mine",
                                                     Narrow(TwResId(TwOptionSetList::kDefaultEntryName).LoadUString())}));
    ASSERT_NE(copy.GetCurrent(), nullptr);
    EXPECT_NE(copy.GetCurrent(), list.GetCurrent());
    EXPECT_EQ(copy.GetCurrent()->GetSet()->Uid, mine->Uid);
    ASSERT_NE(copy.GetDefault(), nullptr);
    EXPECT_EQ(copy.GetDefault()->GetSet()->Uid, list.GetDefault()->GetSet()->Uid);
    EXPECT_EQ(copy.FindEntry(added->GetSet()->Uid)->state, TwOptionSetEntry::kNew);
    // Shared prototype: a new set of the copy has the same defaults.
    TwOptionSetEntry* fromCopy = copy.AddNew(u"", UString());
    ASSERT_NE(fromCopy, nullptr);
    EXPECT_TRUE(copy.IsAtDefaults(*fromCopy->GetSet()));
}

TEST_F(TwOptionSetListTest, ListBoxLinesCarryTheUids) {
    gui::Dialog host(gui::Window(), 0);
    gui::ListBox box = gui::ListBox::Create(host.GetWindow(), 0);
    TwOptionSetList list(events, &Options(), u"EventFilter");
    // Given a box, Load fills it as well. The visible text is the name and the entry data is the
    // Uid, which is what selecting goes by.
    list.Load(&box);
    ASSERT_EQ(box.GetEntryCount(), 2);
    EXPECT_EQ(box.GetEntry(0), "Mine");
    EXPECT_EQ(gui::GetListEntryData(box, 0), Narrow(mine->Uid));
    EXPECT_EQ(gui::GetListEntryData(box, 1), "notin");

    // Two lines of one name stay apart by their uid.
    TwOptionSetEntry* twin = list.AddNew(u"Mine", UString());
    list.MarkRemoved(u"notin");
    list.SetCurrent(twin);
    box.Clear();
    list.FillListBox(box);
    ASSERT_EQ(box.GetEntryCount(), 2);  // the removed one is not shown
    EXPECT_EQ(box.GetSelectEntryPos(), 1);
    TwOptionSetList::SelectInListBox(mine->Uid, box);
    EXPECT_EQ(box.GetSelectEntryPos(), 0);
    // An unknown Uid leaves the selection where it was instead of clearing it.
    TwOptionSetList::SelectInListBox(u"nobody", box);
    EXPECT_EQ(box.GetSelectEntryPos(), 0);
}

}  // namespace
