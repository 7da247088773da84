// The schedule server: what construction leaves in a storage (the anonymous
// user, the interoperability account, the options), the containers by name
// and user, calendar URLs of its users, clean-up, the options a client reads
// and sets (administrators only, checked, stored only when changed), the
// send protocols it configures, and its last release on a scheduler worker.
#include "core/dataview/TwScheduleServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/dataview/TwCleanupRequest.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwRequestWorker.h"
#include "core/dataview/TwStorageStream.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwUserContainerList.h"
#include "core/items/TwEvent.h"
#include "core/items/TwGroup.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/remote/TwCurrentServerOptions.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"
#include "platform/osl/socket_address.h"
#include "platform/tools/storage.h"
#include "dataview_test_support.h"
#include "request_test_support.h"
#include "tests/support/test_support.h"

namespace {

using binding::Narrow;
using binding::UString;
using binding::Wide;

// Answers with an empty path, so the object counts expected by the tests come from the server's
// own start-up and from what each test adds.
class NoDefaultData final : public TwDefaultDataProvider {
public:
    void GetDefaultDataPath(UString& path) override { path = UString(); }
};

binding::Any UInt16Any(uint16_t v) {
    binding::Any a;
    a.SetUInt16(v);
    return a;
}
binding::Any TextAny(const char16_t* v) {
    binding::Any a;
    a.SetString(UString(v));
    return a;
}

// A sequence of binding::PropertyValue records.
binding::Sequence Records(std::initializer_list<std::pair<const char16_t*, binding::Any>> entries) {
    // The sequence gets its full length at once and the records are then filled in place, in the
    // order of the list. An empty list gives an empty sequence of the right element type.
    binding::Sequence out(binding::PropertyValueType(), entries.size());
    size_t i = 0;
    for (const auto& [name, value] : entries) {
        auto& record = out.Element<binding::PropertyValue>(i++);
        record.name = UString(name);
        record.value = value;
    }
    return out;
}

// Gives a pointer into the sequence, or null when no record has the name. The pointer is good only
// while the sequence lives, and writing through it changes the record, which the test of invalid
// options uses to alter one value.
binding::PropertyValue* FindRecord(binding::Sequence& records, const char16_t* name) {
    for (size_t i = 0; i < records.Length(); ++i) {
        auto& record = records.Element<binding::PropertyValue>(i);
        if (record.name == UString(name)) return &record;
    }
    return nullptr;
}

// Builds the caller of SetOptionValues in memory, in no container of the server. The server
// therefore has only the two flags set here to judge by.
TwResource Caller(bool superAdministrator, bool removed = false) {
    TwResource caller;
    caller.Uid = UString(u"caller");
    caller.IsSuperAdministrator = superAdministrator ? 1 : 0;
    caller.removed = removed ? 1 : 0;
    return caller;
}

// A send-protocol service that records the options it is given.
class FakeProtocol final : public binding::RemoteObject, public binding::XPropertyBatch {
public:
    // Adds one interface to those of the base class and leaves other keys to it. The cast picks
    // the XPropertyBatch part of the object, because with two bases the address of the whole
    // object would not do for it.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == binding::keys::kXPropertyBatch) {
            out.Set(static_cast<binding::XPropertyBatch*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::Sequence GetValues() override { return received; }
    // Keeps only the latest options but counts the calls, so a test can tell the configuration at
    // start-up, call 1, from the one after a change, call 2.
    void SetValues(const binding::Sequence& values) override {
        received = values;
        ++calls;
    }

    binding::Sequence received;
    int calls = 0;
};

// A service without the multi-property interface.
class PlainService final : public binding::RemoteObject {};

// Gives each test a temporary folder with two files: the schedule storage, held by root_, and the
// store of the format manager. Servers are built over root_ unless a test passes another storage.
// A test can thus start several servers one after the other on the same data and read beside them
// what they wrote.
class ScheduleServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        StartFormatManager();
        root_ = OpenRoot(tools::kStorageReadWrite);
        ASSERT_TRUE(root_->IsOpen()) << root_->GetErrorText();
    }
    // The manager goes first. Deleting it waits for a server that is still closing, and such a
    // server may yet store its options in the storage that root_ holds.
    void TearDown() override {
        DeleteFormatManager();
        root_.Clear();
    }

    // A manager started on a fresh store reports no recorded format version;
    // restarted on the same store it reports the current one.
    void StartFormatManager() {
        TwFormatManager* manager = CreateFormatManager(Wide((folder_ / "format.cal").string()));
        ASSERT_TRUE(manager->IsUsable()) << manager->GetErrorText();
    }

    // Opens the same file in the given mode, also while root_ has it open. Some tests use this for
    // a read-only view to make the server's writes fail. The result may be a storage that did not
    // open, so callers check IsOpen.
    tools::Ref<tools::Storage> OpenRoot(uint32_t mode) {
        tools::Ref<tools::Storage> s = tools::Make<tools::Storage>();
        s->Open((folder_ / "schedule.cal").string(), mode, 1024);
        return s;
    }

    // Without a storage the server works on root_. The returned reference is the only one the test
    // has, so clearing it closes the server. MakeServer(...).Clear() is therefore one complete
    // start and stop, used to leave a storage as a first start makes it.
    tools::Ref<TwScheduleServer> MakeServer(const char16_t* port, const TwServerSettings& settings = {},
                                            tools::Ref<tools::Storage> storage = {},
                                            TwScheduleServer::Role role = TwScheduleServer::Role::kByPort) {
        return tools::Make<TwScheduleServer>(storage ? storage : root_, std::make_unique<NoDefaultData>(),
                                             UString(port), settings, role);
    }

    // Starts again on a new, empty storage and class definitions.
    bool ResetStorage() {
        // The manager and the storage let go of their files before these are removed. Both files
        // have to go: with only the schedule storage new, the format store would still report a
        // recorded version, and that changes what a start adds. A file that cannot be removed is
        // not reported here.
        DeleteFormatManager();
        root_.Clear();
        std::error_code error;
        for (const char* file : {"schedule.cal", "format.cal"}) std::filesystem::remove(folder_ / file, error);
        StartFormatManager();
        root_ = OpenRoot(tools::kStorageReadWrite);
        return root_->IsOpen();
    }
    // As a new process finds the storage: its format version recorded.
    void RestartFormatManager() {
        DeleteFormatManager();
        StartFormatManager();
    }

    // For the users' container, which a server is expected to have under the empty uid. It gives a
    // reference, so the tests go on without a null check.
    static TwStoredContainer& Resources(TwScheduleServer& server) {
        TwStoredContainer* c = server.GetBaseContainer(UString(u"Resources"), UString());
        EXPECT_NE(c, nullptr);
        return *c;
    }

    static TwResource* AddUser(TwScheduleServer& server, const char16_t* uid, const char16_t* login) {
        return dataview_test::InsertUser(Resources(server), uid, login);
    }

    // Inserts an object that has nothing but its uid. The handles are resolved by the same
    // container before it takes the values. The uid may be empty, which is how the anonymous
    // user's record is made.
    static TwObject* AddObject(TwStoredContainer& container, const char16_t* uid) {
        TwPropertyValueList values;
        TwValueHolder value;
        const UString t(uid);
        value.SetValue(&t, GetUStringType());
        AppendPropertyValue(values, UString(u"Uid"), value);
        container.ResolveValueHandles(values);
        return container.InsertObject(values);
    }

    // The problems without the warnings (the interoperability account these
    // tests make has an empty password).
    static std::vector<std::string> TakeFailures(TwScheduleServer& server) {
        // A problem is told from a warning by its text: what starts with "warning: " is dropped.
        // The rest, such as the "error: " line about user records that could not be read, counts
        // as a failure.
        std::vector<std::string> failures;
        for (std::string& problem : server.TakeProblems()) {
            if (!problem.starts_with("warning: ")) failures.push_back(std::move(problem));
        }
        return failures;
    }

