// The folder node: which folder a URL shows, the standard-folder mark,
// deleting (refused while a view shows the folder; the node's own entry
// by address), the property dialog, a node whose entry went away, and the
// explorer's changes stored at once (undone when the save fails).
#include "client/explorer/TwFolderExplorerComponent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/explorer/RegisterExplorer.h"
#include "client/explorer/TwRootExplorerComponent.h"

#include "client/options/TwEnvironmentListener.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwResId.h"
#include "explorer_node_support.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/dialogs/option_sets_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;
using explorer_test::Bool;
using explorer_test::BoxesShownLater;
using explorer_test::MakeNode;
using explorer_test::RecordingEnvironment;
using explorer_test::RecordingListener;
using explorer_test::RunCommand;
using explorer_test::Text;

// Stands in for an open view. Registering it on a folder's entry is what makes the folder count as
// shown, and the counter lets a test tell a stored change from a cancelled one.
class ViewListener final : public TwEnvironmentListener {
public:
    void EnvironmentChanging() override {}
    void EnvironmentChanged() override { ++changed; }
    int changed = 0;
};

class TwFolderExplorerComponentTest : public dialogs_test::OptionSetDialogsFixture {
protected:
    // Names the folder by both type and uid, so the node can find this entry even when another
    // folder has the same type.
    static std::string Url(const TwEnvironmentOptions& folder) {
        return "cmbview?type=" + Narrow(folder.Type) + "&cfg=" + Narrow(folder.Uid);
    }
    // Makes a node and binds it to the entry through its URL, the only link between the two. A
    // refused URL marks the test as failed, but the node is still returned.
    static binding::Reference<TwExplorerNode> Folder(const TwEnvironmentOptions& folder) {
        binding::Reference<TwExplorerNode> node = MakeNode(TwFolderExplorerComponent::GetStaticClassInfo());
        EXPECT_TRUE(node->SetOwnURL(binding::Wide(".component:tw/" + Url(folder))));
        return node;
    }
    // Reads the flags of the standard-folder menu entry: kMenuEntryChecked on the standard folder,
    // 0 on another one. It also checks the menu's shape on each call, so a node without an entry
    // must still offer the command and the separator after it.
    static int32_t StandardFlags(TwExplorerNode& node) {
        const binding::Sequence menu = node.GetPopupMenu();
        EXPECT_EQ(menu.Length(), 2U);
        EXPECT_EQ(Narrow(menu.Element<desktop::ExplorerMenuEntry>(0).Command), "MakeStandardEnvironment");
        EXPECT_EQ(menu.Element<desktop::ExplorerMenuEntry>(1).Flags, desktop::kMenuEntrySeparator);
        return menu.Element<desktop::ExplorerMenuEntry>(0).Flags;
    }
};

