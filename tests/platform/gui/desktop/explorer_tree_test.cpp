// The explorer tree against small fake nodes: URLs and classes of the
// children a node reports, their order and icons, "open" once, followed
// announcements, the context menu, rename, delete, errors and late reports.
#include "platform/gui/desktop/explorer_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/desktop/explorer_url.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using desktop::ExplorerTree;

// FakeWorld below keeps pointers to nodes, while the node's methods use FakeWorld, so the class
// has to be named before either is defined.
class FakeNode;

// What the fake nodes show and what happened to them.
struct FakeWorld {
    // The key is a parent's full URL, but the values are the short texts a node reports; they
    // become URLs when joined to the parent.
    std::map<std::string, std::vector<std::string>> children;  // reported by "open", by URL
    std::map<std::string, std::string> titles;                 // by URL
    std::set<std::string> refused;                             // SetOwnURL says false
    std::string throwing;                                      // a command that throws
    std::string onDelete;                                      // "gone", "abort", else it stays
    bool asynchronous = false;                                 // "open" reports later
    std::vector<std::string> made;                             // "class URL"
    std::vector<std::string> ran;                              // "URL command"
    // These pointers own nothing. A node enters itself in SetOwnURL and takes itself out in its
    // destructor, so a missing entry means that the node has been released.
    std::map<std::string, FakeNode*> nodes;                    // live ones, by URL
    // Holding the reference keeps the environment usable after Execute has returned, so a test can
    // send the reports itself.
    Reference<desktop::XExplorerCommandEnvironment> pending;   // of the last asynchronous "open"
};
// The service factories hand a node its kind and nothing else, so nodes reach the test's data
// through this pointer. The fixture sets it before a node can be made and clears it last in
// TearDown.
FakeWorld* gWorld = nullptr;

Any Text(const std::string& text) {
    Any any;
    any.SetString(binding::Wide(text));
    return any;
}