    // Lists what lies directly in the root storage. A test sees from it whether the server has
    // made the element of a container, such as "u1Events".
    std::vector<std::string> RootElements() {
        std::vector<tools::StorageElement> elements;
        EXPECT_EQ(root_->GetElements(elements), tools::kStorageOk);
        std::vector<std::string> names;
        for (const auto& e : elements) names.push_back(e.name);
        return names;
    }
    // Removes a root element that may be absent; any other failure fails the test.
    void RemoveIfPresent(const char* name) {
        const uint32_t code = root_->Remove(name);
        EXPECT_TRUE(code == tools::kStorageOk || code == tools::kErrorNotFound) << tools::StorageErrorText(code);
    }
    bool HasElement(const std::string& name) {
        const auto names = RootElements();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Reads the options from the storage and not from a server's memory. There is no value both
    // when the stream does not exist and when its bytes do not read as options. A test that wants
    // to see whether something was written removes the stream first and then looks for a value
    // here.
    std::optional<TwServerOptions> StoredOptions() {
        tools::Ref<tools::StorageStream> stream;
        if (root_->OpenStream(TwScheduleServer::kOptionsStreamName, tools::kStorageRead, stream) != tools::kStorageOk)
            return std::nullopt;
        TwStorageStream in(stream, tools::kStorageRead);
        TwServerOptions options;
        if (!TwObjectStream::Read(options, in)) return std::nullopt;
        return options;
    }

    // Empty when the name cannot be found out. The tests that build URLs from it skip themselves
    // in that case.
    static std::string MachineName() {
        char name[osl::kHostNameBufferSize] = {};
        return osl::GetLocalHostName(name, sizeof name) == 0 ? std::string(name) : std::string();
    }

    // Builds the calendar URL of a login with an empty path, the form in which the server names
    // its users' calendars.
    static UString Url(const std::string& host, const char16_t* port, const char16_t* login) {
        UString url;
        MakeScheduleUrl(url, Wide(host), UString(port), UString(login), UString());
        return url;
    }

    // The order of these members counts. The folder path is taken from scratch_, and root_,
    // declared last, is destroyed first, so the storage is let go before the temporary folder.
    test_support::TempFolder scratch_{"tw_server"};
    const std::filesystem::path folder_ = scratch_.Path();
    tools::Ref<tools::Storage> root_;
};

// ---- construction ----

TEST_F(ScheduleServerTest, NewStorageHoldsOnlyTheAnonymousUserAdministratorInMemory) {
    // Without a port this is a local calendar, and its first start makes no interoperability
    // account. The one object is the user with the empty uid.
    auto server = MakeServer(u"");
    TwStoredContainer& resources = Resources(*server);
    EXPECT_EQ(resources.GetObjectCount(), 1);
    auto* anonymous = dynamic_cast<TwResource*>(resources.FindByUid(UString()));
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous->IsSuperAdministrator, 1);
    EXPECT_EQ(resources.FindByUid(UString(TwScheduleServer::kInteroperabilityUid)), nullptr);
    EXPECT_EQ(server->GetWriteFailureCount(), 0u);
    EXPECT_TRUE(server->TakeProblems().empty());

    // The stored record keeps the class default for the super administrator
    // and holds the two flags the local calendar needs.
    {
        // A second container over the same sub-storage reads what start-up wrote. It builds
        // objects of its own, so the server's copy with its higher right stays out of the
        // comparison.
        TwStoredContainer reread(UString(u"Resources"), root_->OpenSubStorage("Resources"), GetTwResourceClass());
        auto* stored = dynamic_cast<TwResource*>(reread.FindByUid(UString()));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->IsSuperAdministrator, 0);
        EXPECT_EQ(stored->IsAdministrator, 1);
        EXPECT_EQ(stored->MayRemoveForeignItems, 1);
    }
    // The last reference goes, so the next server has to read its users from the storage. There
    // the super administrator flag is 0, and the right that the first start gave in memory is
    // gone, while the two stored flags come back.
    server.Clear();
    server = MakeServer(u"");
    anonymous = dynamic_cast<TwResource*>(Resources(*server).FindByUid(UString()));
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous->IsSuperAdministrator, 0);
    EXPECT_EQ(anonymous->IsAdministrator, 1);
    EXPECT_EQ(anonymous->MayRemoveForeignItems, 1);
}

// Storages made while both flags were true by default stored the anonymous
// record with its Uid alone: it is given the flags when the storage opens.
TEST_F(ScheduleServerTest, AnAnonymousRecordStoredWithoutItsFlagsGetsThemWhenOpened) {
    {
        // Closed at the end of the block, before the server opens the same sub-storage. The
        // anonymous record gets its empty uid and nothing else, so both flags have the class
        // default when it is read.
        TwStoredContainer users(UString(u"Resources"), root_->OpenSubStorage("Resources"), GetTwResourceClass());
        ASSERT_NE(AddObject(users, u""), nullptr);
        ASSERT_NE(dataview_test::InsertUser(users, u"u1", u"ulla"), nullptr);
    }
    auto server = MakeServer(u"");
    auto* anonymous = dynamic_cast<TwResource*>(Resources(*server).FindByUid(UString()));
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous->IsAdministrator, 1);
    EXPECT_EQ(anonymous->MayRemoveForeignItems, 1);
    EXPECT_EQ(anonymous->IsSuperAdministrator, 0);
    // Only the anonymous record: an ordinary user stays one.
    auto* user = dynamic_cast<TwResource*>(Resources(*server).FindByUid(UString(u"u1")));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->IsAdministrator, 0);
    EXPECT_TRUE(TakeFailures(*server).empty());
    // Closing the server first makes the reading below a check of the stored record and not of
    // flags that were set in memory only.
    server.Clear();

    TwStoredContainer reread(UString(u"Resources"), root_->OpenSubStorage("Resources"), GetTwResourceClass());
    auto* stored = dynamic_cast<TwResource*>(reread.FindByUid(UString()));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->IsAdministrator, 1);
    EXPECT_EQ(stored->MayRemoveForeignItems, 1);
}

TEST_F(ScheduleServerTest, InteroperabilityUserIsAddedOnceWhereNoFormatVersionWasRecorded) {
    // This start leaves just the anonymous user. The account comes with the next one, because the
    // storage then has users while the format manager still knows of no recorded version.
    MakeServer(u"").Clear();
    ASSERT_EQ(GetFormatManager()->GetHighestStoredFormatVersion(), 0u);
    TwServerSettings withPeers;
    ASSERT_TRUE(withPeers.SetPeerServers("peer.example.org:7117"));
    // The first round adds the account and the second finds it, so both count 2 objects. Only the
    // first lists a peer, and so only it has a reason to warn about the empty password.
    for (int run = 0; run < 2; ++run) {
        auto server = MakeServer(u"", run == 0 ? withPeers : TwServerSettings());
        TwStoredContainer& resources = Resources(*server);
        EXPECT_EQ(resources.GetObjectCount(), 2) << "run " << run;
        auto* interop = dynamic_cast<TwResource*>(resources.FindByUid(UString(u"interoperability")));
        ASSERT_NE(interop, nullptr);
        EXPECT_EQ(interop->Name, UString(u"Calendarserver Interoperability"));
        EXPECT_EQ(interop->Login, UString(u"interoperability"));
        EXPECT_EQ(interop->IsSuperAdministrator, 1);
        EXPECT_EQ(interop->IsScheduleableResource, 0);
        EXPECT_TRUE(VerifyResourcePassword(*interop, UString()));
        // Made and found with the empty password: said at every start
        // while peers are listed, who could not log in.
        const std::vector<std::string> problems = server->TakeProblems();
        if (run == 0) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_TRUE(problems[0].starts_with("warning: the interoperability account has an empty password, so the "
                                                "servers of PeerServers cannot deliver here"))
                << problems[0];
        } else {
            EXPECT_TRUE(problems.empty());
        }
    }
    // A store with a recorded version adds nothing to a storage with users.
    DeleteFormatManager();
    StartFormatManager();
    ASSERT_NE(GetFormatManager()->GetHighestStoredFormatVersion(), 0u);
    // With the users removed and a version recorded, the first start makes the anonymous user
    // again. The next one adds nothing, so the count stays 1 where the rounds above had 2.
    ASSERT_EQ(root_->Remove("Resources"), tools::kStorageOk);
    MakeServer(u"").Clear();
    auto server = MakeServer(u"");
    EXPECT_EQ(Resources(*server).GetObjectCount(), 1);
}

// Every container the server opens loads as the format manager says: each
// object rewritten after a store of another format, left as it is otherwise.
TEST_F(ScheduleServerTest, ContainersLoadAsTheFormatManagerSays) {
    // The order of the two rounds is fixed. The first uses the fresh format store from SetUp, and
    // the restart at the end of the loop makes the second see a store of the current format.
    for (const bool rewrite : {true, false}) {
        SCOPED_TRACE(rewrite ? "fresh format store" : "store of the current format");
        ASSERT_EQ(GetFormatManager()->ShouldRewriteObjects(), rewrite);
        auto server = MakeServer(u"");
        for (const char16_t* name : {TwScheduleServer::kResourcesName, TwScheduleServer::kTimeZonesName,
                                     TwScheduleServer::kGroupsName, TwScheduleServer::kEventsName,
                                     TwScheduleServer::kTasksName}) {
            // The anonymous user's calendar for the per-user containers.
            TwStoredContainer* c = server->GetBaseContainer(UString(name), UString());
            ASSERT_NE(c, nullptr) << Narrow(UString(name));
            EXPECT_EQ(c->DidRewrite(), rewrite) << Narrow(UString(name));
        }
        // The server is closed before the manager is deleted. The restart then finds the version
        // that this round recorded and no longer asks for rewriting.
        server.Clear();
        DeleteFormatManager();
        StartFormatManager();
    }
}

