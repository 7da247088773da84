// The node base as every class shows it: the factories, the property set
// with its virtual "PopupMenu", the content defaults, the confirmation that
// "delete" needs, child announcements and the menu refresh.
#include "client/explorer/TwExplorerNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/explorer/RegisterExplorerNodes.h"
#include "client/explorer/TwFolderExplorerComponent.h"
#include "client/explorer/TwRootExplorerComponent.h"
#include "client/explorer/TwServersExplorerComponent.h"
#include "explorer_node_support.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "tests/client/dialogs/option_sets_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;
using explorer_test::Bool;
using explorer_test::MakeNode;
using explorer_test::RecordingEnvironment;
using explorer_test::RecordingListener;
using explorer_test::RunCommand;
using explorer_test::Text;

// Checks the behaviour that the explorer's node classes share through their common base. Nodes are
// made from a class record, or by service name once the factories are registered, and those tied
// to an option set get it by its uid in their own URL. Properties are read by name, and commands
// report their end to an environment that records it. Listeners record the events they hear, so a
// test judges a node by what reached them and, for "delete", by the number of option sets left in
// the fixture's options.
class TwExplorerNodeTest : public dialogs_test::OptionSetDialogsFixture {};

TEST_F(TwExplorerNodeTest, FiveFactoriesAreRegisteredInOrderUnderTheirClassNames) {
    // The order counts: each name is compared with the class at the same index.
    const std::vector<std::string> expected{"TwRootExplorerComponent", "TwFolderExplorerComponent",
                                            "TwUserExplorerComponent", "TwServerExplorerComponent",
                                            "TwServersExplorerComponent"};
    const auto classes = GetExplorerNodeClasses();
    ASSERT_EQ(classes.size(), expected.size());
    // Creating by service name works only between this call and UnregisterExplorerNodes, so the
    // whole loop runs inside the pair.
    RegisterExplorerNodes();
    for (size_t i = 0; i < classes.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(Narrow(UString(classes[i].name)), expected[i]);
        const UString service = GetExplorerServiceName(classes[i]);
        // The service name is a fixed prefix followed by the class name, so renaming a class
        // changes the name it is created by.
        EXPECT_EQ(Narrow(service), "kelvarn.Tw." + expected[i]);
        const binding::Reference<binding::XInterface> first = binding::ServiceManager::Instance().CreateInstance(service);
        // A second instance is made while the first is still held. Two live objects cannot share
        // an address, so different pointers prove that the factory makes a new node each time.
        const binding::Reference<binding::XInterface> second = binding::ServiceManager::Instance().CreateInstance(service);
        ASSERT_TRUE(first);
        EXPECT_NE(first.get(), second.get());
        // The record is asked of the object itself, which shows that the factory under this name
        // built this class and not a sibling.
        const binding::ClassRecord* record = binding::ClassRecordOf(first.get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(Narrow(record->name), expected[i]);
        EXPECT_NE(binding::CastTo<TwExplorerNode>(first.get()), nullptr);
        EXPECT_TRUE(binding::QueryInterface(first.get(), desktop::ExplorerContentKey()));
        EXPECT_TRUE(binding::QueryInterface(first.get(), desktop::ExplorerCommandsKey()));
    }
    UnregisterExplorerNodes();
    // Asks for each service again, since unregistering has to take out the whole set.
    for (const TwExplorerNodeClass& nodeClass : classes) {
        EXPECT_FALSE(binding::ServiceManager::Instance().Has(GetExplorerServiceName(nodeClass)));
    }
}

TEST_F(TwExplorerNodeTest, EveryNodeListsItsContentAndThePopupMenuSortedByName) {
    // The same numbers are expected of each class, so a property added to one class alone breaks
    // this test.
    for (const TwExplorerNodeClass& nodeClass : GetExplorerNodeClasses()) {
        SCOPED_TRACE(Narrow(UString(nodeClass.name)));
        const binding::Reference<TwExplorerNode> node = MakeNode(nodeClass.classRecord());
        ASSERT_TRUE(node);
        const binding::Sequence all = node->GetInfo()->GetProperties();
        ASSERT_EQ(all.Length(), 14U);
        for (size_t i = 1; i < all.Length(); ++i) {
            // Strictly less, so two properties with the same name fail as well as a wrong order.
            EXPECT_LT(all.Element<binding::Property>(i - 1).name.Compare(all.Element<binding::Property>(i).name), 0);
        }
        const binding::Property menu = node->GetPropertyByName(UString(u"PopupMenu"));
        // The menu's handle lies outside those of the content properties, which include 0 for
        // HasFolder and 12 for ViewDescription. Code that uses handles as indexes must treat -1
        // apart.
        EXPECT_EQ(menu.handle, -1);
        EXPECT_EQ(menu.attributes, 16);
        EXPECT_EQ(menu.type, desktop::PopupMenuType());
        EXPECT_TRUE(node->HasPropertyByName(UString(u"PopupMenu")));
        EXPECT_EQ(node->GetPropertyByName(UString(u"HasFolder")).handle, 0);
        EXPECT_EQ(node->GetPropertyByName(UString(u"ViewDescription")).handle, 12);
        // An unknown name is an exception, not an empty property that a caller could take for a
        // real one.
        EXPECT_THROW(node->GetPropertyByName(UString(u"NoSuchProperty")), binding::UnknownPropertyException);
    }
}

TEST_F(TwExplorerNodeTest, AFreshNodeHasTheContentDefaults) {
    struct Case {
        const binding::ClassRecord* record;
        const char* messageId;
    };
    // MessageId is the default that differs here: the folder node starts with "1", the root and
    // servers nodes with "0".
    const Case cases[] = {{TwRootExplorerComponent::GetStaticClassInfo(), "0"},
                          {TwServersExplorerComponent::GetStaticClassInfo(), "0"},
                          {TwFolderExplorerComponent::GetStaticClassInfo(), "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.record->name));
        const binding::Reference<TwExplorerNode> node = MakeNode(c.record);
        EXPECT_EQ(Text(node->GetPropertyValue(UString(u"MessageId"))), c.messageId);
        // Starts at 0, which is not the expected colour, so a read that leaves it untouched cannot
        // pass.
        int32_t mask = 0;
        EXPECT_TRUE(node->GetPropertyValue(UString(u"MaskColor")).GetInt32(mask));
        EXPECT_EQ(mask, 0xFF00FF);
        binding::Sequence sorting;
        ASSERT_TRUE(node->GetPropertyValue(UString(u"Sorting")).GetSequence(sorting));
        // The element type is asserted before the typed reads below, which rely on it, and the
        // length before the indexes 0 and 1.
        ASSERT_EQ(sorting.ElementType(), desktop::SortingInfoType());
        ASSERT_EQ(sorting.Length(), 2U);
        EXPECT_EQ(Narrow(sorting.Element<desktop::SortingInfo>(0).PropertyName), "MessageId");
        EXPECT_TRUE(sorting.Element<desktop::SortingInfo>(0).Ascending);
        EXPECT_EQ(Narrow(sorting.Element<desktop::SortingInfo>(1).PropertyName), "Title");
        EXPECT_TRUE(sorting.Element<desktop::SortingInfo>(1).Ascending);
    }
}

TEST_F(TwExplorerNodeTest, TheContentTypeCrossesAsTheDesktopsRecord) {
    const binding::Reference<TwExplorerNode> node = MakeNode(TwRootExplorerComponent::GetStaticClassInfo());
    // The Any stays in a local because ValueAs gives a pointer, and the record is read through it
    // on the following lines.
    const binding::Any type = node->GetPropertyValue(UString(u"ContentType"));
    const auto* record = type.ValueAs<desktop::ContentType>(desktop::ContentTypeType());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Narrow(record->Type), "application/x-schedule");
    EXPECT_TRUE(record->Subtype.IsEmpty());

    desktop::ContentType other{UString(u"application/x-other"), UString()};
    // Writing takes the same record type that reading gives, so a caller can read a content type,
    // change it and put it back.
    node->SetPropertyValue(UString(u"ContentType"), binding::Any(desktop::ContentTypeType(), &other));
    // The value is fetched again and the pointer taken anew, since the earlier one belongs to the
    // Any read before the write.
    const binding::Any changed = node->GetPropertyValue(UString(u"ContentType"));
    record = changed.ValueAs<desktop::ContentType>(desktop::ContentTypeType());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Narrow(record->Type), "application/x-other");
}

