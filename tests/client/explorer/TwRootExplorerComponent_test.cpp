// The root and servers nodes: the children they report, a rename of the
// root, the servers node's content, and the folders and servers they make.
#include "client/explorer/TwRootExplorerComponent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/explorer/RegisterExplorer.h"
#include "client/explorer/TwServersExplorerComponent.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwResId.h"
#include "explorer_node_support.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/dialogs/option_sets_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;
using explorer_test::MakeNode;
using explorer_test::RecordingEnvironment;
using explorer_test::RecordingListener;
using explorer_test::RunCommand;
using explorer_test::Text;

// The fixture base supplies Options() and the two folders events and tasks that the tests compare
// with. Each helper call makes a new node, and the caller's reference keeps it alive, so clearing
// that reference is how a test destroys a node.
class TwRootExplorerComponentTest : public dialogs_test::OptionSetDialogsFixture {
protected:
    binding::Reference<TwExplorerNode> Root() {
        return MakeNode(TwRootExplorerComponent::GetStaticClassInfo(), ".component:tw");
    }
    // The URL is the root's own URL, a slash, and the child text "cmbview?serveruid" that the root
    // reports when it is opened. A single server's URL is this text with "=" and its uid added.
    binding::Reference<TwExplorerNode> Servers() {
        return MakeNode(TwServersExplorerComponent::GetStaticClassInfo(), ".component:tw/cmbview?serveruid");
    }
    // The names are copied out in sequence order, so a comparison with this list pins the order of
    // the commands as well as their presence.
    std::vector<std::string> Commands(TwExplorerNode& node) {
        std::vector<std::string> names;
        const binding::Sequence commands = node.GetCommands();
        for (size_t i = 0; i < commands.Length(); ++i) names.push_back(Narrow(commands.Element<UString>(i)));
        return names;
    }
};

TEST_F(TwRootExplorerComponentTest, OpenReportsTheServersNodeThenEveryFolder) {
    const binding::Reference<TwExplorerNode> root = Root();
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*root, u"open", env);
    // A folder's child text carries its type and its uid. Both are needed to tell the folders
    // apart, and the servers entry comes before them whatever the folders are.
    EXPECT_EQ(env->children, (std::vector<std::string>{"cmbview?serveruid",
                                                       "cmbview?type=event&cfg=" + Narrow(events->Uid),
                                                       "cmbview?type=task&cfg=" + Narrow(tasks->Uid)}));
    EXPECT_EQ(env->finished, std::vector<std::string>{"open"});

    // The same root node is opened again after the list is emptied. The shorter result shows that
    // the children are read from the options at each open and not kept from the first one.
    Options().Environments.Clear();
    const binding::Reference<RecordingEnvironment> none(new RecordingEnvironment());
    RunCommand(*root, u"open", none);
    EXPECT_EQ(none->children, std::vector<std::string>{"cmbview?serveruid"});
}

TEST_F(TwRootExplorerComponentTest, TheServersNodeReportsTheServersLastFirst) {
    TwCalendarServerPathList& servers = Options().CalendarServers;
    // The list is emptied so that the three servers appended below are its whole content, whatever
    // the fixture put there.
    servers.Clear();
    std::vector<std::string> uids;
    for (const char16_t* name : {u"A", u"B", u"C"}) {
        TwCalendarServerPath* path = servers.Append();
        path->Name = name;
        // The test sets just the name. The uid is the one the appended entry already carries,
        // collected in list order so that index 0 is A and index 2 is C.
        uids.push_back(Narrow(path->Uid));
    }
    const binding::Reference<TwExplorerNode> node = Servers();
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"open", env);
    // The child text is just "=" and the uid because the desktop joins it to a URL that already
    // ends in "serveruid". The list order A, B, C comes out as C, B, A.
    EXPECT_EQ(env->children, (std::vector<std::string>{"=" + uids[2], "=" + uids[1], "=" + uids[0]}));
    EXPECT_EQ(env->finished, std::vector<std::string>{"open"});
}