// A server with a port delivers its own invitations as the interoperability
// account: a new storage of it holds the account from the start, once.
TEST_F(ScheduleServerTest, ANewStorageOfAServerWithAPortHoldsTheInteroperabilityAccount) {
    TwServerSettings settings;
    // With a password in the settings there is nothing to warn about, so the list of problems can
    // be expected to be empty, warnings included.
    ASSERT_TRUE(settings.SetInteroperabilityPassword(UString(u"shared secret")));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto server = MakeServer(u"4711", settings);
        TwStoredContainer& resources = Resources(*server);
        // The anonymous user and the account. The first round shows that a server with a port does
        // not wait for a second start, and the second that it does not add the account again.
        EXPECT_EQ(resources.GetObjectCount(), 2);
        EXPECT_NE(resources.FindByUid(UString()), nullptr);
        auto* interop = dynamic_cast<TwResource*>(resources.FindByUid(UString(TwScheduleServer::kInteroperabilityUid)));
        ASSERT_NE(interop, nullptr);
        EXPECT_EQ(interop->Login, UString(TwScheduleServer::kInteroperabilityLogin));
        EXPECT_EQ(interop->IsSuperAdministrator, 1);
        EXPECT_EQ(interop->IsScheduleableResource, 0);
        EXPECT_TRUE(VerifyResourcePassword(*interop, UString(u"shared secret")));
        EXPECT_TRUE(server->TakeProblems().empty());
        EXPECT_EQ(server->GetWriteFailureCount(), 0u);
    }
}

// The scheduling server's own tool makes its storage port-less: it comes
// out as a first start makes it. A storage made without the account (by a
// local calendar's rules, or the account removed since) gets it when next
// served, once.
TEST_F(ScheduleServerTest, AServedStorageHoldsTheInteroperabilityAccountWhoeverMadeIt) {
    using Role = TwScheduleServer::Role;
    const struct {
        const char* what;
        Role makerRole;   // who makes the storage, port-less
        bool removeIt;    // the account is removed in between
        bool accountLive; // what the port-less maker leaves
    } cases[] = {
        {"made by the served role", Role::kServed, false, true},
        {"made by a local calendar", Role::kByPort, false, false},
        {"account removed", Role::kServed, true, false},
    };
    // Finds the account whether it is live or not, because a record that is only marked as removed
    // is still found by its uid. Callers therefore look at the removed flag too.
    const auto account = [](TwScheduleServer& server) {
        return dynamic_cast<TwResource*>(Resources(server).FindByUid(UString(TwScheduleServer::kInteroperabilityUid)));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ResetStorage());
        {
            // The maker lives only in this block. It is closed, with its options stored, before
            // the first served start opens the same storage.
            auto maker = MakeServer(u"", {}, {}, c.makerRole);
            AddUser(*maker, u"u1", u"ann");
            if (c.removeIt) {
                TwResource* made = account(*maker);
                ASSERT_NE(made, nullptr);
                ASSERT_TRUE(Resources(*maker).RemoveObject(made, true));
            }
            const TwResource* made = account(*maker);
            EXPECT_EQ(made != nullptr && made->removed == 0, c.accountLive);
            // Peers stay switched on, as the first served start leaves them.
            EXPECT_EQ(maker->GetServerOptions()->CoreSendOptions.Enable, c.makerRole == Role::kServed ? 1 : 0);
        }
        for (int run = 0; run < 2; ++run) {
            // Once a version is recorded, the rule for storages without one no longer applies. If
            // the account is there after this, it is because the storage is served with a port.
            RestartFormatManager();
            auto served = MakeServer(u"4711");
            const TwResource* held = account(*served);
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(held->removed, 0);
            EXPECT_EQ(held->IsScheduleableResource, 0);
            // The anonymous user, ann and the account. Marked records count as well, so a new
            // account beside the removed one would give 4.
            EXPECT_EQ(Resources(*served).GetObjectCount(), 3);
            // Only failures are looked at, because the account was made with the empty password
            // and may be warned about.
            EXPECT_TRUE(TakeFailures(*served).empty());
        }
    }
}

TEST_F(ScheduleServerTest, InteroperabilityAccountTakesThePasswordOfTheSettings) {
    // The first start without a port makes no account. It is the second one, with the password in
    // its settings, that creates it.
    MakeServer(u"").Clear();
    TwServerSettings settings;
    ASSERT_TRUE(settings.SetInteroperabilityPassword(UString(u"shared secret")));
    auto server = MakeServer(u"", settings);
    auto* interop = dynamic_cast<TwResource*>(Resources(*server).FindByUid(UString(u"interoperability")));
    ASSERT_NE(interop, nullptr);
    EXPECT_TRUE(VerifyResourcePassword(*interop, UString(u"shared secret")));
    // Both checks are needed: the given password must work, and the empty one, which an account
    // made without settings has, must not.
    EXPECT_FALSE(VerifyResourcePassword(*interop, UString()));
    EXPECT_TRUE(server->TakeProblems().empty());
}

// A user record written under one protection key does not read under
// another: it is named with its count, kept byte for byte, no account is
// made beside it, and it is back once the key is.
TEST_F(ScheduleServerTest, UserRecordsThatCannotBeReadAreNamedAndKept) {
    // The protection key is one setting for the whole process. It is saved when this object is
    // made, before the first change, and put back by the destructor even when an ASSERT leaves the
    // test early, so that later tests read and write under the key they expect.
    struct KeyRestorer {
        std::string saved = TwObjectStream::GetProtectionKey();
        ~KeyRestorer() { TwObjectStream::SetProtectionKey(saved); }
    } restore;
    // Leaves the anonymous record in the storage before the keys change. It reads under each of
    // them: of the two records in the container, the start under the second key reports just 1 as
    // unread.
    MakeServer(u"").Clear();
    ASSERT_TRUE(TwObjectStream::SetProtectionKey("first-key"));
    std::string element;
    {
        TwStoredContainer users(UString(u"Resources"), root_->OpenSubStorage("Resources"), GetTwResourceClass());
        TwPropertyValueList values;
        for (const auto& [name, text] : {std::pair{u"Uid", u"u1"}, std::pair{u"Login", u"u1"},
                                         std::pair{u"Password", u"a stored hash"}}) {
            TwValueHolder value;
            const UString t(text);
            value.SetValue(&t, GetUStringType());
            AppendPropertyValue(values, UString(name), value);
        }
        users.ResolveValueHandles(values);
        auto* record = dynamic_cast<TwContainerObject*>(users.InsertObject(values));
        ASSERT_NE(record, nullptr);
        // An object's stream is named after its number. The name serves twice: to read the raw
        // bytes and to find the "stream" entry in the message.
        element = std::to_string(record->objectNumber);
    }
    // Reads the stream as plain bytes, past the object reader, so that any rewriting of the record
    // would show, even one that kept its meaning.
    const auto storedBytes = [&] {
        tools::Ref<tools::StorageStream> s;
        EXPECT_EQ(root_->OpenSubStorage("Resources")->OpenStream(element, tools::kStorageRead, s), tools::kStorageOk);
        std::string bytes(s ? s->GetSize() : 0, '\0');
        if (s) s->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    };
    const std::string before = storedBytes();

    ASSERT_TRUE(TwObjectStream::SetProtectionKey("second-key"));
    {
        auto server = MakeServer(u"");
        EXPECT_EQ(Resources(*server).FindByUid(UString(u"u1")), nullptr);
        // On a storage like this, with no recorded version, a start would otherwise add the
        // account. It holds back because the unread record might be that very account.
        EXPECT_EQ(Resources(*server).FindByUid(UString(TwScheduleServer::kInteroperabilityUid)), nullptr);
        const std::vector<std::string> problems = server->TakeProblems();
        // Exactly two: the error that names the record and the warning that no account is made.
        // Leaving the record alone is not a failed write, so the failure count stays 0.
        ASSERT_EQ(problems.size(), 2u);
        EXPECT_TRUE(problems[0].starts_with("error: 1 user record in \"Resources\" could not be read and is kept "
                                            "untouched"))
            << problems[0];
        EXPECT_NE(problems[0].find("stream " + element + ":"), std::string::npos) << problems[0];
        EXPECT_EQ(problems[1], "warning: the interoperability account is not made while user records cannot be read");
        EXPECT_EQ(server->GetWriteFailureCount(), 0u);
    }
    EXPECT_EQ(storedBytes(), before);

    ASSERT_TRUE(TwObjectStream::SetProtectionKey("first-key"));
    auto server = MakeServer(u"");
    auto* back = dynamic_cast<TwResource*>(Resources(*server).FindByUid(UString(u"u1")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Password, UString(u"a stored hash"));
}

// A user's container opened after start-up names its unread objects at once,
// in the words of the start-up report: nobody takes the problems before
// shutdown.
TEST_F(ScheduleServerTest, UnreadObjectsOfAUserContainerAreReportedWhenItOpens) {
    {
        // The element is filled before any server runs, under the name that the events of user u1
        // will have. The two streams have numbers as names, as stored objects do, but their bytes
        // are no objects.
        tools::Ref<tools::Storage> events = root_->OpenSubStorage("u1Events");
        ASSERT_TRUE(events);
        for (const char* element : {"5", "6"}) {
            tools::Ref<tools::StorageStream> s;
            ASSERT_EQ(events->OpenStream(element, tools::kStorageWrite, s), tools::kStorageOk);
            const std::string junk = "\x01\x02 not an object";
            s->WriteBytes(junk.data(), static_cast<uint32_t>(junk.size()));
            ASSERT_TRUE(s->Close());
        }
    }
    auto server = MakeServer(u"");
    ASSERT_NE(AddUser(*server, u"u1", u"one"), nullptr);
    // Takes what start-up had to say, so that the empty list at the end speaks for the opening of
    // the container alone.
    server->TakeProblems();
    // Recording starts after the server is up. The one line it catches comes from the opening that
    // follows.
    test_support::DiagnosticRecorder diagnostics;
    TwStoredContainer* events = server->GetBaseContainer(UString(u"Events"), UString(u"u1"));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->GetObjectCount(), 0);
    const std::vector<std::string> lines = diagnostics.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("TwScheduleServer: warning: 2 stored objects in \"u1Events\" could not be read "
                                     "and are kept untouched"))
        << lines[0];
    // Two unread objects still give one line: the first is described and the other only counted,
    // as "and 1 more".
    EXPECT_NE(lines[0].find("; and 1 more)"), std::string::npos) << lines[0];
    EXPECT_TRUE(server->TakeProblems().empty());
}