// One class plays all five kinds of node. The kind comes with the constructor, the URL later
// through SetOwnURL, which also fills in the properties; until that call has succeeded,
// GetPropertyValue throws for names nobody has set.
class FakeNode final : public binding::RemoteObject,
                       public desktop::XExplorerContent,
                       public desktop::XExplorerCommands,
                       public binding::XPropertyAccessor {
public:
    explicit FakeNode(desktop::ExplorerNodeKind kind) : kind_(kind) {}
    // Several nodes can have had the same URL, but the map holds the first. The comparison with
    // this keeps a dying probe from removing the entry of the node that is still shown. The null
    // check covers a node released after TearDown.
    ~FakeNode() override {
        if (gWorld == nullptr) return;
        const auto found = gWorld->nodes.find(url_);
        if (found != gWorld->nodes.end() && found->second == this) gWorld->nodes.erase(found);
    }

    // Every interface forwards to the one count in RemoteObject, so a reference taken through any
    // of them keeps the whole node alive.
    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    // Each interface is a separate base with its own XInterface part, so the cast has to name the
    // base that belongs to the key; a plain conversion from this would be ambiguous. Unknown keys
    // go on to RemoteObject.
    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (key == desktop::ExplorerContentKey()) out = Reference<binding::XInterface>(static_cast<XExplorerContent*>(this));
        else if (key == desktop::ExplorerCommandsKey())
            out = Reference<binding::XInterface>(static_cast<XExplorerCommands*>(this));
        else if (key == binding::keys::kXPropertyAccessor)
            out = Reference<binding::XInterface>(static_cast<XPropertyAccessor*>(this));
        else return RemoteObject::queryInterface(key, out);
        return true;
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    UString GetOwnURL() override { return binding::Wide(url_); }
    bool SetOwnURL(const UString& url) override {
        url_ = binding::Narrow(url);
        // Recorded before the refusal below, so refused nodes count in made as well. The first 11
        // characters are the prefix "kelvarn.Tw.", which leaves for example
        // "TwRootExplorerComponent .component:tw".
        gWorld->made.push_back(binding::Narrow(desktop::ExplorerServiceName(kind_)).substr(11) + " " + url_);
        // Returning here leaves a refused node without properties and out of the nodes map.
        if (gWorld->refused.count(url_) != 0) return false;
        gWorld->nodes.emplace(url_, this);  // the first of a URL; later ones are the desktop's probes
        const auto title = gWorld->titles.find(url_);
        values_["Title"] = Text(title != gWorld->titles.end() ? title->second : url_);
        const bool folder = kind_ == desktop::ExplorerNodeKind::kFolder;
        // This is the first sort key: "0" puts the servers node ahead of the folders with "1",
        // whatever their titles are.
        values_["MessageId"] = Text(folder ? "1" : "0");
        // The icon number stands after the semicolon. It is the kind's value plus 90, so the tests
        // can tell from the number which kind asked for an icon: 91 for the root, 95 for a folder.
        values_["ViewDescription"] = Text("QuorvelIcon;" + std::to_string(static_cast<int>(kind_) + 90));
        // The value is the name of the property a rename writes to, not a title. Empty means that
        // the node cannot be renamed.
        values_["Rename"] = Text(kind_ == desktop::ExplorerNodeKind::kServers ? "" : "Title");
        Any hasFolder;
        hasFolder.SetBool(kind_ != desktop::ExplorerNodeKind::kUser);
        values_["HasFolder"] = hasFolder;
        const desktop::SortingInfo sorting[] = {{u"MessageId", true}, {u"Title", true}};
        Any order;
        order.SetSequence(binding::Sequence(desktop::SortingInfoType(), sorting, 2));
        values_["Sorting"] = order;
        // Menu ids are positions counted from 1 with the separator included: Checked is 1, the
        // separator 2, Disabled 3 and Go 4.
        const desktop::ExplorerMenuEntry entries[] = {
            {u"Checked", u"check", {}, 0, desktop::kMenuEntryChecked, 0},
            {{}, {}, {}, 0, desktop::kMenuEntrySeparator, 0},
            {u"Disabled", u"off", {}, 0, desktop::kMenuEntryDisabled, 0},
            {u"Go", u"go", {}, 0, 0, 0},
        };
        Any menu;
        menu.SetSequence(binding::Sequence(desktop::ExplorerMenuEntryType(), entries, 4));
        values_["PopupMenu"] = menu;
        return true;
    }

    binding::Sequence GetCommands() override {
        const UString names[] = {u"open", u"showPropertyDialog", u"delete", u"go"};
        return binding::Sequence(binding::StringType(), names, 4);
    }
    // Runs a command the way the world's switches tell it to. Reports go to the environment during
    // the call, except for an asynchronous "open", where the test makes them afterwards.
    void Execute(const UString& command, const Any& argument,
                 const Reference<desktop::XExplorerCommandEnvironment>& environment) override {
        const std::string name = binding::Narrow(command);
        bool flag = false;
        // Logged before anything can fail, so a command that throws is in the log too. " true" is
        // added when the argument holds a bool that is true; an argument without a bool leaves
        // flag false.
        gWorld->ran.push_back(url_ + " " + name + (argument.GetBool(flag) && flag ? " true" : ""));
        // Thrown before any report, so the environment hears neither of a child nor of an end.
        if (name == gWorld->throwing) throw binding::IllegalArgumentException(u"no such thing", 0);
        const desktop::ExplorerCommandEvent event = desktop::MakeCommandEvent(this, command, argument);
        if (name == "open" && gWorld->asynchronous) {
            gWorld->pending = environment;
            return;
        }
        // The flag is part of the condition: a "delete" without true changes nothing here and
        // simply finishes. Returning after the abort keeps CommandFinished from following it.
        if (name == "delete" && flag && gWorld->onDelete == "abort") {
            environment->CommandAborted(event);
            return;
        }
        // From now on a node given this URL refuses it, which is how a probe learns that the thing
        // is gone. It has to happen before CommandFinished below, because the tree is expected to
        // have dropped the node by the time Delete returns.
        if (name == "delete" && flag && gWorld->onDelete == "gone") gWorld->refused.insert(url_);
        if (name == "open") {
            // Indexing makes an empty list for a URL without children, so such an "open" just
            // finishes. Nodes made during ChildFound don't touch this list, so the loop stays
            // valid.
            for (const std::string& child : gWorld->children[url_]) environment->ChildFound(event, 1, binding::Wide(child));
        }
        environment->CommandFinished(event);
    }

    Reference<binding::XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const UString& name, const Any& value) override {
        // The switch that names a throwing command can also name this property. The throw comes
        // before the value is stored, so the old title stays and no listener is told.
        if (binding::Narrow(name) == "Title" && gWorld->throwing == "Title") throw binding::IllegalArgumentException(u"taken", 0);
        values_[binding::Narrow(name)] = value;
        // Listeners are told after the value is stored, so one that reads the property back gets
        // the new value.
        Fire(name, value);
    }
    Any GetPropertyValue(const UString& name) override {
        const auto found = values_.find(binding::Narrow(name));
        if (found == values_.end()) throw binding::UnknownPropertyException(name, {});
        return found->second;
    }
    // The property name is ignored: a listener hears of every change and has to look at the
    // event's propertyName. Adding the same listener twice makes it hear twice.
    void AddChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>& listener) override {
        listeners_.push_back(listener);
    }
    void RemoveChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>& listener) override {
        // Removes every entry of this listener, whatever property name is given, so one removal
        // undoes several additions.
        std::erase_if(listeners_, [&listener](const auto& l) { return l.get() == listener.get(); });
    }
    void AddVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}

    // A child announcement as the nodes make it.
    void Announce(const char16_t* property, const std::string& text) { SetPropertyValue(property, Text(text)); }
    // Lets a test see that the tree has taken its listeners back.
    size_t GetListenerCount() const { return listeners_.size(); }