TEST_F(TwRootExplorerComponentTest, RenamingTheRootSetsTheServiceNameAndStoresIt) {
    Options().ServiceName = u"Schedule";
    const binding::Reference<TwExplorerNode> root = Root();
    EXPECT_EQ(Text(root->GetPropertyValue(UString(u"Title"))), "Schedule");
    // The value of "Rename" is the name of another property, the one a rename has to write. Here
    // it leads to "Title", which is why the rename below sets that property.
    EXPECT_EQ(Text(root->GetPropertyValue(UString(u"Rename"))), "Title");
    const binding::Reference<RecordingListener> listener(new RecordingListener());
    // The listener is registered for "Title" alone, so exactly one line is expected for one
    // rename.
    root->AddChangeListener(UString(u"Title"), binding::Reference<binding::XPropertyChangeListener>(listener.get()));
    binding::Any title;
    title.SetString(UString(u"Team schedule"));
    // Writing the property has to do three things: change ServiceName, tell the listener the new
    // value, and save the configuration. The checks below take them in that order.
    root->SetPropertyValue(UString(u"Title"), title);
    EXPECT_EQ(Narrow(Options().ServiceName), "Team schedule");
    EXPECT_EQ(listener->heard, std::vector<std::string>{"Title=Team schedule"});
    // Releasing the session drops the options held in memory, so the next Options() call has to
    // read them back from disk. A name changed in memory alone would be lost here.
    TwClientSession::Release();
    EXPECT_EQ(Narrow(Options().ServiceName), "Team schedule");
}

TEST_F(TwRootExplorerComponentTest, TheNodesShowTheirContentCommandsAndMenus) {
    const binding::Reference<TwExplorerNode> root = Root();
    const binding::Reference<TwExplorerNode> servers = Servers();
    EXPECT_EQ(Commands(*root), (std::vector<std::string>{"open", "rename", "showPropertyDialog"}));
    // CreateServer is both a command and a menu entry of the servers node. The root's NewTask and
    // NewEvent stand in its menu below but not in its command list.
    EXPECT_EQ(Commands(*servers), (std::vector<std::string>{"open", "CreateServer", "showPropertyDialog"}));
    // The expected text is loaded from the resource instead of being spelled out, so the check
    // does not depend on the wording.
    EXPECT_EQ(Text(servers->GetPropertyValue(UString(u"Title"))), Narrow(TwResId(700).LoadUString()));
    // An empty value names no property to write, in step with the missing "rename" command in the
    // servers node's list above.
    EXPECT_EQ(Text(servers->GetPropertyValue(UString(u"Rename"))), "");
    EXPECT_EQ(Text(servers->GetPropertyValue(UString(u"ViewDescription"))), "QuorvelIcon;114");
    EXPECT_EQ(Text(root->GetPropertyValue(UString(u"ViewDescription"))), "QuorvelIcon;96");
    for (const auto& node : {root, servers}) {
        EXPECT_EQ(Text(node->GetPropertyValue(UString(u"TargetFrames"))), ";_document;_blank");
        bool folder = false;
        // The call's result tells whether the value holds a boolean at all, and the value itself
        // arrives through the argument. That starts as false, so a true can only have been put
        // there by the call.
        EXPECT_TRUE(node->GetPropertyValue(UString(u"IsFolder")).GetBool(folder));
        EXPECT_TRUE(folder);
    }
    // The value stays in a named variable because the pointer taken from it on the next line is
    // used further down.
    const binding::Any typeValue = servers->GetPropertyValue(UString(u"ContentType"));
    const auto* type = typeValue.ValueAs<desktop::ContentType>(desktop::ContentTypeType());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(Narrow(type->Type), "application/x-schedule-servers");

    // Turns each menu entry into one string of command, flags and text, so that a whole menu can
    // be compared at once. An entry with flags 4 and neither command nor text becomes "/4/".
    const auto entries = [](TwExplorerNode& node) {
        std::vector<std::string> out;
        const binding::Sequence menu = node.GetPopupMenu();
        for (size_t i = 0; i < menu.Length(); ++i) {
            const auto& entry = menu.Element<desktop::ExplorerMenuEntry>(i);
            out.push_back(Narrow(entry.Command) + "/" + std::to_string(entry.Flags) + "/" + Narrow(entry.Text));
        }
        return out;
    };
    EXPECT_EQ(entries(*root), (std::vector<std::string>{"/4/", "NewTask/0/" + Narrow(TwResId(500).LoadUString()),
                                                        "NewEvent/0/" + Narrow(TwResId(501).LoadUString()), "/4/",
                                                        "/4/"}));
    EXPECT_EQ(entries(*servers),
              (std::vector<std::string>{"CreateServer/0/" + Narrow(TwResId(702).LoadUString()), "/4/"}));
}