TEST_F(ScheduleServerTest, HostNameIsLocalhostWithoutPortElseTheSettingsHostName) {
    TwServerSettings named;
    ASSERT_TRUE(named.SetHostName("calsrv.example.org"));
    const struct {
        const char16_t* port;
        TwServerSettings settings;
        std::string host;
    } cases[] = {{u"", named, "localhost"}, {u"4711", {}, "127.0.0.1"}, {u"4711", named, "calsrv.example.org"}};
    for (const auto& c : cases) {
        auto server = MakeServer(c.port, c.settings);
        EXPECT_EQ(Narrow(server->GetHostName()), c.host) << Narrow(UString(c.port));
        EXPECT_EQ(server->GetPort(), UString(c.port));
        // The machine's own name still names a server with a port.
        if (!MachineName().empty()) {
            // True for both cases with a port, also when the settings give another host name, and
            // false for the server without one, which goes by "localhost" only.
            EXPECT_EQ(server->IsOwnHost(binding::Wide(MachineName())), *c.port != u'\0');
        }
    }
}

TEST_F(ScheduleServerTest, ConstructionLeavesTheSchedulerRunning) {
    auto server = MakeServer(u"");
    reqtest::Count ran;
    auto request = std::make_unique<reqtest::LambdaRequest>(
        server->GetScheduler(), reqtest::Shape(TwRequestFlags::Owned), [&](reqtest::LambdaRequest&) { ran.Add(); });
    TwRequest::Post(std::move(request));
    // Returns only once a worker has run the request. With a scheduler that was not running the
    // test would wait here.
    ran.WaitFor(1);
    // The request may still be inside its last step when the count arrives. Waiting for the idle
    // scheduler lets the worker finish before the counter that it refers to is destroyed.
    server->GetScheduler()->WaitUntilIdle();
    EXPECT_EQ(server->GetScheduler()->GetMaximum(), TwServerOptions::kDefaultNumberCoreThreads);
}

// ---- containers ----

TEST_F(ScheduleServerTest, SharedContainersAnswerOnlyTheEmptyUid) {
    auto server = MakeServer(u"");
    TwStoredContainer* groups = server->GetBaseContainer(UString(u"Groups"), UString());
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->GetObjectClass(), GetTwGroupClass());
    EXPECT_TRUE(HasElement("Groups"));

    // The shared containers belong to no user, so a uid other than the empty one gives null and
    // not the shared container. "Options" is the name of a stream in the same storage, but it is
    // not a container and gives null too.
    const struct {
        const char16_t* name;
        const char16_t* uid;
        TwStoredContainer* expected;
    } cases[] = {
        {u"Resources", u"", &Resources(*server)},
        {u"TimeZones", u"", server->GetBaseContainer(UString(u"TimeZones"), UString())},
        {u"Groups", u"", groups},
        {u"Resources", u"x", nullptr},
        {u"TimeZones", u"x", nullptr},
        {u"Groups", u"x", nullptr},
        {u"Other", u"", nullptr},
        {u"Options", u"", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server->GetBaseContainer(UString(c.name), UString(c.uid)), c.expected)
            << Narrow(UString(c.name)) << "/" << Narrow(UString(c.uid));
    }
    EXPECT_EQ(Resources(*server).GetObjectClass(), GetTwResourceClass());
    EXPECT_EQ(cases[1].expected->GetObjectClass(), GetTwTimeZoneClass());
}

TEST_F(ScheduleServerTest, UserContainersOpenOnFirstUseAndAreKept) {
    auto server = MakeServer(u"");
    ASSERT_NE(AddUser(*server, u"u1", u"ann"), nullptr);
    // The element in the storage is named by the uid followed by the container's name, here "u1"
    // and "Events". The container itself goes by the short name "Events", whoever owns it.
    const struct {
        const char16_t* name;
        const char* element;
        TwObjectClass* cls;
    } cases[] = {{u"Events", "u1Events", GetTwEventClass()}, {u"Tasks", "u1Tasks", GetTwTaskClass()}};
    std::vector<TwStoredContainer*> opened;
    for (const auto& c : cases) {
        TwStoredContainer* first = server->GetBaseContainer(UString(c.name), UString(u"u1"));
        ASSERT_NE(first, nullptr) << c.element;
        EXPECT_EQ(first->GetObjectClass(), c.cls);
        EXPECT_EQ(first->GetName(), UString(c.name));
        EXPECT_TRUE(HasElement(c.element));
        // The second request must give the same object. Two containers over one element would each
        // keep objects of their own.
        EXPECT_EQ(server->GetBaseContainer(UString(c.name), UString(u"u1")), first);
        opened.push_back(first);
    }
    EXPECT_NE(opened[0], opened[1]);
    // The anonymous user has a calendar too: the names without a prefix.
    EXPECT_NE(server->GetBaseContainer(UString(u"Events"), UString()), nullptr);
    EXPECT_TRUE(HasElement("Events"));
    // Two entries for events, those of u1 and of the anonymous user. Only u1 asked for tasks, so
    // that list has one.
    EXPECT_EQ(server->GetUserEvents().size(), 2u);
    EXPECT_EQ(server->GetUserTasks().size(), 1u);
}

// Items stored without an owner (imported without an organiser) are their
// calendar user's once the calendar opens again, as a new item of his is,
// stored so and with their time stamps; an owner known by address stays.
TEST_F(ScheduleServerTest, ItemsWithoutAnOwnerAreTheCalendarUsersWhenItOpensAgain) {
    const auto text = [](const char16_t* t) {
        TwValueHolder value;
        InsertUString(value, UString(t));
        return value;
    };
    // Sets the owner explicitly, also when it is empty. An empty participant is the case of an
    // item that names no owner, and the stored object comes back so that its time stamp can be
    // read.
    const auto add = [&](TwStoredContainer& items, const char16_t* uid, TwParticipant owner) {
        TwValueHolder ownerValue;
        InsertParticipant(ownerValue, owner);
        TwPropertyValueList values;
        AppendPropertyValue(values, UString(u"Uid"), text(uid));
        AppendPropertyValue(values, UString(u"Owner"), ownerValue);
        items.ResolveValueHandles(values);
        return dynamic_cast<TwScheduleItem*>(items.InsertObject(values));
    };
    TwParticipant mailed;
    mailed.Address = UString(u"x@example.org");
    tools::DateTime stamp;
    {
        auto server = MakeServer(u"4711");
        TwResource* ann = AddUser(*server, u"u1", u"ann");
        ASSERT_NE(ann, nullptr);
        TwPropertyValueList values;
        AppendPropertyValue(values, UString(u"Name"), text(u"Ann A."));
        AppendPropertyValue(values, UString(u"EMail"), text(u"ann@example.org"));
        Resources(*server).ResolveValueHandles(values);
        // Ann's name and mail address are stored on her record, so that the repaired items have
        // something to take them from.
        ASSERT_TRUE(Resources(*server).UpdateObject(ann, values));
        TwStoredContainer& events = *server->GetBaseContainer(UString(u"Events"), UString(u"u1"));
        TwScheduleItem* plain = add(events, u"plain", TwParticipant());
        ASSERT_NE(plain, nullptr);
        // The stamp as first stored. The repair rewrites the item later and has to leave this
        // value as it is.
        stamp = plain->LastModified;
        ASSERT_NE(add(events, u"mailed", mailed), nullptr);
        ASSERT_NE(add(*server->GetBaseContainer(UString(u"Tasks"), UString(u"u1")), u"chore", TwParticipant()), nullptr);
    }
    // Asking for an item opens the user's container if it is not open yet, and the opening is what
    // repairs the owners. The first call for each container therefore also causes its line in the
    // diagnostics.
    const auto item = [](TwScheduleServer& server, const char16_t* name, const char16_t* uid) {
        return dynamic_cast<const TwScheduleItem*>(server.GetBaseContainer(UString(name), UString(u"u1"))->FindByUid(UString(uid)));
    };
    {
        auto server = MakeServer(u"4711");
        test_support::DiagnosticRecorder diagnostics;
        for (const auto& [name, uid] : {std::pair{u"Events", u"plain"}, std::pair{u"Tasks", u"chore"}}) {
            SCOPED_TRACE(Narrow(UString(uid)));
            const TwScheduleItem* repaired = item(*server, name, uid);
            ASSERT_NE(repaired, nullptr);
            ASSERT_TRUE(repaired->Owner.ResourceUid.IsSet());
            // The owner is named by the full calendar URL, with the host and port of the server
            // that opened the calendar, and not by the bare uid "u1".
            EXPECT_EQ(*repaired->Owner.ResourceUid.Get(), Url("127.0.0.1", u"4711", u"ann"));
            EXPECT_EQ(Narrow(repaired->Owner.Name), "Ann A.");
            EXPECT_EQ(Narrow(repaired->Owner.Address), "ann@example.org");
            EXPECT_EQ(repaired->Owner.Role, TwParticipantRole::kOrganiser);
        }
        EXPECT_EQ(item(*server, u"Events", u"plain")->LastModified, stamp);
        const TwScheduleItem* kept = item(*server, u"Events", u"mailed");
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(kept->Owner.ResourceUid.IsSet());
        EXPECT_EQ(Narrow(kept->Owner.Address), "x@example.org");
        const std::vector<std::string> lines = diagnostics.Take();
        // One line for the events and one for the tasks. The events line counts 1 item although
        // two are stored, because the one with a mail address has an owner.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "TwScheduleServer: info: 1 stored item in \"u1Events\" named no owner and now belong to "
                            "the calendar's user");
    }
    // Stored so: nothing is left to give an owner.
    auto server = MakeServer(u"4711");
    // The third server opens the same events. No line at all means that it found the owners in the
    // storage and had nothing to repair.
    test_support::DiagnosticRecorder diagnostics;
    const TwScheduleItem* stored = item(*server, u"Events", u"plain");
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->Owner.ResourceUid.IsSet());
    EXPECT_TRUE(diagnostics.Take().empty());
}