private:
    void Fire(const UString& name, const Any& value) {
        binding::PropertyChangeEvent event;
        event.source = Reference<binding::XInterface>(static_cast<XPropertyAccessor*>(this));
        event.propertyName = name;
        event.newValue = value;
        // Iterates over a copy, since a listener may add or remove listeners while it is being
        // told, which would invalidate a loop over listeners_. The copied references also keep the
        // listeners alive until the loop ends.
        const auto listeners = listeners_;
        for (const auto& listener : listeners) listener->propertyChange(event);
    }

    desktop::ExplorerNodeKind kind_;
    std::string url_;
    std::map<std::string, Any> values_;
    std::vector<Reference<binding::XPropertyChangeListener>> listeners_;
};

// The kinds that have a service. SetUp and TearDown both walk this list, so what the one registers
// the other removes.
constexpr desktop::ExplorerNodeKind kKinds[] = {desktop::ExplorerNodeKind::kRoot, desktop::ExplorerNodeKind::kServers,
                                                desktop::ExplorerNodeKind::kServer, desktop::ExplorerNodeKind::kUser,
                                                desktop::ExplorerNodeKind::kFolder};

// Registers the fakes under the real service names, so the tree makes them without knowing. The
// world it sets up has a root with a servers node and two folders, and two servers below the
// servers node. Tests change the world before the step that reads it.
class ExplorerTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }
    void SetUp() override {
        gWorld = &world_;
        for (const auto kind : kKinds) {
            ASSERT_TRUE(binding::ServiceManager::Instance().Register(
                UString(desktop::ExplorerServiceName(kind)),
                [kind] { return Reference<binding::XInterface>(static_cast<desktop::XExplorerContent*>(new FakeNode(kind))); }));
        }
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 300, 400);
        list_ = gui::TreeList::Create(top_, 0);
        list_.SetPosSize(0, 0, 300, 400);
        top_.Show();
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakePopupLog();
        world_.titles = {{".component:tw", "Schedule"}, {".component:tw/cmbview?serveruid", "Servers"}};
        // Reported as Tasks, Servers, Events, which is not the sorted order, so a tree that merely
        // kept the order of the reports would fail.
        world_.children[".component:tw"] = {"cmbview?type=task&cfg=F2", "cmbview?serveruid", "cmbview?type=event&cfg=F1"};
        world_.titles[".component:tw/cmbview?type=task&cfg=F2"] = "Tasks";
        world_.titles[".component:tw/cmbview?type=event&cfg=F1"] = "Events";
        // A text starting with "=" completes the parent's key: "=S1" gives
        // ".component:tw/cmbview?serveruid=S1". Beta comes before Alpha, again against the sorted
        // order.
        world_.children[".component:tw/cmbview?serveruid"] = {"=S%2F2", "=S1"};
        world_.titles[".component:tw/cmbview?serveruid=S%2F2"] = "Beta";
        world_.titles[".component:tw/cmbview?serveruid=S1"] = "Alpha";
    }
    void TearDown() override {
        // The tree goes first, while its list and the world still exist: releasing its nodes
        // changes world_.nodes through gWorld. The pointer is therefore cleared at the very end.
        tree_.reset();
        top_.Destroy();
        for (const auto kind : kKinds)
            (void)binding::ServiceManager::Instance().Unregister(UString(desktop::ExplorerServiceName(kind)));
        gWorld = nullptr;
    }

    // The reference is good until tree_ is reset or replaced. On a second call the new tree is
    // built before the old one is destroyed, so a test that needs the old one gone first resets
    // tree_ itself.
    ExplorerTree& MakeTree() {
        tree_ = std::make_unique<ExplorerTree>(
            list_, [this](int32_t number) { icons_.push_back(number); return gui::Image(); },
            [this](const UString& url) {
                opened_.push_back(binding::Narrow(url));
                return true;
            });
        return *tree_;
    }
    // Direct children only, in the order in which the list shows them.
    std::vector<std::string> Titles(uint32_t parent) const {
        std::vector<std::string> titles;
        for (const uint32_t id : list_.GetChildNodes(parent)) titles.push_back(list_.GetNodeText(id));
        return titles;
    }
    // Fails with an exception from at() when no live node has the URL. The reference keeps nothing
    // alive.
    FakeNode& NodeOf(const std::string& url) { return *world_.nodes.at(url); }

    FakeWorld world_;
    gui::Window top_;
    gui::TreeList list_;
    std::unique_ptr<ExplorerTree> tree_;
    std::vector<int32_t> icons_;
    std::vector<std::string> opened_;
};