TEST_F(TwRootExplorerComponentTest, OnlyTheNewestRootAndServersNodesAreRemembered) {
    binding::Reference<TwExplorerNode> first = Root();
    binding::Reference<TwExplorerNode> second = Root();
    // Two roots are alive at this point, and the one made later is the one remembered.
    EXPECT_EQ(TwExplorerNode::GetCurrentRoot(), second.get());
    // Destroying the older node must not wipe the memory of the newer one, so a node may forget
    // the current root only if it is that root itself.
    first.Clear();
    EXPECT_EQ(TwExplorerNode::GetCurrentRoot(), second.get());
    // Dropping the last reference leaves null behind and not a pointer to a destroyed node. It
    // also shows that being remembered does not keep a node alive.
    second.Clear();
    EXPECT_EQ(TwExplorerNode::GetCurrentRoot(), nullptr);

    binding::Reference<TwExplorerNode> servers = Servers();
    EXPECT_EQ(TwExplorerNode::GetCurrentServers(), servers.get());
    servers.Clear();
    EXPECT_EQ(TwExplorerNode::GetCurrentServers(), nullptr);
}

TEST_F(TwRootExplorerComponentTest, ANewFolderIsAnnouncedOnTheRootOnlyWhenConfirmed) {
    // The registration is made once for the four cases and undone after the loop, before the
    // session is released.
    RegisterExplorer();
    struct Case {
        const char16_t* command;
        std::vector<std::string> steps;
        // The type is used twice: it is the expected part of the child text, and a null marks a
        // case whose dialog is cancelled.
        const char* type;
    };
    // The order counts for the last check of this test: Errands is confirmed before Meetings, so
    // they are stored in that order behind the fixture's two folders.
    const Case cases[] = {{u"NewTask", {"!Name=Errands", "!Ok"}, "task"},
                          {u"NewEvent", {"!Name=Meetings", "!Ok"}, "event"},
                          {u"NewTask", {"!Cancel"}, nullptr},
                          {u"NewEvent", {"!Cancel"}, nullptr}};
    const binding::Reference<TwExplorerNode> root = Root();
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.command)) + (c.type ? " confirmed" : " cancelled"));
        // Each case gets its own listener, taken off again after the command. An announcement from
        // an earlier case therefore cannot be counted in a later one.
        const binding::Reference<RecordingListener> listener(new RecordingListener());
        root->AddChangeListener(UString(u"NewChild"), binding::Reference<binding::XPropertyChangeListener>(listener.get()));
        // The count before the command is also the index a new folder will get. In the first case
        // it is 2, so the folder is found at index 2 and the count becomes 3.
        const uint16_t before = Options().Environments.Count();
        // The script has to be queued before the command runs, because the dialog opens and closes
        // inside RunCommand.
        gui::test::ScriptDialog(c.steps);
        const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
        RunCommand(*root, c.command, env);
        // A cancelled dialog still finishes its command. The desktop is told of the end in both
        // outcomes, and only the folder count and the listener show the difference.
        EXPECT_EQ(env->finished, std::vector<std::string>{Narrow(UString(c.command))});
        root->RemoveChangeListener(UString(u"NewChild"), binding::Reference<binding::XPropertyChangeListener>(listener.get()));
        if (c.type == nullptr) {
            EXPECT_EQ(Options().Environments.Count(), before);
            EXPECT_TRUE(listener->heard.empty());
            continue;
        }
        // A fatal check, because the entry at index before is dereferenced next.
        ASSERT_EQ(Options().Environments.Count(), before + 1);
        const TwEnvironmentOptions& made = *Options().Environments.At(before);
        // The announced text has the same form as the one "open" reports for a folder, so a
        // listener can treat a new child like one it was given earlier.
        EXPECT_EQ(listener->heard, std::vector<std::string>{std::string("NewChild=cmbview?type=") + c.type + "&cfg=" +
                                                             Narrow(made.Uid)});
    }
    (void)gui::test::TakeDialogLog();
    UnregisterExplorer();
    // The confirmed folders are stored.
    TwClientSession::Release();
    std::vector<std::string> stored;
    for (uint16_t i = 0; i < Options().Environments.Count(); ++i)
        stored.push_back(Narrow(Options().Environments.At(i)->Name));
    // Names are read from the reloaded options. The two cancelled cases leave no trace, and the
    // confirmed folders stand after the existing ones.
    EXPECT_EQ(stored, (std::vector<std::string>{"Events", "Tasks", "Errands", "Meetings"}));
}