TEST_F(ScheduleServerTest, EventsOfAnUnknownUserGiveNullAndNoStorageButKeepAnEntry) {
    auto server = MakeServer(u"");
    // Asked twice, so that the second call has to find the entry that the first one left. The list
    // is checked below to hold one entry and not two.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(server->GetBaseContainer(UString(u"Events"), UString(u"ghost")), nullptr);
    }
    EXPECT_FALSE(HasElement("ghostEvents"));
    ASSERT_EQ(server->GetUserEvents().size(), 1u);
    EXPECT_EQ(server->GetUserEvents().front().uid, UString(u"ghost"));
    // The entry has the uid but no container. Code that walks the list has to expect a null here,
    // as the clean-up does.
    EXPECT_EQ(server->GetUserEvents().front().container, nullptr);
    // Made later, the user is found through the same entry.
    AddUser(*server, u"ghost", u"casper");
    EXPECT_NE(server->GetBaseContainer(UString(u"Events"), UString(u"ghost")), nullptr);
    EXPECT_EQ(server->GetUserEvents().size(), 1u);
}

TEST_F(ScheduleServerTest, FullUserListReusesEmptyEntriesAndStaysBounded) {
    auto server = MakeServer(u"");
    AddUser(*server, u"u1", u"ann");
    TwUserContainerList& events = server->GetUserEvents();
    // Fills the list to its limit with users that do not exist. Each call leaves an entry without
    // a container, so the full list consists of entries that may be given to someone else.
    for (size_t i = 0; i < TwScheduleServer::kMaxUserContainerEntries; ++i) {
        ASSERT_NE(server->FindUserContainerSlot(Wide("nobody" + std::to_string(i)), events), nullptr);
    }
    ASSERT_EQ(events.size(), TwScheduleServer::kMaxUserContainerEntries);

    // The list is full, so a place for u1 has to come from one of the empty entries.
    TwStoredContainer* mine = server->GetBaseContainer(UString(u"Events"), UString(u"u1"));
    ASSERT_NE(mine, nullptr);
    // One more user takes another empty entry and the size stays at the limit. The entry of u1 has
    // an open container and must not be the one taken, or the next request would lose the
    // container that "mine" points to.
    EXPECT_NE(server->FindUserContainerSlot(UString(u"late"), events), nullptr);
    EXPECT_EQ(events.size(), TwScheduleServer::kMaxUserContainerEntries);
    // The open container keeps its entry.
    EXPECT_EQ(server->GetBaseContainer(UString(u"Events"), UString(u"u1")), mine);
}

TEST_F(ScheduleServerTest, BusyRangesNameTheEventsOfALocalCalendarUrl) {
    auto server = MakeServer(u"");
    AddUser(*server, u"u1", u"ann");
    // Busy ranges are asked for by calendar URL, not by uid. The URL leads to the local user, and
    // the result is the very container that "Events" gives for his uid.
    TwStoredContainer* events = server->GetBaseContainer(UString(u"BusyRanges"), Url("localhost", u"", u"ann"));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events, server->GetBaseContainer(UString(u"Events"), UString(u"u1")));

    // Four names that are no calendar of a local user: a bare uid, the empty text, a login that
    // nobody has, and another host. Each one throws, where the same request for "Events" of an
    // unknown user gives null.
    for (const UString& uid : {UString(u"u1"), UString(), Url("localhost", u"", u"nobody"),
                               Url("elsewhere.example", u"", u"ann")}) {
        EXPECT_THROW(server->GetBaseContainer(UString(u"BusyRanges"), uid), binding::ContainerNotExistsException)
            << Narrow(uid);
    }
}

// ---- calendar URLs ----

TEST_F(ScheduleServerTest, ResolveLocalUserUrlWithAPort) {
    const std::string machine = MachineName();
    if (machine.empty()) GTEST_SKIP() << "the machine has no host name";
    auto server = MakeServer(u"4711");
    AddUser(*server, u"u1", u"ann");
    TwResource* bob = AddUser(*server, u"u2", u"bob");
    // Bob's record is marked and can still be found, but his login must no longer lead to a local
    // calendar.
    ASSERT_TRUE(Resources(*server).RemoveObject(bob, true));

    // A URL is local only if three things agree. The host must be this machine under one of its
    // names, the port must be the server's own, so neither 4712 nor an empty one will do, and the
    // login must belong to a live user.
    const struct {
        UString url;
        bool local;
    } cases[] = {
        {Url(machine, u"4711", u"ann"), true},
        {Url("127.0.0.1", u"4711", u"ann"), true},
        {Url("localhost", u"4711", u"ann"), true},
        {Url("::1", u"4711", u"ann"), true},
        {Url(machine, u"4712", u"ann"), false},
        {Url(machine, u"", u"ann"), false},
        {Url(machine, u"4711", u"bob"), false},
        {Url(machine, u"4711", u"nobody"), false},
        {Url("192.0.2.1", u"4711", u"ann"), false},
        {Url("elsewhere.example", u"4711", u"ann"), false},
        {UString(u"mailto:ann@example.org"), false},
        {UString(u"not a url"), false},
    };
    for (const auto& c : cases) {
        // The old text must still be there after a refusal: the uid is written only when the URL
        // is resolved.
        UString uid(u"untouched");
        EXPECT_EQ(ResolveLocalUserUrl(server.get(), c.url, uid), c.local) << Narrow(c.url);
        EXPECT_EQ(uid, UString(c.local ? u"u1" : u"untouched")) << Narrow(c.url);
    }
}

TEST_F(ScheduleServerTest, ResolveLocalUserUrlWithoutAPortComparesTheHostText) {
    auto server = MakeServer(u"");
    AddUser(*server, u"u1", u"ann");
    const struct {
        UString url;
        bool local;
    } cases[] = {
        {Url("localhost", u"", u"ann"), true},
        {Url("127.0.0.1", u"", u"ann"), false},
        {Url("localhost", u"4711", u"ann"), false},
    };
    for (const auto& c : cases) {
        UString uid;
        EXPECT_EQ(ResolveLocalUserUrl(server.get(), c.url, uid), c.local) << Narrow(c.url);
    }
    UString uid;
    // A null server is allowed and gives false even for a URL that the server above resolves.
    EXPECT_FALSE(ResolveLocalUserUrl(nullptr, Url("localhost", u"", u"ann"), uid));
}

TEST_F(ScheduleServerTest, EveryUsersOwnCalendarUrlResolvesToThatUser) {
    if (MachineName().empty()) GTEST_SKIP() << "the machine has no host name";
    // The port is kept as text. "0" and "080" must come back in the URL just as given and still
    // match the server that made it.
    for (const char16_t* port : {u"", u"0", u"4711", u"080"}) {
        auto server = MakeServer(port);
        // The login contains "@", ":" and "/", characters that also divide the parts of a URL. It
        // resolves only if making and parsing the URL treat them alike.
        AddUser(*server, u"u1", u"ann@home:1/x");
        TwOptionalUString url;
        server->GetUserCalendarUrl(url, UString(u"u1"));
        ASSERT_TRUE(url.IsSet()) << Narrow(UString(port));
        UString expected;
        MakeScheduleUrl(expected, server->GetHostName(), UString(port), UString(u"ann@home:1/x"), UString());
        EXPECT_EQ(*url.Get(), expected);
        UString uid;
        EXPECT_TRUE(ResolveLocalUserUrl(server.get(), *url.Get(), uid)) << Narrow(*url.Get());
        EXPECT_EQ(uid, UString(u"u1"));

        // The result still has the URL of u1 from the call above. For an unknown user it has to be
        // cleared, not left as it was.
        server->GetUserCalendarUrl(url, UString(u"nobody"));
        EXPECT_FALSE(url.IsSet());
        // The servers of this loop share one storage. Removing the user lets the next round add u1
        // again.
        Resources(*server).RemoveObject(Resources(*server).FindByUid(UString(u"u1")), false);
    }
}