TEST_F(ExplorerTreeTest, ChildrenAreMadeFromJoinedUrlsByTheirKeysAndSorted) {
    ExplorerTree& tree = MakeTree();
    ASSERT_TRUE(tree.ShowRoot());
    const uint32_t root = tree.GetRoot();
    EXPECT_EQ(list_.GetNodeText(root), "Schedule");
    list_.ExpandNode(root);  // as the user's click
    // MessageId first (folders "1"), then the title.
    EXPECT_EQ(Titles(root), (std::vector<std::string>{"Servers", "Events", "Tasks"}));
    const uint32_t servers = tree.FindChild(root, "cmbview?serveruid");
    tree.Expand(servers);
    EXPECT_EQ(Titles(servers), (std::vector<std::string>{"Alpha", "Beta"}));
    // The nodes are made in the order of the reports, not in the sorted order checked above, and
    // the servers appear once their parent has been expanded.
    EXPECT_EQ(world_.made, (std::vector<std::string>{
                               "TwRootExplorerComponent .component:tw",
                               "TwFolderExplorerComponent .component:tw/cmbview?type=task&cfg=F2",
                               "TwServersExplorerComponent .component:tw/cmbview?serveruid",
                               "TwFolderExplorerComponent .component:tw/cmbview?type=event&cfg=F1",
                               "TwServerExplorerComponent .component:tw/cmbview?serveruid=S%2F2",
                               "TwServerExplorerComponent .component:tw/cmbview?serveruid=S1",
                           }));
    // root 91, folders 95, servers 92, server 93: the ViewDescription's number
    EXPECT_EQ(icons_, (std::vector<int32_t>{91, 95, 92, 95, 93, 93}));

    // "open" runs once however often the node is expanded.
    list_.ExpandNode(servers, false);
    list_.ExpandNode(servers);
    tree.Expand(servers);
    EXPECT_EQ(std::count(world_.ran.begin(), world_.ran.end(), ".component:tw/cmbview?serveruid open"), 1);

    // Choosing a node opens its URL.
    ASSERT_TRUE(list_.SelectNode(tree.FindChild(root, "cmbview?type=event&cfg=F1")));
    // One entry in all: expanding nodes earlier in the test has opened nothing.
    EXPECT_EQ(opened_, std::vector<std::string>{".component:tw/cmbview?type=event&cfg=F1"});
}