TEST_F(TwFolderExplorerComponentTest, TheUrlChoosesTheFolderShown) {
    TwEnvironmentOptions* other = Options().Environments.Append();
    other->SetUpDefaults(TwEnvironmentOptions::kEventType);
    // The type is changed after the event defaults are set, which gives a folder of neither
    // built-in kind. Its content type is then expected to follow the type's own text, while its
    // icon stays the one of an event folder.
    other->Type = u"journal";
    other->Name = u"Journal";
    // The first case names no cfg, so the standard folder is set to a task folder before that URL
    // is resolved.
    Options().DefaultEnvironmentUid = tasks->Uid;
    struct Case {
        std::string url;
        bool found;
        const char* title;
        const char* type;
        const char* icon;
    };
    // The last case has a known type but a uid no folder has. It must be refused and not fall back
    // to the Tasks folder of the same type; its title, type and icon are then empty.
    const Case cases[] = {
        {"cmbview?type=task", true, "Tasks", "application/x-schedule-task", "QuorvelIcon;97"},
        {Url(*events), true, "Events", "application/x-schedule-event", "QuorvelIcon;98"},
        {Url(*other), true, "Journal", "application/x-schedule-journal", "QuorvelIcon;98"},
        {"cmbview?type=task&cfg=nosuchfolder", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const binding::Reference<TwExplorerNode> node = MakeNode(TwFolderExplorerComponent::GetStaticClassInfo());
        EXPECT_EQ(node->SetOwnURL(binding::Wide(".component:tw/" + c.url)), c.found);
        // The node keeps the URL it was given even when no folder was found for it.
        EXPECT_EQ(Narrow(node->GetOwnURL()), ".component:tw/" + c.url);
        EXPECT_EQ(Text(node->GetPropertyValue(UString(u"Title"))), c.title);
        const binding::Any typeValue = node->GetPropertyValue(UString(u"ContentType"));
        const auto* type = typeValue.ValueAs<desktop::ContentType>(desktop::ContentTypeType());
        // A node without a folder must still give a ContentType value, only with an empty type.
        // The assertion stops the test before the pointer is used.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(Narrow(type->Type), c.type);
        EXPECT_EQ(Text(node->GetPropertyValue(UString(u"ViewDescription"))), c.icon);
        EXPECT_EQ(Text(node->GetPropertyValue(UString(u"TargetFrames"))), ";_top;_blank");
        // This property gives the name of the property a rename has to write. It and the target
        // frames are the same whether or not a folder was found.
        EXPECT_EQ(Text(node->GetPropertyValue(UString(u"Rename"))), "Title");
    }
}

TEST_F(TwFolderExplorerComponentTest, AFolderWithoutANameShowsTheNameOfItsKind) {
    events->Name = UString();
    // A name of one blank counts as no name, just like the empty one above.
    tasks->Name = u" ";
    EXPECT_EQ(Text(Folder(*events)->GetPropertyValue(UString(u"Title"))), "Events");
    EXPECT_EQ(Text(Folder(*tasks)->GetPropertyValue(UString(u"Title"))), "Tasks");
}

TEST_F(TwFolderExplorerComponentTest, TheStandardFolderIsCheckedAndCanBeChosen) {
    Options().DefaultEnvironmentUid = events->Uid;
    // Both nodes are made before the command runs and are asked again afterwards. The mark must
    // therefore come from the options at the time the menu is built, not from what a node saw when
    // it was made.
    const binding::Reference<TwExplorerNode> eventNode = Folder(*events);
    const binding::Reference<TwExplorerNode> taskNode = Folder(*tasks);
    EXPECT_EQ(StandardFlags(*eventNode), desktop::kMenuEntryChecked);
    EXPECT_EQ(StandardFlags(*taskNode), 0);
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*taskNode, u"MakeStandardEnvironment", env);
    EXPECT_EQ(env->finished, std::vector<std::string>{"MakeStandardEnvironment"});
    EXPECT_EQ(Options().DefaultEnvironmentUid, tasks->Uid);
    // Choosing one folder takes the mark off the other without touching that node.
    EXPECT_EQ(StandardFlags(*eventNode), 0);
    EXPECT_EQ(StandardFlags(*taskNode), desktop::kMenuEntryChecked);
}

TEST_F(TwFolderExplorerComponentTest, AFolderAViewShowsIsNotDeleted) {
    ViewListener view;
    // This registration alone puts the folder in use; without it the delete below would go
    // through.
    events->AddListener(&view);
    const binding::Reference<TwExplorerNode> node = Folder(*events);
    const uint16_t before = Options().Environments.Count();
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"delete", env, Bool(true));
    EXPECT_EQ(Options().Environments.Count(), before);
    // A refusal has to end the command as aborted. If it were reported as finished, the caller
    // would take the folder for deleted.
    EXPECT_TRUE(env->finished.empty());
    EXPECT_EQ(env->aborted, std::vector<std::string>{"delete"});
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].resId, TwFolderExplorerComponent::kInUseText);
    EXPECT_EQ(boxes[0].text, Narrow(TwResId(TwFolderExplorerComponent::kInUseText).LoadUString()));
    // The listener is a local object registered by address, so it is taken off the folder before
    // it goes out of scope.
    events->RemoveListener(&view);
}