TEST_F(TwExplorerNodeTest, DeleteRunsOnlyWithTheBooleanTrue) {
    // Four arguments that must not delete: no value, false, the text "true" and the number 1. The
    // last two look like a yes, but the argument is not converted; it has to be a boolean.
    const binding::Any refused[] = {binding::Any(), Bool(false), [] {
                                        binding::Any text;
                                        text.SetString(UString(u"true"));
                                        return text;
                                    }(),
                                    [] {
                                        binding::Any one;
                                        one.SetInt32(1);
                                        return one;
                                    }()};
    const uint16_t before = Options().Environments.Count();
    const binding::Reference<TwExplorerNode> node = MakeNode(TwFolderExplorerComponent::GetStaticClassInfo());
    // The URL carries the uid of the tasks option set, and this is what tells the node which set
    // "delete" is about.
    ASSERT_TRUE(node->SetOwnURL(UString(u"cmbview?type=task&cfg=") + tasks->Uid));
    for (const binding::Any& argument : refused) {
        // A new environment for each argument, so its lists hold the reports of this run alone.
        const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
        RunCommand(*node, u"delete", env, argument);
        // A refused delete still reports finished and not aborted. The caller cannot tell from the
        // report whether anything was deleted; the unchanged count shows it.
        EXPECT_EQ(env->finished, std::vector<std::string>{"delete"});
        EXPECT_TRUE(env->aborted.empty());
        EXPECT_EQ(Options().Environments.Count(), before);
    }
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"delete", env, Bool(true));
    EXPECT_EQ(env->finished, std::vector<std::string>{"delete"});
    // With the true value exactly one set goes, and the report is the same as in the refused runs.
    EXPECT_EQ(Options().Environments.Count(), before - 1);
}