TEST_F(ExplorerTreeTest, ANodeThatNamesNothingIsNotShown) {
    // This node is made, answers false to its URL and is then left out of the list.
    world_.refused.insert(".component:tw/cmbview?type=task&cfg=F2");
    world_.children[".component:tw"].push_back("cmbview?title=nokeys");  // no class: not even made
    ExplorerTree& tree = MakeTree();
    ASSERT_TRUE(tree.ShowRoot());
    tree.Expand(tree.GetRoot());
    EXPECT_EQ(Titles(tree.GetRoot()), (std::vector<std::string>{"Servers", "Events"}));
    // Four are the root, the refused Tasks folder, Servers and Events. The child without keys has
    // no service name to make it from.
    EXPECT_EQ(world_.made.size(), 4u);
}

TEST_F(ExplorerTreeTest, AnnouncementsAndTitleChangesAreFollowed) {
    ExplorerTree& tree = MakeTree();
    ASSERT_TRUE(tree.ShowRoot());
    const uint32_t root = tree.GetRoot();
    tree.Expand(root);
    FakeNode& node = NodeOf(".component:tw");
    // Has to be set before the announcement, because the fake reads its title when it is given its
    // URL. "Chores" then sorts after Servers and ahead of Events.
    world_.titles[".component:tw/cmbview?type=task&cfg=F3"] = "Chores";
    node.Announce(u"NewChild", "cmbview?type=task&cfg=F3");
    node.Announce(u"NewChild", "cmbview?type=task&cfg=F3");  // the same child once
    EXPECT_EQ(Titles(root), (std::vector<std::string>{"Servers", "Chores", "Events", "Tasks"}));
    node.Announce(u"DeleteMe", "cmbview?type=event&cfg=F1");
    node.Announce(u"DeleteMe", "cmbview?type=event&cfg=F9");  // none such: nothing
    EXPECT_EQ(Titles(root), (std::vector<std::string>{"Servers", "Chores", "Tasks"}));
    // The fake leaves the map in its destructor, so a count of 0 shows that the tree kept no
    // reference to the removed node.
    EXPECT_EQ(world_.nodes.count(".component:tw/cmbview?type=event&cfg=F1"), 0u);  // released

    // A new title moves the node to its place; without one a placeholder shows.
    NodeOf(".component:tw/cmbview?type=task&cfg=F2").Announce(u"Title", "Agenda");
    EXPECT_EQ(Titles(root), (std::vector<std::string>{"Servers", "Agenda", "Chores"}));
    NodeOf(".component:tw/cmbview?serveruid").Announce(u"Title", "");
    node.Announce(u"Title", "");
    // The servers node stays first although its title changed, because MessageId is compared
    // before the title.
    EXPECT_EQ(Titles(root), (std::vector<std::string>{ExplorerTree::kUntitledText, "Agenda", "Chores"}));
    EXPECT_EQ(list_.GetNodeText(root), ExplorerTree::kUntitledRootText);
    // Blanks alone are no title either: no empty line shows.
    NodeOf(".component:tw/cmbview?type=task&cfg=F2").Announce(u"Title", "  ");
    const std::vector<std::string> shown = Titles(root);
    // Two placeholders now: the servers node and the former "Agenda". They are counted rather than
    // listed, so the check doesn't depend on where a blank title sorts.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string(ExplorerTree::kUntitledText)), 2) << shown.size();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string("Chores")), 1);
}