TEST_F(TwFolderExplorerComponentTest, DeleteRemovesTheNodesOwnEntryOfTwoAlike) {
    struct Case {
        const char* name;
        bool sameUid;
    };
    for (const Case c : {Case{"same name", false}, Case{"same name and uid", true}}) {
        SCOPED_TRACE(c.name);
        TwEnvironmentOptionsList& folders = Options().Environments;
        // Starts each case from an empty list, so that the two folders made here are the only ones
        // and a count of 1 proves that exactly one was removed.
        folders.Clear();
        TwEnvironmentOptions* first = folders.Append();
        first->SetUpDefaults(TwEnvironmentOptions::kTaskType);
        first->Name = u"Same";
        // The copy takes over the uid as well. The case with equal uids relies on that; the other
        // case gives the copy a uid of its own.
        TwEnvironmentOptions* second = folders.Append(*first);
        if (!c.sameUid) second->Uid = u"second-uid";
        // Told apart by a field the node never reads.
        first->CalendarName = u"first";
        second->CalendarName = u"second";
        // With equal uids the URL finds the later entry.
        TwEnvironmentOptions* own = c.sameUid ? second : first;
        const binding::Reference<TwExplorerNode> node = Folder(*own);
        const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
        RunCommand(*node, u"delete", env, Bool(true));
        EXPECT_EQ(env->finished, std::vector<std::string>{"delete"});
        ASSERT_EQ(folders.Count(), 1);
        // What remains is the entry the node did not show. With different uids the node holds the
        // first, so "second" is left; with equal uids it holds the second, so "first" is left. A
        // delete that searched by name or uid could take the wrong one.
        EXPECT_EQ(Narrow(folders.At(0)->CalendarName), c.sameUid ? "first" : "second");
    }
}

TEST_F(TwFolderExplorerComponentTest, ANodeWhoseEntryWentAwayTouchesNothing) {
    struct Case {
        const char* how;
        bool byDelete;
    };
    for (const Case c : {Case{"deleted by the node", true}, Case{"removed elsewhere", false}}) {
        SCOPED_TRACE(c.how);
        TwEnvironmentOptionsList& folders = Options().Environments;
        TwEnvironmentOptions* gone = folders.Append();
        gone->SetUpDefaults(TwEnvironmentOptions::kEventType);
        gone->Name = u"Gone";
        // A copy, because the entry that owns the uid is freed before it is compared again.
        const UString uid = gone->Uid;
        const binding::Reference<TwExplorerNode> node = Folder(*gone);
        const uint16_t before = folders.Count();
        if (c.byDelete) {
            const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
            RunCommand(*node, u"delete", env, Bool(true));
        } else {
            // The folder was appended last, so it sits at the count less one: with three folders
            // that is index 2.
            folders.Remove(static_cast<uint16_t>(before - 1));
        }
        ASSERT_EQ(folders.Count(), before - 1);
        // Both ways of losing the entry must leave the node with a null pointer, also when the
        // node had no part in the removal. The cast holds because Folder makes its nodes from this
        // component's class info.
        EXPECT_EQ(static_cast<TwFolderExplorerComponent&>(*node).GetEnvironment(), nullptr);
        // Points the standard folder at the uid that is gone. The unchecked flag below then shows
        // that the mark needs a living entry and not just an equal uid.
        Options().DefaultEnvironmentUid = uid;
        // Each of these would read or write the freed entry.
        binding::Any title;
        title.SetString(UString(u"Renamed"));
        node->SetPropertyValue(UString(u"Title"), title);
        EXPECT_EQ(StandardFlags(*node), 0);
        const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
        for (const char16_t* command : {u"MakeStandardEnvironment", u"showPropertyDialog", u"prepareMenu"}) {
            RunCommand(*node, command, env);
        }
        RunCommand(*node, u"delete", env, Bool(true));
        // Three commands from the loop and the delete. With no entry left they have nothing to do,
        // yet each must still report its end as finished.
        EXPECT_EQ(env->finished.size(), 4U);
        EXPECT_EQ(folders.Count(), before - 1);
        EXPECT_EQ(Options().DefaultEnvironmentUid, uid);
    }
    // The property dialog command ran once per case and must not have opened a dialog for a
    // missing folder.
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());
}