TEST_F(ScheduleServerTest, NormalizeLocalUrlDropsThePortOfLocalUsersOnly) {
    const std::string machine = MachineName();
    if (machine.empty()) GTEST_SKIP() << "the machine has no host name";
    auto server = MakeServer(u"4711");
    AddUser(*server, u"u1", u"ann@home:1/x");
    AddUser(*server, u"u2", u"bob");

    for (const char16_t* login : {u"ann@home:1/x", u"bob"}) {
        UString url = Url(machine, u"4711", login);
        NormalizeLocalUrl(server.get(), url);
        // The result is taken apart again and compared by its parts. That shows the host and login
        // unchanged and only the port gone, also for the login with dividing characters.
        UString host, port, user, path;
        ASSERT_TRUE(ParseScheduleUrl(url, host, port, user, path)) << Narrow(url);
        EXPECT_EQ(Narrow(host), machine);
        EXPECT_TRUE(port.IsEmpty()) << Narrow(url);
        EXPECT_EQ(user, UString(login));
    }
    for (UString foreign : {Url(machine, u"4712", u"bob"), Url("elsewhere.example", u"4711", u"bob"),
                            UString(u"mailto:bob@example.org")}) {
        // Copied first, because the URL is changed in place. A URL of another port, another host
        // or another scheme has to come out exactly as it went in.
        const UString before = foreign;
        NormalizeLocalUrl(server.get(), foreign);
        EXPECT_EQ(foreign, before);
    }
}

// ---- clean-up ----

TEST_F(ScheduleServerTest, CleanupPurgesUsersAndUserContainersButNotTimeZones) {
    auto server = MakeServer(u"");
    AddUser(*server, u"u1", u"ann");
    TwResource* gone = AddUser(*server, u"u2", u"bob");
    TwStoredContainer& resources = Resources(*server);
    TwStoredContainer* events = server->GetBaseContainer(UString(u"Events"), UString(u"u1"));
    TwStoredContainer* tasks = server->GetBaseContainer(UString(u"Tasks"), UString(u"u1"));
    TwStoredContainer* zones = server->GetBaseContainer(UString(u"TimeZones"), UString());
    ASSERT_NE(events, nullptr);
    ASSERT_NE(tasks, nullptr);
    server->GetBaseContainer(UString(u"Events"), UString(u"nobody"));  // an entry without a container

    // One row for each container: the uid of a removed object in it, and whether the clean-up is
    // expected to take that object out.
    struct Marked {
        TwStoredContainer* container;
        const char16_t* uid;
        bool purged;
    };
    const Marked marked[] = {{&resources, u"u2", true}, {events, u"e1", true}, {tasks, u"t1", true},
                             {zones, u"z1", false}};
    for (const Marked& m : marked) {
        // The user to be removed was made above. The other containers get their object only here.
        TwObject* object = m.container == &resources ? gone : AddObject(*m.container, m.uid);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(m.container->RemoveObject(object, true));
        // Removal alone only marks the object. It must still be found before the clean-up, or the
        // check after it would prove nothing.
        ASSERT_NE(m.container->FindByUid(UString(m.uid)), nullptr);
    }
    server->Cleanup();
    for (const Marked& m : marked) {
        // The removed time zone is still there: the clean-up goes through the users and through
        // each user's containers, but not the shared zones.
        EXPECT_EQ(m.container->FindByUid(UString(m.uid)) == nullptr, m.purged) << Narrow(UString(m.uid));
    }
    EXPECT_NE(resources.FindByUid(UString(u"u1")), nullptr);
}

// ---- options ----

TEST_F(ScheduleServerTest, ServerWithoutPortKeepsCoreProtocolsOffUntilStored) {
    const struct {
        const char16_t* port;
        uint8_t coreEnabled;
    } cases[] = {{u"", 0}, {u"4711", 1}};
    for (const auto& c : cases) {
        // Without stored options each round starts from the defaults, and the rule for the port
        // can act. Otherwise the second round would read what the first one stored.
        RemoveIfPresent(TwScheduleServer::kOptionsStreamName);
        auto server = MakeServer(c.port);
        const TwServerOptions* options = server->GetServerOptions();
        // The server's options are the same object that the rest of the program reads as the
        // current ones, not a copy.
        EXPECT_EQ(options, GetCurrentServerOptions());
        EXPECT_EQ(options->CoreSendOptions.Enable, c.coreEnabled);
        EXPECT_EQ(options->CoreReceiveOptions.Enable, c.coreEnabled);
        EXPECT_EQ(options->EMailSendOptions.Enable, 1);
        const std::optional<TwServerOptions> stored = StoredOptions();
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->Equals(*options));
    }
    // Once stored, the options hold whatever the port.
    auto server = MakeServer(u"");
    EXPECT_EQ(server->GetServerOptions()->CoreSendOptions.Enable, 1);
}

TEST_F(ScheduleServerTest, OptionValuesAreHandedOutByValue) {
    auto server = MakeServer(u"4711");
    binding::Sequence values;
    server->GetOptionValues(values);
    ASSERT_EQ(values.ElementType(), binding::PropertyValueType());
    std::vector<std::string> names;
    for (size_t i = 0; i < values.Length(); ++i) {
        const auto& record = values.Element<binding::PropertyValue>(i);
        names.push_back(Narrow(record.name));
        binding::Reference<binding::XInterface> live;
        // A value that held an interface would let a client change the options without the checks
        // of SetOptionValues.
        EXPECT_FALSE(record.value.GetInterface(live)) << names.back() << " refers to the live options";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"EMailSendOptions", "CoreSendOptions", "CoreReceiveOptions",
                                               "DataDirectory", "ConfigDirectory", "NumberCoreThreads",
                                               "TemplateDirectory"}));
    uint16_t threads = 0;
    ASSERT_TRUE(FindRecord(values, u"NumberCoreThreads")->value.GetUInt16(threads));
    EXPECT_EQ(threads, TwServerOptions::kDefaultNumberCoreThreads);
}

TEST_F(ScheduleServerTest, SetOptionValuesNeedsALiveSuperAdministrator) {
    auto server = MakeServer(u"");
    // A copy, since GetServerOptions gives the live object, and comparing that with itself would
    // show nothing.
    const TwServerOptions before = *server->GetServerOptions();
    // Two callers who must both fail: one without the right, and one who has it but whose record
    // is marked as removed.
    for (const TwResource& caller : {Caller(false), Caller(true, true)}) {
        EXPECT_THROW(server->SetOptionValues(caller, Records({{u"NumberCoreThreads", UInt16Any(7)}})),
                     binding::AccessDeniedException);
    }
    EXPECT_TRUE(server->GetServerOptions()->Equals(before));
}

TEST_F(ScheduleServerTest, InvalidOptionValuesAreRefusedAndChangeNothing) {
    auto server = MakeServer(u"4711");
    // Starts from the complete current values, so that a single wrong number deep inside is all
    // there is to refuse. The inner sequence is taken out, its RetryTimeout set to 0, and the
    // sequence put back into its record.
    binding::Sequence badRetry;
    server->GetOptionValues(badRetry);
    {
        binding::Sequence core;
        ASSERT_TRUE(FindRecord(badRetry, u"CoreSendOptions")->value.GetSequence(core));
        FindRecord(core, u"RetryTimeout")->value = UInt16Any(0);
        FindRecord(badRetry, u"CoreSendOptions")->value.SetSequence(core);
    }
    const binding::Sequence cases[] = {
        Records({{u"NumberCoreThreads", UInt16Any(0)}}),
        Records({{u"NumberCoreThreads", UInt16Any(kTwMaxCoreThreads + 1)}}),
        Records({{u"DataDirectory", TextAny(u"/data\n/evil")}}),
        badRetry,
    };
    const TwServerOptions before = *server->GetServerOptions();
    // The stored options are removed first, so that any write during the refusals would bring the
    // stream back and be seen below.
    ASSERT_EQ(root_->Remove(TwScheduleServer::kOptionsStreamName), tools::kStorageOk);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_THROW(server->SetOptionValues(Caller(true), cases[i]), binding::InvalidValueException) << i;
        EXPECT_TRUE(server->GetServerOptions()->Equals(before)) << i;
    }
    EXPECT_FALSE(StoredOptions().has_value());
    // The scheduler keeps its old limit too: the values are checked before any of them takes
    // effect.
    EXPECT_EQ(server->GetScheduler()->GetMaximum(), before.NumberCoreThreads);
}

TEST_F(ScheduleServerTest, AdministratorsOptionsAreAppliedAndStoredOnlyWhenChanged) {
    auto server = MakeServer(u"4711");
    // The unknown name in the middle is passed over. The values before and after it still take
    // effect, and the number of threads reaches the scheduler at once.
    server->SetOptionValues(Caller(true), Records({{u"NumberCoreThreads", UInt16Any(7)},
                                                   {u"Unknown", UInt16Any(1)},
                                                   {u"TemplateDirectory", TextAny(u"/srv/templates")}}));
    EXPECT_EQ(server->GetServerOptions()->NumberCoreThreads, 7);
    EXPECT_EQ(server->GetScheduler()->GetMaximum(), 7u);
    std::optional<TwServerOptions> stored = StoredOptions();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->NumberCoreThreads, 7);
    EXPECT_EQ(stored->TemplateDirectory, UString(u"/srv/templates"));

    // Equal values write nothing: the removed stream stays away.
    ASSERT_EQ(root_->Remove(TwScheduleServer::kOptionsStreamName), tools::kStorageOk);
    binding::Sequence same;
    server->GetOptionValues(same);
    // Three ways to change nothing: all the current values, a single value equal to the current
    // one, and only an unknown name.
    for (const binding::Sequence& values :
         {same, Records({{u"NumberCoreThreads", UInt16Any(7)}}), Records({{u"Unknown", UInt16Any(3)}})}) {
        server->SetOptionValues(Caller(true), values);
        EXPECT_FALSE(StoredOptions().has_value());
    }
    EXPECT_TRUE(server->TakeProblems().empty());
}