TEST_F(ExplorerTreeTest, TheContextMenuIsTheNodesAndTheDesktops) {
    ExplorerTree& tree = MakeTree();
    ASSERT_TRUE(tree.ShowRoot());
    const uint32_t root = tree.GetRoot();
    tree.Expand(root);
    const uint32_t folder = tree.FindChild(root, "cmbview?type=task&cfg=F2");
    // The answer is queued before the menu opens, as ShowContextMenu returns only after the choice
    // has been carried out.
    gui::test::AnswerPopup(4);  // "Go"
    tree.ShowContextMenu(folder, {5, 5});
    const std::vector<gui::test::PopupRecord> popups = gui::test::TakePopupLog();
    ASSERT_EQ(popups.size(), 1u);
    // The node's own entries keep their positions as ids and carry their command. The tree's
    // entries follow with ids of their own and an empty command.
    const std::vector<gui::test::MenuItemRecord> expected = {
        {1, "check", true, true, 0},
        {3, "off", false, false, 0},  // the separators are not logged
        {4, "go", true, false, 0},
        {ExplorerTree::kMenuProperties, "", true, false, 0},
        {ExplorerTree::kMenuDelete, "", true, false, 0},
        {ExplorerTree::kMenuRename, "", true, false, 0},
    };
    EXPECT_EQ(popups[0].items, expected);
    EXPECT_EQ(world_.ran.back(), ".component:tw/cmbview?type=task&cfg=F2 go");

    gui::test::AnswerPopup(ExplorerTree::kMenuProperties);
    tree.ShowContextMenu(folder, {5, 5});
    EXPECT_EQ(world_.ran.back(), ".component:tw/cmbview?type=task&cfg=F2 showPropertyDialog");

    // Delete asks first; only a yes sends "delete" with true.
    gui::test::AnswerMessageBox(gui::kAnswerNo);
    gui::test::AnswerPopup(ExplorerTree::kMenuDelete);
    tree.ShowContextMenu(folder, {5, 5});
    // The last command is still the one from before, so the No sent nothing to the node.
    EXPECT_EQ(world_.ran.back(), ".component:tw/cmbview?type=task&cfg=F2 showPropertyDialog");
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    EXPECT_TRUE(tree.Delete(folder));
    EXPECT_EQ(world_.ran.back(), ".component:tw/cmbview?type=task&cfg=F2 delete true");
    const auto boxes = gui::test::TakeMessageBoxLog();
    // One box for the No and one for the Yes: calling Delete directly asks just as the menu entry
    // does.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Delete \"Tasks\"?");

    // No "Rename" for a node without one.
    const uint32_t servers = tree.FindChild(root, "cmbview?serveruid");
    // No choice is scripted this time; the menu is logged all the same, and its items are what
    // counts here.
    tree.ShowContextMenu(servers, {5, 5});
    const auto items = gui::test::TakePopupLog().back().items;
    EXPECT_EQ(items.back().id, ExplorerTree::kMenuDelete);
}

TEST_F(ExplorerTreeTest, RenameGoesThroughTheNodesRenameProperty) {
    ExplorerTree& tree = MakeTree();
    ASSERT_TRUE(tree.ShowRoot());
    const uint32_t root = tree.GetRoot();
    tree.Expand(root);
    EXPECT_TRUE(list_.EditNode(root, "Team schedule"));
    EXPECT_EQ(list_.GetNodeText(root), "Team schedule");
    // Read back from the node itself, to show that the edit reached it and didn't just change the
    // list's text. The lambda is there because GetString fills in a variable.
    EXPECT_EQ(binding::Narrow([&] {
                  UString t;
                  (void)NodeOf(".component:tw").GetPropertyValue(u"Title").GetString(t);
                  return t;
              }()),
              "Team schedule");
    EXPECT_FALSE(list_.EditNode(tree.FindChild(root, "cmbview?serveruid"), "Hosts"));  // no Rename
    // Makes the node refuse a new title; the edit has to fail and the old text has to stay in the
    // list.
    world_.throwing = "Title";
    EXPECT_FALSE(list_.EditNode(root, "Refused"));
    EXPECT_EQ(list_.GetNodeText(root), "Team schedule");
    // The one box comes from the exception. The earlier edit of the node without a rename property
    // failed silently.
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
}