TEST_F(TwFolderExplorerComponentTest, ARenameAndTheDialogWriteTheFolder) {
    ViewListener view;
    tasks->AddListener(&view);
    const binding::Reference<TwExplorerNode> node = Folder(*tasks);
    const binding::Reference<RecordingListener> listener(new RecordingListener());
    node->AddChangeListener(UString(u"Title"), binding::Reference<binding::XPropertyChangeListener>(listener.get()));

    binding::Any title;
    title.SetString(UString(u"Chores"));
    node->SetPropertyValue(UString(u"Title"), title);
    EXPECT_EQ(Narrow(tasks->Name), "Chores");
    // The rename was saved; what follows shows when the dialog saves.
    EXPECT_TRUE(std::filesystem::remove(TwClientSession::GetConfigFilePath()));

    // The script is queued before the command, because the dialog runs inside it and takes its
    // steps from there.
    gui::test::ScriptDialog({"!Cancel"});
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"showPropertyDialog", env);
    // Still zero after a rename and a cancelled dialog: the rename does not notify the folder's
    // views, and neither does Cancel.
    EXPECT_EQ(view.changed, 0);
    // The file was removed above, so its absence proves that Cancel did not save.
    EXPECT_FALSE(std::filesystem::exists(TwClientSession::GetConfigFilePath()));

    gui::test::ScriptDialog({"!Name=Errands", "!Ok"});
    RunCommand(*node, u"showPropertyDialog", env);
    EXPECT_EQ(env->finished, (std::vector<std::string>{"showPropertyDialog", "showPropertyDialog"}));
    EXPECT_EQ(Narrow(tasks->Name), "Errands");
    EXPECT_EQ(Text(node->GetPropertyValue(UString(u"Title"))), "Errands");
    // Exactly two entries, one for the rename and one for the dialog's Ok; the cancelled dialog
    // must not announce a title.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"Title=Chores", "Title=Errands"}));
    EXPECT_EQ(view.changed, 1);
    EXPECT_TRUE(std::filesystem::exists(TwClientSession::GetConfigFilePath()));
    (void)gui::test::TakeDialogLog();
    tasks->RemoveListener(&view);
}