TEST_F(TwExplorerNodeTest, AnnouncingTheSameChildTwiceFiresTwice) {
    const binding::Reference<TwExplorerNode> node = MakeNode(TwRootExplorerComponent::GetStaticClassInfo());
    const binding::Reference<RecordingListener> one(new RecordingListener());
    const binding::Reference<RecordingListener> all(new RecordingListener());
    node->AddChangeListener(UString(u"NewChild"), binding::Reference<binding::XPropertyChangeListener>(one.get()));
    // An empty property name registers for changes of all properties, so this listener also hears
    // the deletion that the NewChild listener does not.
    node->AddChangeListener(UString(), binding::Reference<binding::XPropertyChangeListener>(all.get()));
    node->AnnounceNewChild(UString(u"cmbview?type=task&cfg=a"));
    // The value is the same as in the call before, and the listeners must be told again: an
    // announcement is an event, not a stored value compared with its last state.
    node->AnnounceNewChild(UString(u"cmbview?type=task&cfg=a"));
    node->AnnounceDeleteChild(UString(u"=b"));
    const std::vector<std::string> twice(2, "NewChild=cmbview?type=task&cfg=a");
    EXPECT_EQ(one->heard, twice);
    std::vector<std::string> expected = twice;
    // The recorded text is the property name, an equals sign and the value, so the value "=b"
    // gives two equals signs.
    expected.push_back("DeleteMe==b");
    EXPECT_EQ(all->heard, expected);
}

