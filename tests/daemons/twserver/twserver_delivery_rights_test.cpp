// Deliveries between calendars against hostile users and peers, on a real
// twserver with ann (an administrator), bob and carol: an item delivered
// from another calendar never changes or removes one organised in the
// recipient's calendar, nor a copy another organiser sent; the delivery
// account logs in only from the listed servers, administers nothing and
// writes nothing organised here; an invitation to a URL that names no user
// reaches no calendar; every refusal is logged where it happened. What is
// stored is read back from the storage with the server stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/remote/TwScheduleUrl.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/tools/storage.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/daemons/twserver/second_peer_relay.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::Reference;
using binding::UString;
using test_support::ServerProcess;
using twserver_test::AddUsers;
using twserver_test::Attendees;
using twserver_test::Change;
using twserver_test::Client;
using twserver_test::Names;
using twserver_test::Organiser;
using twserver_test::SecondPeerRelay;
using twserver_test::Text;
using Listener = test_support::QueryRecorder;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kDelivered = u"Interop.Events";
constexpr char kShared[] = "peer-secret-4711";
constexpr auto kLimit = std::chrono::seconds(60);

TwValueHolder At(uint32_t date, int32_t time) {
    TwValueHolder h;
    InsertDateTime(h, tools::DateTime(tools::Date(date), tools::Time(time)));
    return h;
}

TwValueHolder Flag(bool on) {
    TwValueHolder h;
    InsertBool(h, on);
    return h;
}

// An item's title and location as stored.
struct Stored {
    std::string title;
    std::string location;
    bool operator==(const Stored&) const = default;
    friend void PrintTo(const Stored& s, std::ostream* out) { *out << "{" << s.title << ", " << s.location << "}"; }
};

// The live events of uid's calendar in the storage of data (the server must
// not run), by uid.
std::map<std::string, Stored> StoredEvents(const fs::path& data, const UString& uid) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    EXPECT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer events(UString(u"Events"),
                             root->OpenSubStorage("data")->OpenSubStorage(Narrow(uid) + "Events"), GetTwEventClass());
    EXPECT_EQ(events.GetLoadError(), 0u) << events.GetLoadErrorText();
    std::map<std::string, Stored> out;
    const std::unique_ptr<TwContainerCursor> cursor = events.Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* event = dynamic_cast<const TwEvent*>(cursor->Next());
        if (event != nullptr && event->removed == 0) {
            out[Narrow(event->Uid)] = {Narrow(event->Title), Narrow(event->Location)};
        }
    }
    return out;
}

// The user records in the storage of data, by login: whether each is an
// administrator.
std::map<std::string, bool> StoredUsers(const fs::path& data) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    EXPECT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer users(UString(u"Resources"), root->OpenSubStorage("data")->OpenSubStorage("Resources"),
                            GetTwResourceClass());
    std::map<std::string, bool> out;
    const std::unique_ptr<TwContainerCursor> cursor = users.Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* user = dynamic_cast<const TwResource*>(cursor->Next());
        if (user != nullptr && user->removed == 0) {
            out[Narrow(user->Login)] = user->IsAdministrator != 0 || user->IsSuperAdministrator != 0;
        }
    }
    return out;
}

// The names of the storages beneath "data".
std::vector<std::string> StoredContainers(const fs::path& data) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    EXPECT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    std::vector<tools::StorageElement> elements;
    EXPECT_EQ(root->OpenSubStorage("data")->GetElements(elements), tools::kStorageOk);
    std::vector<std::string> out;
    for (const tools::StorageElement& e : elements) {
        if (e.is_storage) out.push_back(e.name);
    }
    return out;
}

class TwServerDeliveryRightsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        const std::vector<std::string> ports = test_support::FreePorts(2);
        ASSERT_EQ(ports.size(), 2u);
        port_ = ports[0];
        peerPort_ = ports[1];
        // A peer listed at this machine's address: a client here may log
        // in as it, as a hostile peer would.
        ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"HostName", "127.0.0.1"},
                                                                 {"InteroperabilityPassword", kShared},
                                                                 {"PeerServers", "127.0.0.1:" + ports[1]}}));
        {
            ServerProcess first(config(), data(), port_);
            ASSERT_TRUE(first.Ready()) << first.ReadAll();
            ASSERT_EQ(first.Stop(), 0) << first.Output();
        }
        AddUsers(data(), {{u"ann-uid", u"ann", u"ann-pw", twserver_test::AdministratorFlags()},
                          {u"bob-uid", u"bob", u"bob-pw", {}},
                          {u"carol-uid", u"carol", u"carol-pw", {}}});
        Start();
    }
    void TearDown() override {
        if (server_) EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    void Start() {
        server_ = std::make_unique<ServerProcess>(config(), data(), port_);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
    // Stops the server, so its storage can be read.
    void Stop() {
        ASSERT_EQ(server_->Stop(), 0) << server_->Output();
        last_ = server_->Output();
        server_.reset();
    }
    Client LogIn(const char16_t* login, const char16_t* password, const std::string& url = {}) {
        Client client = twserver_test::Connect(url.empty() ? server_->Url() : url);
        EXPECT_TRUE(client.view);
        if (client.view) client.view->login(UString(login), UString(password));
        return client;
    }
    UString Url(const char16_t* login) const {
        UString url;
        MakeScheduleUrl(url, UString(u"127.0.0.1"), binding::Wide(port_), UString(login), UString());
        return url;
    }
    void Insert(Client& client, const char16_t* owner, const char16_t* uid, const char16_t* title,
                std::vector<UString> invited) {
        client.view->updateContainer(UString(kEvents), UString(owner),
                                     Change(TwContainerLayer::UpdateAdded, UString(uid),
                                            {{u"Title", Text(UString(title))},
                                             {u"Location", Text(UString(u"Room 4"))},
                                             {u"StartDate", At(20260312, 9000000)},
                                             {u"EndDate", At(20260312, 10000000)},
                                             {u"Participants", Attendees(invited)}}));
    }
    // The line this server logs for a refused delivery about uid into owner's calendar.
    static std::string Refused(const char* uid, const char* owner) {
        return std::string("a delivery about \"") + uid + "\" into the calendar of \"" + owner + "\"";
    }

    test_support::TempFolder scratch_{"tw_delivery_rights"};
    std::string port_;
    std::string peerPort_;
    std::unique_ptr<ServerProcess> server_;
    std::string last_;
};

// bob reuses the uids of ann's own items, and of carol's copy of ann's
// meeting, in items of his own that invite them: his calendar takes them,
// theirs do not change, and each refusal is logged.
TEST_F(TwServerDeliveryRightsTest, ReusedUidsNeitherOverwriteNorRemoveAnothersItems) {
    Client ann = LogIn(u"ann", u"ann-pw");
    Client bob = LogIn(u"bob", u"bob-pw");
    Client carol = LogIn(u"carol", u"carol-pw");
    Reference<Listener> onCarol(new Listener());
    const int32_t carolQuery = carol.view->createQuery(UString(kEvents), UString(u"carol-uid"), TwPropertySetQuery(),
                                                       Names({u"Title"}), Reference<XQueryListener>(onCarol.get()));
    Insert(ann, u"ann-uid", u"pub-0", u"Ann's", {});
    Insert(ann, u"ann-uid", u"pub-1", u"Ann's second", {});
    Insert(ann, u"ann-uid", u"M1", u"Review", {Url(u"carol")});
    ASSERT_TRUE(onCarol->WaitFor({TwContainerLayer::UpdateAdded, "M1"}, std::nullopt, kLimit)) << server_->Output();

    Insert(bob, u"bob-uid", u"pub-0", u"Bob's", {Url(u"ann")});
    Insert(bob, u"bob-uid", u"pub-1", u"Bob's second", {Url(u"ann")});
    TwPropertySetUpdateList removal;
    removal.Append()->Uid = UString(u"pub-1");
    removal.At(0)->Type = TwContainerLayer::UpdateRemoved;
    bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"), removal);
    Insert(bob, u"bob-uid", u"M1", u"Bob's review", {Url(u"carol")});
    for (const auto& [uid, owner, count] : {std::tuple{"pub-0", "ann-uid", 1}, std::tuple{"pub-1", "ann-uid", 2},
                                           std::tuple{"M1", "carol-uid", 1}}) {
        EXPECT_TRUE(server_->ReadUntilCount(Refused(uid, owner), static_cast<size_t>(count), kLimit))
            << uid << "\n" << server_->Output();
    }
    carol.view->coreReleaseQuery(carolQuery);
    (void)carol.view->getOptions();
    ann = Client();
    bob = Client();
    carol = Client();
    Stop();
    EXPECT_NE(last_.find("the item is organised in this calendar"), std::string::npos) << last_;
    EXPECT_NE(last_.find("the stored item has another organiser"), std::string::npos) << last_;
    const std::map<std::string, Stored> annWants = {
        {"pub-0", {"Ann's", "Room 4"}}, {"pub-1", {"Ann's second", "Room 4"}}, {"M1", {"Review", "Room 4"}}};
    EXPECT_EQ(StoredEvents(data(), UString(u"ann-uid")), annWants);
    const std::map<std::string, Stored> carolWants = {{"M1", {"Review", "Room 4"}}};
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")), carolWants);
    const std::map<std::string, Stored> bobWants = {{"pub-0", {"Bob's", "Room 4"}}, {"M1", {"Bob's review", "Room 4"}}};
    EXPECT_EQ(StoredEvents(data(), UString(u"bob-uid")), bobWants);
}

// Logged in as the delivery account, as a listed peer may: every write
// that is not a copy of an item organised on the peer is refused, with its
// reason, and nothing is stored.
TEST_F(TwServerDeliveryRightsTest, TheDeliveryAccountAdministersNothingAndWritesNoItemOrganisedHere) {
    {
        Client ann = LogIn(u"ann", u"ann-pw");
        Insert(ann, u"ann-uid", u"pub-0", u"Ann's", {Url(u"carol")});
        Client carol = LogIn(u"carol", u"carol-pw");
        const auto end = std::chrono::steady_clock::now() + kLimit;
        TwPropertySetUpdateList copy;
        while (copy.Count() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            carol.view->query(copy, UString(kEvents), UString(u"carol-uid"), TwPropertySetQuery(), Names({u"Title"}));
        }
        ASSERT_EQ(copy.Count(), 1u) << server_->Output();
    }
    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kShared));
    UString onPeer;
    MakeScheduleUrl(onPeer, UString(u"127.0.0.1"), binding::Wide(peerPort_), UString(u"mallory"), UString());

    struct Case {
        const char* what;
        const char16_t* path;
        const char16_t* owner;
        TwPropertySetUpdateList changes;
    };
    const Case cases[] = {
        {"bob made an administrator", u"Rights.Resources", u"",
         Change(TwContainerLayer::UpdateChanged, UString(u"bob-uid"), {{u"IsAdministrator", Flag(true)}})},
        {"a user added", u"Rights.Resources", u"",
         Change(TwContainerLayer::UpdateAdded, UString(u"mallory-uid"), {{u"Login", Text(UString(u"mallory"))}})},
        {"carol renamed", u"Rights.Resources", u"",
         Change(TwContainerLayer::UpdateChanged, UString(u"carol-uid"), {{u"Login", Text(UString(u"carla"))}})},
        {"ann's item retitled as her own", kDelivered, u"ann-uid",
         Change(TwContainerLayer::UpdateAdded, UString(u"pub-0"),
                {{u"Title", Text(UString(u"Hijacked"))}, {u"Owner", Organiser(Url(u"ann"))}})},
        {"ann's item retitled as the peer's", kDelivered, u"ann-uid",
         Change(TwContainerLayer::UpdateAdded, UString(u"pub-0"),
                {{u"Title", Text(UString(u"Hijacked"))}, {u"Owner", Organiser(onPeer)}})},
        {"ann's item cancelled", kDelivered, u"ann-uid",
         Change(TwContainerLayer::UpdateRemoved, UString(u"pub-0"), {{u"Owner", Organiser(onPeer)}})},
        {"carol's copy retitled by another organiser", kDelivered, u"carol-uid",
         Change(TwContainerLayer::UpdateAdded, UString(u"pub-0"),
                {{u"Title", Text(UString(u"Hijacked"))}, {u"Owner", Organiser(onPeer)}})},
        {"an item said to be bob's put in carol's calendar", kDelivered, u"carol-uid",
         Change(TwContainerLayer::UpdateAdded, UString(u"forged"),
                {{u"Title", Text(UString(u"From bob"))}, {u"Owner", Organiser(Url(u"bob"))}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(peer.view->updateContainer(UString(c.path), UString(c.owner), c.changes),
                     binding::AccessDeniedException);
    }
    binding::Sequence options(binding::PropertyValueType());
    EXPECT_THROW(peer.view->setOptions(options), binding::AccessDeniedException);
    // What a listed peer may do still works: a copy of its own user's item.
    EXPECT_NO_THROW(peer.view->updateContainer(
        UString(kDelivered), UString(u"bob-uid"),
        Change(TwContainerLayer::UpdateAdded, UString(u"P1"),
               {{u"Title", Text(UString(u"Mallory's"))}, {u"Owner", Organiser(onPeer)}})));

    peer = Client();
    Stop();
    const std::map<std::string, bool> users = StoredUsers(data());
    EXPECT_EQ(users.count("mallory"), 0u);
    EXPECT_EQ(users.count("carla"), 0u);
    EXPECT_EQ(users.at("bob"), false);
    EXPECT_EQ(StoredEvents(data(), UString(u"ann-uid")).at("pub-0"), (Stored{"Ann's", "Room 4"}));
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")).at("pub-0"), (Stored{"Ann's", "Room 4"}));
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")).count("forged"), 0u);
    EXPECT_EQ(StoredEvents(data(), UString(u"bob-uid")).count("P1"), 1u);
}

// The delivery login from an address no listed server has is refused even
// with the right password; every refused login is logged with its address,
// never with the password.
TEST_F(TwServerDeliveryRightsTest, TheDeliveryLoginComesOnlyFromListedServersAndRefusalsAreLogged) {
    const SecondPeerRelay relay(server_->Port());
    for (bool byUid : {true, false}) {
        SCOPED_TRACE(byUid ? "by uid" : "by login");
        Client stranger = twserver_test::Connect(relay.Url());
        ASSERT_TRUE(stranger.view);
        const auto login = [&] {
            if (byUid) {
                stranger.view->loginByUid(UString(u"interoperability"), binding::Wide(kShared));
            } else {
                stranger.view->login(UString(u"interoperability"), binding::Wide(kShared));
            }
        };
        EXPECT_THROW(login(), binding::AccessDeniedException);
    }
    EXPECT_TRUE(server_->ReadUntilCount("\"interoperability\" from 127.0.0.2 is refused", 2, kLimit))
        << server_->Output();
    Client bob = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(bob.view);
    EXPECT_THROW(bob.view->login(UString(u"bob"), UString(u"wrong-guess")), binding::AccessDeniedException);
    EXPECT_TRUE(server_->ReadUntil("a login as \"bob\" from 127.0.0.1 is refused", kLimit)) << server_->Output();
    // From the listed address it is taken.
    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    EXPECT_NO_THROW(peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kShared)));
    EXPECT_EQ(server_->Output().find("wrong-guess"), std::string::npos);
    EXPECT_EQ(server_->Output().find(kShared), std::string::npos);
}