TEST_F(ScheduleServerTest, OptionsSurviveARestart) {
    {
        auto server = MakeServer(u"");
        server->SetOptionValues(Caller(true), Records({{u"NumberCoreThreads", UInt16Any(9)}}));
        // Changed in memory only: the last release stores it.
        server->GetServerOptions()->EMailSendOptions.ServerName = UString(u"mail.example.org");
    }
    // The server is gone at the end of its block and has taken back the pointer to the current
    // options, which would otherwise lead to a destroyed object.
    EXPECT_EQ(GetCurrentServerOptions(), nullptr);
    // The format manager is started anew as well, so the second server finds both stores as a new
    // process would.
    DeleteFormatManager();
    StartFormatManager();
    auto server = MakeServer(u"");
    const TwServerOptions* options = server->GetServerOptions();
    EXPECT_EQ(options->NumberCoreThreads, 9);
    EXPECT_EQ(options->EMailSendOptions.ServerName, UString(u"mail.example.org"));
    EXPECT_EQ(server->GetScheduler()->GetMaximum(), 9u);
    // Read back, not the port rule: the stored flags stand.
    EXPECT_EQ(options->CoreSendOptions.Enable, 0);
}

// Each unreadable "Options" stream is kept under a name of its own, the one
// its message gives, and no earlier copy is written over.
TEST_F(ScheduleServerTest, EveryUnreadableOptionsStreamIsKeptUnderItsOwnName) {
    // Two different texts, so that a copy which ended up under the wrong name, or replaced the
    // earlier one, would show in the comparison at the end.
    const std::string junk[] = {std::string("\xff\xff\xff\xff garbage"), std::string("\xfe\xfe second junk")};
    const std::string kept[] = {"Options.unreadable.1", "Options.unreadable.2"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        {
            tools::Ref<tools::StorageStream> s;
            ASSERT_EQ(root_->OpenStream(TwScheduleServer::kOptionsStreamName, tools::kStorageWrite, s),
                      tools::kStorageOk);
            // In the second round the stream already holds the good options of the first. Without
            // cutting it to zero their tail would remain behind the shorter junk, and the copy
            // would not equal the junk.
            ASSERT_TRUE(s->SetSize(0));
            s->WriteBytes(junk[run].data(), static_cast<uint32_t>(junk[run].size()));
            ASSERT_TRUE(s->Close());
        }
        auto server = MakeServer(u"");
        // The unreadable options are not used in part: the server starts from the defaults, with
        // the core protocols off because it has no port.
        EXPECT_EQ(server->GetServerOptions()->CoreSendOptions.Enable, 0);
        EXPECT_EQ(server->GetWriteFailureCount(), 0u);
        const std::vector<std::string> problems = TakeFailures(*server);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("could not be read"), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("kept as \"" + kept[run] + "\""), std::string::npos) << problems[0];
        // Good options are back under the usual name, while the unreadable bytes live on under the
        // other one.
        ASSERT_TRUE(StoredOptions().has_value());
    }
    for (int run = 0; run < 2; ++run) {
        // Both copies are compared byte for byte after the second run, which shows that the second
        // did not replace the first.
        tools::Ref<tools::StorageStream> s;
        ASSERT_EQ(root_->OpenStream(kept[run], tools::kStorageRead, s), tools::kStorageOk) << kept[run];
        std::string bytes(s->GetSize(), '\0');
        s->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(bytes, junk[run]) << kept[run];
    }
}

// Bytes that cannot be kept aside are not written over: the message says so.
TEST_F(ScheduleServerTest, UnreadableOptionsThatCannotBeKeptAreNotWrittenOver) {
    const std::string junk = "\xff\xff\xff\xff garbage";
    {
        tools::Ref<tools::StorageStream> s;
        ASSERT_EQ(root_->OpenStream(TwScheduleServer::kOptionsStreamName, tools::kStorageWrite, s), tools::kStorageOk);
        s->WriteBytes(junk.data(), static_cast<uint32_t>(junk.size()));
        ASSERT_TRUE(s->Close());
    }
    // A second view of the same file that cannot be written. The attempt to copy the unreadable
    // bytes to another name therefore fails.
    auto readOnly = OpenRoot(tools::kStorageRead);
    ASSERT_TRUE(readOnly->IsOpen()) << readOnly->GetErrorText();
    {
        // The server lives only in this block. Its closing, which stores changed options, is over
        // before the bytes are compared.
        auto server = MakeServer(u"", {}, readOnly);
        EXPECT_GE(server->GetWriteFailureCount(), 1u);
        const std::vector<std::string> problems = server->TakeProblems();
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems[0].find("could not be kept aside"), std::string::npos) << problems[0];
    }
    // Read through root_, the view that can write, after the server is gone. The junk must be
    // there unchanged, neither cut nor replaced by default options.
    tools::Ref<tools::StorageStream> s;
    ASSERT_EQ(root_->OpenStream(TwScheduleServer::kOptionsStreamName, tools::kStorageRead, s), tools::kStorageOk);
    std::string bytes(s->GetSize(), '\0');
    s->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(bytes, junk);
}

TEST_F(ScheduleServerTest, OptionsThatCannotBeStoredAreReported) {
    // A complete start first, so that the read-only server finds its users and containers in
    // place.
    MakeServer(u"").Clear();
    auto readOnly = OpenRoot(tools::kStorageRead);
    ASSERT_TRUE(readOnly->IsOpen()) << readOnly->GetErrorText();
    auto server = MakeServer(u"", {}, readOnly);
    EXPECT_GE(server->GetWriteFailureCount(), 1u);
    const std::vector<std::string> problems = server->TakeProblems();
    // Other problems may be in the list as well, so the message is looked for at any position.
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const std::string& p) {
        return p.find("options could not be stored") != std::string::npos;
    }));
    // A client hears of it; the change stays in force.
    EXPECT_THROW(server->SetOptionValues(Caller(true), Records({{u"NumberCoreThreads", UInt16Any(6)}})),
                 binding::DatabaseException);
    EXPECT_EQ(server->GetServerOptions()->NumberCoreThreads, 6);
}

TEST_F(ScheduleServerTest, SendProtocolsGetTheirOptionsByName) {
    // How a service answers the server: it takes the options, it is there but has no interface for
    // them, it fails when it is made, or it is not registered at all.
    enum class Kind { kRecording, kWithoutBatch, kThrowing, kAbsent };
    // Only a service that throws counts as a problem. One that is absent or cannot take options is
    // passed over in silence, so the third row expects 1 and the others 0.
    const struct {
        Kind schedule;
        Kind mail;
        size_t problems;
    } cases[] = {
        {Kind::kRecording, Kind::kRecording, 0},
        {Kind::kRecording, Kind::kWithoutBatch, 0},
        {Kind::kThrowing, Kind::kAbsent, 1},
        {Kind::kAbsent, Kind::kAbsent, 0},
    };
    binding::ServiceManager& services = binding::ServiceManager::Instance();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // New objects in each round, so the number of calls starts at 0 again.
        binding::Reference<FakeProtocol> schedule = tools::Make<FakeProtocol>(), mail = tools::Make<FakeProtocol>();
        const auto install = [&](const char16_t* name, Kind kind, binding::Reference<FakeProtocol> fake) {
            switch (kind) {
                case Kind::kRecording:
                    // The factory hands out the object that the test holds and not a new one. What
                    // the server sends can thus be read from it afterwards.
                    ASSERT_TRUE(services.Register(UString(name), [fake] {
                        return binding::Reference<binding::XInterface>(fake.get());
                    }));
                    break;
                case Kind::kWithoutBatch:
                    ASSERT_TRUE(services.Register(UString(name), [] {
                        return binding::Reference<binding::XInterface>(tools::Make<PlainService>());
                    }));
                    break;
                case Kind::kThrowing:
                    ASSERT_TRUE(services.Register(UString(name), []() -> binding::Reference<binding::XInterface> {
                        throw binding::RbSystemException(UString(u"no protocol today"));
                    }));
                    break;
                case Kind::kAbsent:
                    break;
            }
        };
        install(TwScheduleServer::kScheduleSendService, cases[i].schedule, schedule);
        install(TwScheduleServer::kMailSendService, cases[i].mail, mail);

        // The last change of an earlier round is stored. Without the stream the options come from
        // the defaults again, with the core protocols off because there is no port.
        RemoveIfPresent(TwScheduleServer::kOptionsStreamName);
        auto server = MakeServer(u"");
        EXPECT_EQ(TakeFailures(*server).size(), cases[i].problems) << i;
        EXPECT_EQ(server->GetWriteFailureCount(), 0u) << i;
        EXPECT_TRUE(StoredOptions().has_value()) << i;
        if (cases[i].schedule == Kind::kRecording) {
            EXPECT_EQ(schedule->calls, 1) << i;
            binding::Sequence got = schedule->received;
            bool enabled = true;
            ASSERT_NE(FindRecord(got, u"Enable"), nullptr);
            // The flag is sent as a boolean, although the options hold it as a number. It starts
            // as true here, so the false expected below must really have been read.
            ASSERT_TRUE(FindRecord(got, u"Enable")->value.GetBool(enabled));
            EXPECT_FALSE(enabled);
            // A change reaches the service with the new value.
            server->SetOptionValues(Caller(true), Records({{u"CoreSendOptions",
                                                             [] {
                                                                 binding::Any a;
                                                                 a.SetSequence(Records({{u"RetryTimeout",
                                                                                         UInt16Any(60)}}));
                                                                 return a;
                                                             }()}}));
            EXPECT_EQ(schedule->calls, 2);
            got = schedule->received;
            uint16_t retry = 0;
            ASSERT_TRUE(FindRecord(got, u"RetryTimeout")->value.GetUInt16(retry));
            EXPECT_EQ(retry, 60);
        }
        if (cases[i].mail == Kind::kRecording) {
            binding::Sequence got = mail->received;
            EXPECT_NE(FindRecord(got, u"ChangeCollectTimeout"), nullptr) << i;
        }
        // The server is closed before its services are taken out of the manager, which outlives
        // the test and must not keep their factories.
        server.Clear();
        // The return value tells whether there was a service by that name. It is true for each
        // kind but the absent one, which also shows that the registration had worked.
        EXPECT_EQ(services.Unregister(UString(TwScheduleServer::kScheduleSendService)), cases[i].schedule != Kind::kAbsent);
        EXPECT_EQ(services.Unregister(UString(TwScheduleServer::kMailSendService)), cases[i].mail != Kind::kAbsent);
    }
}