TEST_F(TwExplorerNodeTest, PrepareMenuTellsTheMenuListenersThenTheListenersOfAll) {
    TwEnvironmentOptions* folder = tasks;
    // The node's own set is made the default before the menu is asked for; the first menu entry is
    // then expected to be checked.
    Options().DefaultEnvironmentUid = folder->Uid;
    const binding::Reference<TwExplorerNode> node = MakeNode(TwFolderExplorerComponent::GetStaticClassInfo());
    ASSERT_TRUE(node->SetOwnURL(UString(u"cmbview?type=task&cfg=") + folder->Uid));
    const binding::Reference<RecordingListener> menu(new RecordingListener());
    const binding::Reference<RecordingListener> all(new RecordingListener());
    // Registered for another property, so it shows that refreshing the menu is not announced as a
    // change of the title.
    const binding::Reference<RecordingListener> title(new RecordingListener());
    node->AddChangeListener(UString(u"PopupMenu"), binding::Reference<binding::XPropertyChangeListener>(menu.get()));
    node->AddChangeListener(UString(), binding::Reference<binding::XPropertyChangeListener>(all.get()));
    node->AddChangeListener(UString(u"Title"), binding::Reference<binding::XPropertyChangeListener>(title.get()));
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"prepareMenu", env);
    EXPECT_EQ(env->finished, std::vector<std::string>{"prepareMenu"});
    ASSERT_EQ(menu->events.size(), 1U);
    ASSERT_EQ(all->events.size(), 1U);
    EXPECT_TRUE(title->events.empty());
    const binding::PropertyChangeEvent& event = menu->events[0];
    EXPECT_EQ(Narrow(event.propertyName), "PopupMenu");
    EXPECT_EQ(event.propertyHandle, -1);
    // There is no old menu to compare with; the new value carries the whole menu, so a listener
    // need not read the property back.
    EXPECT_TRUE(event.oldValue.IsVoid());
    // The cast names the base through which XInterface is reached. An object with several
    // interface bases can have a different address for each, and the pointers would then not
    // compare equal.
    EXPECT_EQ(event.source.get(), static_cast<binding::XInterface*>(static_cast<binding::XPropertyAccessor*>(node.get())));
    const auto* entries = event.newValue.ValueAs<binding::Sequence>(desktop::PopupMenuType());
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->Length(), 2U);
    EXPECT_EQ(entries->Element<desktop::ExplorerMenuEntry>(0).Flags, desktop::kMenuEntryChecked);

    // A listener taken off hears nothing more.
    node->RemoveChangeListener(UString(u"PopupMenu"), binding::Reference<binding::XPropertyChangeListener>(menu.get()));
    // The second run raises the count of the listener for all from 1 to 2, which proves that the
    // event was fired and only the removed listener missed it.
    RunCommand(*node, u"prepareMenu", env);
    EXPECT_EQ(menu->events.size(), 1U);
    EXPECT_EQ(all->events.size(), 2U);
    // The events hold the node, which holds the listeners.
    menu->events.clear();
    // The title listener heard nothing, so it holds no event that would need clearing.
    all->events.clear();
}

TEST_F(TwExplorerNodeTest, PopupMenuIgnoresWritesAndAnUnknownCommandStillFinishes) {
    const binding::Reference<TwExplorerNode> node = MakeNode(TwRootExplorerComponent::GetStaticClassInfo());
    // The write neither throws nor leaves a trace: the value put in is a boolean, and the read
    // below still gives the root node's five entries.
    node->SetPropertyValue(UString(u"PopupMenu"), Bool(true));
    binding::Sequence entries;
    ASSERT_TRUE(node->GetPropertyValue(UString(u"PopupMenu")).GetSequence(entries));
    EXPECT_EQ(entries.Length(), 5U);
    const binding::Reference<RecordingEnvironment> env(new RecordingEnvironment());
    RunCommand(*node, u"noSuchCommand", env);
    // A name that the node does not know is also reported as finished, so a caller waiting for the
    // report is not left hanging.
    EXPECT_EQ(env->finished, std::vector<std::string>{"noSuchCommand"});
    // Without an environment a command runs all the same.
    node->Execute(UString(u"open"), binding::Any(), {});
}

}  // namespace