TEST_F(TwRootExplorerComponentTest, ACancelledServerDialogAddsAndAnnouncesNothing) {
    const binding::Reference<TwExplorerNode> servers = Servers();
    const binding::Reference<RecordingListener> listener(new RecordingListener());
    servers->AddChangeListener(UString(u"NewChild"), binding::Reference<binding::XPropertyChangeListener>(listener.get()));
    const uint16_t before = Options().CalendarServers.Count();
    // A name is typed before the cancel, so the test also covers input that has to be thrown away
    // and not just an untouched dialog.
    gui::test::ScriptDialog({"!Name=Team", "!Cancel"});
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*servers, u"CreateServer", env);
    EXPECT_EQ(env->finished, std::vector<std::string>{"CreateServer"});
    EXPECT_EQ(Options().CalendarServers.Count(), before);
    EXPECT_TRUE(listener->heard.empty());
    // A missing file proves that no save was made. Comparing the server count alone would not
    // notice a needless write of unchanged options.
    EXPECT_FALSE(std::filesystem::exists(TwClientSession::GetConfigFilePath()));
}

TEST_F(TwRootExplorerComponentTest, ThePropertyDialogsSaveOnlyWhatTheRootConfirms) {
    Options().ServiceName = u"Schedule";
    const binding::Reference<TwExplorerNode> root = Root();
    const binding::Reference<TwExplorerNode> servers = Servers();
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    const std::string saved = TwClientSession::GetConfigFilePath();

    // First round: the root's dialog is changed and then cancelled, so neither the option nor the
    // disk may show the new name.
    gui::test::ScriptDialog({"!Name=Renamed", "!Cancel"});
    RunCommand(*root, u"showPropertyDialog", env);
    EXPECT_EQ(Narrow(Options().ServiceName), "Schedule");
    EXPECT_FALSE(std::filesystem::exists(saved));

    // Second round: the servers node's dialog is confirmed, and even so no file may appear, since
    // it holds nothing to store.
    gui::test::ScriptDialog({"!Ok"});
    RunCommand(*servers, u"showPropertyDialog", env);
    EXPECT_FALSE(std::filesystem::exists(saved));

    // Third round: the root's dialog is confirmed. The option, the title shown by the existing
    // node and the file on disk have to follow together.
    gui::test::ScriptDialog({"!Name=Renamed", "!Ok"});
    RunCommand(*root, u"showPropertyDialog", env);
    EXPECT_EQ(Narrow(Options().ServiceName), "Renamed");
    EXPECT_EQ(Text(root->GetPropertyValue(UString(u"Title"))), "Renamed");
    EXPECT_TRUE(std::filesystem::exists(saved));
    // One environment served the three commands, so the cancelled round and the round that stored
    // nothing are counted as finished too.
    EXPECT_EQ(env->finished, std::vector<std::string>(3, "showPropertyDialog"));
    (void)gui::test::TakeDialogLog();
}

}  // namespace