// ---- the last release ----

// Holds a server reference like the clean-up request does, and lets go of
// it in its work or in its destructor, both on a scheduler worker.
class HoldingRequest final : public TwRequest {
public:
    // Where the request lets go of the server: while it still runs, or only when it is destroyed
    // after its work.
    enum class ReleaseIn { kRun, kDestructor };

    // The base class is initialised before the members, so the scheduler is read from the
    // reference while it is still full. Only then is the reference moved into server_.
    HoldingRequest(tools::Ref<TwScheduleServer> server, ReleaseIn when, reqtest::Gate& go,
                   std::promise<std::thread::id>& released)
        : TwRequest(UString(u"Cleanup"), TwOwnerView(), server->GetScheduler(),
                    TwRequestFlags::Exclusive | TwRequestFlags::Owned),
          server_(std::move(server)),
          when_(when),
          go_(go),
          released_(released) {}
    // Covers the second case. After a release in Run the reference is empty, so the server is not
    // released twice and the promise is not set a second time, which would throw.
    ~HoldingRequest() override {
        if (server_) Release();
    }

    // Waits at the gate first, so that the test can give up its own reference. The one held here
    // is then the last, and in the first case the server, with the scheduler it owns, is closed
    // while one of that scheduler's workers is still in this method.
    void Run() override {
        go_.Wait();
        server_->Cleanup();
        if (when_ == ReleaseIn::kRun) Release();
    }

private:
    // The order matters. The promise is set only after the reference is cleared, so a test that
    // has received the thread's id knows that the server has finished closing.
    void Release() {
        server_.Clear();
        released_.set_value(std::this_thread::get_id());
    }

    tools::Ref<TwScheduleServer> server_;
    ReleaseIn when_;
    // The gate and the promise belong to the test, which has to keep both alive until the request
    // is done with them.
    reqtest::Gate& go_;
    std::promise<std::thread::id>& released_;
};

TEST_F(ScheduleServerTest, LastReleaseOnASchedulerWorkerClosesTheServer) {
    for (auto when : {HoldingRequest::ReleaseIn::kRun, HoldingRequest::ReleaseIn::kDestructor}) {
        // Counted before the server starts its own workers, so that the wait at the end knows when
        // they have all ended.
        const uint32_t workersBefore = TwRequestWorker::LiveCount();
        reqtest::Gate go;
        std::promise<std::thread::id> released;
        std::future<std::thread::id> releasedOn = released.get_future();
        {
            auto server = MakeServer(u"");
            server->GetServerOptions()->NumberCoreThreads = 3;
            TwRequest::Post(std::make_unique<HoldingRequest>(server, when, go, released));
            // The new number is only in memory and the stream is gone. If the options are found
            // later, the closing of the server must have written them.
            EXPECT_EQ(root_->Remove(TwScheduleServer::kOptionsStreamName), tools::kStorageOk);
        }
        go.Open();
        // Waits for the release and compares the threads: the server was closed on a worker and
        // not on the thread of the test.
        EXPECT_NE(releasedOn.get(), std::this_thread::get_id());
        // The worker that destroyed its scheduler ends on its own.
        reqtest::SpinUntil([&] { return TwRequestWorker::LiveCount() <= workersBefore; });

        const std::optional<TwServerOptions> stored = StoredOptions();
        ASSERT_TRUE(stored.has_value()) << static_cast<int>(when);
        EXPECT_EQ(stored->NumberCoreThreads, 3);
        EXPECT_EQ(GetCurrentServerOptions(), nullptr);
    }
}

}  // namespace

// Holds its scheduler's only exclusive slot until go opens.
class GateRequest final : public TwRequest {
public:
    GateRequest(TwRequestScheduler* scheduler, reqtest::Gate& go)
        : TwRequest(UString(u"Gate"), TwOwnerView(), scheduler, TwRequestFlags::Exclusive | TwRequestFlags::Owned),
          go_(go) {}
    // Does nothing but wait. While it waits, no other exclusive request of the scheduler can
    // start.
    void Run() override { go_.Wait(); }

private:
    reqtest::Gate& go_;
};

TEST_F(ScheduleServerTest, TheFormatManagerOutlivesAServerStillClosingAfterItsLastView) {
    reqtest::Gate go;
    {
        auto server = MakeServer(u"");
        server->GetServerOptions()->NumberCoreThreads = 3;
        TwRequest::Post(std::make_unique<GateRequest>(server->GetScheduler(), go));
        // Both requests are exclusive, so the clean-up stays in the queue behind the gate. It
        // keeps a reference to the server, which is then the last one once this block ends.
        TwRequest::Post(std::make_unique<TwCleanupRequest>(server));
    }
    // The gate is opened from another thread because the next call does not return before the
    // server has closed. Opening it afterwards on this thread would leave both waiting.
    std::thread opener([&] { go.Open(); });
    DeleteFormatManager();
    // The clean-up and the server it held ended first.
    EXPECT_EQ(GetCurrentServerOptions(), nullptr);
    opener.join();
    StartFormatManager();
    // The number 3 was set in memory only. It can be read here because the closing server stored
    // it while DeleteFormatManager was waiting.
    const std::optional<TwServerOptions> stored = StoredOptions();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->NumberCoreThreads, 3);
}

// A purge by a calendar's writer takes the removed objects out at once but
// deletes them only once no request that started before it runs: a query's
// cursor may still hold one.
TEST_F(ScheduleServerTest, PurgedObjectsOutliveTheRequestsRunningAtThePurge) {
    auto server = MakeServer(u"");
    AddUser(*server, u"u1", u"ann");
    TwStoredContainer* events = server->GetBaseContainer(UString(u"Events"), UString(u"u1"));
    ASSERT_NE(events, nullptr);
    // Stands for an object that a running query still points to. The pointer is used again after
    // the purge.
    auto* held = dynamic_cast<TwContainerObject*>(AddObject(*events, u"e1"));
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(events->RemoveObject(held, true));
    // As many as a purge waits for.
    for (size_t i = 1; i < TwScheduleServer::kMarkedBeforePurge; ++i) {
        const std::u16string uid = u"e" + std::u16string(binding::Wide(std::to_string(i + 1)).View());
        ASSERT_TRUE(events->RemoveObject(AddObject(*events, uid.c_str()), true));
    }
    reqtest::Gate go;
    TwRequest::Post(std::make_unique<GateRequest>(server->GetScheduler(), go));
    // A posted request may still be in the queue, and a purge waits only for those that have
    // started. So the test goes on only once the gate request is really running.
    reqtest::SpinUntil([&] { return server->GetScheduler()->GetRunningCount() == 1; });
    server->PurgeRemovedFrom(*events);
    EXPECT_EQ(events->FindByUid(UString(u"e1")), nullptr);
    // The marks are gone at once, although the objects themselves are not yet deleted.
    EXPECT_EQ(events->GetMarkedCount(), 0u);
    // Still readable for the request that ran before the purge.
    EXPECT_EQ(binding::Narrow(held->Uid), "e1");
    // With the gate open the last request from before the purge ends and the objects can be
    // deleted. The wait also keeps the gate alive until the request that refers to it has
    // finished.
    go.Open();
    server->GetScheduler()->WaitUntilIdle();
}