TEST_F(ExplorerTreeTest, ACommandsExceptionShowsInABox) {
    ExplorerTree& tree = MakeTree();
    ASSERT_TRUE(tree.ShowRoot());
    world_.throwing = "open";
    list_.ExpandNode(tree.GetRoot());
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("no such thing"), std::string::npos);
    // The mask leaves bits 8 to 15 of the style, so the bits below them don't affect the
    // comparison.
    EXPECT_EQ(boxes[0].style & 0xFF00, gui::kMessageError);
    EXPECT_TRUE(list_.GetChildNodes(tree.GetRoot()).empty());
}

TEST_F(ExplorerTreeTest, LateReportsAddChildrenUntilTheTreeGoes) {
    world_.asynchronous = true;
    ExplorerTree& tree = MakeTree();
    ASSERT_TRUE(tree.ShowRoot());
    tree.Expand(tree.GetRoot());
    EXPECT_TRUE(list_.GetChildNodes(tree.GetRoot()).empty());
    // A reference of the test's own, so the environment can still be called after the tree has
    // gone.
    const Reference<desktop::XExplorerCommandEnvironment> environment = world_.pending;
    ASSERT_TRUE(environment);
    FakeNode& root = NodeOf(".component:tw");
    // Keeps the root node alive past tree_.reset(); without it, root would dangle when its
    // listeners are counted.
    const Reference<binding::XInterface> keep = tree.GetNode(tree.GetRoot());
    // The event names no source node, and the child is still expected under the node whose "open"
    // is pending.
    const auto event = desktop::MakeCommandEvent(nullptr, u"open", Any());
    environment->ChildFound(event, 1, u"cmbview?serveruid");
    EXPECT_EQ(Titles(tree.GetRoot()), std::vector<std::string>{"Servers"});
    tree_.reset();
    EXPECT_EQ(root.GetListenerCount(), 0u);
    environment->ChildFound(event, 1, u"cmbview?type=task&cfg=F2");  // heard by nobody
    environment->CommandFinished(event);
    // The root and Servers. The report made after the tree had gone created no third node.
    EXPECT_EQ(world_.made.size(), 2u);
}

TEST_F(ExplorerTreeTest, AFinishedDeleteTakesTheNodeAwayWhenItsUrlNamesNothing) {
    const struct {
        const char* onDelete;
        bool stays;
    } cases[] = {
        {"gone", false},
        {"abort", true},  // refused (a view is open on it, say)
        {"", true},       // finished, but the thing is still there (its parent announces a removal)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onDelete);
        world_.onDelete = c.onDelete;
        // The "gone" case leaves the folder's URL refused, and the next case's tree would then not
        // show the folder at all.
        world_.refused.clear();
        ExplorerTree& tree = MakeTree();
        ASSERT_TRUE(tree.ShowRoot());
        tree.Expand(tree.GetRoot());
        const uint32_t folder = tree.FindChild(tree.GetRoot(), "cmbview?type=task&cfg=F2");
        gui::test::AnswerMessageBox(gui::kAnswerYes);
        // True in all three cases, the aborted one included, so the result doesn't tell whether
        // the node went away.
        EXPECT_TRUE(tree.Delete(folder));
        EXPECT_EQ(list_.HasNode(folder), c.stays);
        // FindChild gives 0 when there is no such child.
        EXPECT_EQ(tree.FindChild(tree.GetRoot(), "cmbview?type=task&cfg=F2") != 0, c.stays);
        tree_.reset();
    }
}

}  // namespace