// An invitation to a URL whose user part is empty reaches no calendar: it
// is told as such; a delivery straight into the calendar of no user here
// is refused where it arrives.
TEST_F(TwServerDeliveryRightsTest, AnInvitationToAUrlThatNamesNoUserReachesNoCalendar) {
    const UString crafted(binding::Wide(".schedule://../../../x/pwn5@127.0.0.1:" + port_ + "/"));
    Client ann = LogIn(u"ann", u"ann-pw");
    Insert(ann, u"ann-uid", u"M9", u"Review", {crafted, Url(u"carol")});
    EXPECT_TRUE(server_->ReadUntil("about M9 to " + Narrow(crafted) + " not delivered: the server has no user of that name",
                                   kLimit))
        << server_->Output();
    // Asked straight, the receiving side refuses a calendar for nobody too.
    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kShared));
    for (const char16_t* owner : {u"", u"nobody-uid"}) {
        EXPECT_THROW(peer.view->updateContainer(UString(kDelivered), UString(owner),
                                                Change(TwContainerLayer::UpdateAdded, UString(u"X1"),
                                                       {{u"Title", Text(UString(u"Stray"))}})),
                     binding::ContainerNotExistsException);
    }
    ann = Client();
    peer = Client();
    Stop();
    EXPECT_NE(last_.find("a delivery into the calendar of \"\" is refused: no user of that uid here"), std::string::npos)
        << last_;
    for (const std::string& name : StoredContainers(data())) EXPECT_NE(name, "nobody-uidEvents");
    // The anonymous record's calendar (a storage may have one) took nothing.
    EXPECT_EQ(StoredEvents(data(), UString()), (std::map<std::string, Stored>{}));
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")).count("M9"), 1u);
}

}  // namespace