// Each change a person makes in the explorer is in the configuration read
// back from disk. While saves fail it is told with the reason and undone:
// a command is aborted, a rename throws (the desktop shows it and keeps
// the old name), a new folder is taken out again and not announced.
TEST_F(TwFolderExplorerComponentTest, TheExplorersChangesAreStoredOrToldAndUndone) {
    RegisterExplorer();
    // A copy, since the session is released after each case and the tasks pointer of the fixture
    // must not be used from then on. Each case looks its folder up again by this uid.
    const UString uid = tasks->Uid;
    Options().DefaultEnvironmentUid = events->Uid;
    // Puts the starting state on disk, so that a later reload differs from it only by the changes
    // made in the cases.
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    struct Case {
        const char* change;
        // Does the change on the tasks folder's node, or on the root, as the
        // desktop does.
        std::function<void(TwExplorerNode& folder, RecordingEnvironment& env)> run;
        const char* command;  // the command that ends, or empty
        // Tells whether the change is present in the given options. Each case asks four times:
        // before, after the failed save, after the good one and after reading back. The answers
        // must be no, no, yes, yes.
        std::function<bool(TwOptions& options)> done;
    };
    const auto named = [](const char16_t* name) {
        // The inner function keeps only the pointer to the name, which stays valid because the
        // callers pass string literals.
        return [name](TwOptions& options) {
            for (uint16_t i = 0; i < options.Environments.Count(); ++i)
                if (options.Environments.At(i)->Name == UString(name)) return true;
            return false;
        };
    };
    const Case cases[] = {
        {"rename",
         [](TwExplorerNode& folder, RecordingEnvironment&) {
             binding::Any title;
             title.SetString(UString(u"Chores"));
             // Asks the node which property a rename writes instead of naming it, so the Rename
             // property is tested along the way.
             folder.SetPropertyValue(binding::Wide(Text(folder.GetPropertyValue(UString(u"Rename")))), title);
         },
         "", named(u"Chores")},
        {"standard folder",
         [](TwExplorerNode& folder, RecordingEnvironment& env) {
             RunCommand(folder, u"MakeStandardEnvironment", binding::Reference<RecordingEnvironment>(&env));
         },
         "MakeStandardEnvironment", [&uid](TwOptions& options) { return options.DefaultEnvironmentUid == uid; }},
        {"new folder",
         [](TwExplorerNode&, RecordingEnvironment& env) {
             // Queued inside the function because it runs twice per case, and each run opens a
             // dialog that uses up one script.
             gui::test::ScriptDialog({"!Name=Errands", "!Ok"});
             const binding::Reference<TwExplorerNode> root =
                 MakeNode(TwRootExplorerComponent::GetStaticClassInfo(), ".component:tw");
             RunCommand(*root, u"NewTask", binding::Reference<RecordingEnvironment>(&env));
         },
         "", named(u"Errands")},
        // Last: the folder is gone afterwards.
        {"delete",
         [](TwExplorerNode& folder, RecordingEnvironment& env) {
             RunCommand(folder, u"delete", binding::Reference<RecordingEnvironment>(&env), Bool(true));
         },
         "delete", [&uid](TwOptions& options) { return options.FindEnvironment(uid) == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The new folder case has an empty command as well, so the command alone does not tell
        // which case expects an exception.
        const bool rename = *c.command == '\0' && std::string(c.change) == "rename";
        {
            // The folder pointer and the node live only in this block. They are gone before the
            // session is released, which takes the options with it.
            TwEnvironmentOptions* folder = Options().FindEnvironment(uid);
            ASSERT_NE(folder, nullptr);
            const binding::Reference<TwExplorerNode> node = Folder(*folder);
            const std::string title = Text(node->GetPropertyValue(UString(u"Title")));
            const uint16_t before = Options().Environments.Count();
            // If the change were already there, the checks after the runs would prove nothing.
            ASSERT_FALSE(c.done(Options()));

            TwClientSession::FailSavesForTest(true);
            const binding::Reference<RecordingEnvironment> failed(new RecordingEnvironment());
            if (rename) {
                try {
                    c.run(*node, *failed);
                    ADD_FAILURE() << "a rename that was not stored passed";
                } catch (const binding::Exception& e) {
                    // A rename has no command to abort, so the exception is the only way to report
                    // it, and it must carry the reason of the failed save.
                    EXPECT_NE(Narrow(e.Message()).find("saves are made to fail"), std::string::npos);
                }
            } else {
                c.run(*node, *failed);
                // The message is not shown during the command itself, so it is collected by the
                // helper that waits for boxes shown later.
                const std::vector<gui::test::MessageBoxRecord> boxes = BoxesShownLater();
                ASSERT_EQ(boxes.size(), 1U);
                EXPECT_EQ(boxes[0].resId, TwClientSession::kSaveFailedText);
                EXPECT_NE(boxes[0].text.find("saves are made to fail"), std::string::npos);
            }
            TwClientSession::FailSavesForTest(false);
            if (*c.command != '\0') EXPECT_EQ(failed->aborted, std::vector<std::string>{c.command});
            EXPECT_FALSE(c.done(Options()));
            // An undone new folder is out of the list again and an undone delete is back in it.
            EXPECT_EQ(Options().Environments.Count(), before);
            // The same node must still show the folder with its old title, also after a delete
            // that was taken back.
            EXPECT_EQ(Text(node->GetPropertyValue(UString(u"Title"))), title);

            const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
            // Repeats the change on the same node with saves working, which shows that the failed
            // attempt left nothing behind that blocks it.
            c.run(*node, *env);
            if (*c.command != '\0') EXPECT_EQ(env->finished, std::vector<std::string>{c.command});
            EXPECT_TRUE(c.done(Options()));
        }
        // Read back from disk; the next case goes on from there.
        TwClientSession::Release();
        EXPECT_TRUE(c.done(Options()));
    }
    (void)gui::test::TakeDialogLog();
    UnregisterExplorer();
}

}  // namespace
