// Users of a running twserver against each other: a user made with a login
// and a password is no administrator; the anonymous account keeps its rights
// in the process and is refused to peers; every remote login needs a
// password, an unknown login costs what a wrong password costs (the server's
// password verifications are counted by a preloaded library, not timed),
// failures are answered later for the peer that made them, counted per
// account whether named by login or by uid, but the right password, even
// sixteen at once, amid wrong guesses or amid sixteen guessers connecting
// again and again from its address, always gets in;
// "Interop" paths refuse ordinary users as their own paths do; a lock needs
// write access and ends with its connection; a user cannot write his own
// administrator flags, and a value of the wrong type raises naming its
// property, as does a number outside its property's range; a refused
// removal says why; another's reminders and the server's folders are not
// shown to a plain user; an invitation between two users of one server arrives, and is
// answered, on the storage twserver made, without an interoperability
// password; and an ordinary user, also one made by twserver -adduser, takes
// another organiser's invitation out of his own calendar, not out of hers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDataView.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwReminder.h"
#include "core/items/TwScheduleItem.h"
#include "core/remote/TwScheduleUrl.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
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
using twserver_test::Change;
using twserver_test::Client;
using twserver_test::Names;
using twserver_test::Text;
using Listener = test_support::QueryRecorder;
using twserver_test::SecondPeerRelay;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
// How long a delivery may take on a busy machine: a state, never a speed.
constexpr auto kDelivery = std::chrono::seconds(120);

TwValueHolder At(uint32_t date, int32_t time) {
    TwValueHolder h;
    InsertDateTime(h, tools::DateTime(tools::Date(date), tools::Time(time)));
    return h;
}

std::string TextOf(const TwPropertyValueList& values, const char16_t* name) {
    const TwValueHolder* h = FindPropertyValueByName(values, UString(name));
    UString text;
    return h != nullptr && ExtractUString(*h, text) ? Narrow(text) : "(none)";
}

class TwServerLoginsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"LoginFailureDelay", "100"}}));
        ASSERT_NO_FATAL_FAILURE(twserver_test::MakeStorage(config(), data()));
    }
    void TearDown() override {
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    void Start() {
        server_ = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    }
    Client LogIn(const char16_t* login, const char16_t* password) {
        Client client = twserver_test::Connect(server_->Url());
        EXPECT_TRUE(client.view);
        if (client.view) client.view->login(UString(login), UString(password));
        return client;
    }
    UString Url(const char16_t* login) const {
        UString url;
        MakeScheduleUrl(url, UString(u"127.0.0.1"), binding::Wide(server_->Port()), UString(login), UString());
        return url;
    }
    // The participants of an invitation to the users of these logins.
    TwValueHolder Invited(std::initializer_list<const char16_t*> logins) const {
        TwParticipantList invited;
        for (const char16_t* login : logins) {
            TwParticipant p;
            p.ResourceUid.Set(Url(login));
            p.Role = TwParticipantRole::kAttendee;
            p.State = TwParticipantState::kNeedsAction;
            p.UpdateCalendar = 1;
            invited.Append(p);
        }
        TwValueHolder participants;
        InsertParticipantList(participants, invited);
        return participants;
    }

    // The uid of the user with that login, as client reads it.
    static UString UidOf(Client& client, const char16_t* login) {
        TwPropertySetQuery filter;
        TwPropertyQuery* term = filter.Query.Append();
        term->PropertyName = UString(u"Login");
        term->Operator = 2;
        term->Value = Text(UString(login));
        TwPropertySetUpdateList found;
        client.view->query(found, UString(u"Rights.Resources"), UString(), filter, Names({u"Uid"}));
        return found.Count() == 1 ? found.At(0)->Uid : UString();
    }

    // ann invites bob; bob takes the invitation out of his own calendar,
    // and cannot take it out of hers.
    void RemoveInvitationFromOwnCalendarOnly(Client& ann, const UString& annUid, Client& bob, const UString& bobUid) {
        Reference<Listener> onBob(new Listener());
        const int32_t bobQuery = bob.view->createQuery(UString(kEvents), bobUid, TwPropertySetQuery(),
                                                       Names({u"Title"}), Reference<XQueryListener>(onBob.get()));
        ann.view->updateContainer(UString(kEvents), annUid,
                                  Change(TwContainerLayer::UpdateAdded, UString(u"M2"),
                                         {{u"Title", Text(UString(u"Planning"))},
                                          {u"StartDate", At(20260313, 9000000)},
                                          {u"EndDate", At(20260313, 10000000)},
                                          {u"Participants", Invited({u"bob"})}}));
        ASSERT_TRUE(onBob->WaitFor({TwContainerLayer::UpdateAdded, "M2"}, std::nullopt, kDelivery))
            << server_->Output();

        TwPropertySetUpdateList removal;
        TwPropertySetUpdate* change = removal.Append();
        change->Uid = UString(u"M2");
        change->Type = TwContainerLayer::UpdateRemoved;
        EXPECT_THROW(bob.view->updateContainer(UString(kEvents), annUid, removal), binding::AccessDeniedException);
        EXPECT_NO_THROW(bob.view->updateContainer(UString(kEvents), bobUid, removal));

        const auto titles = [](Client& client, const UString& uid) {
            TwPropertySetUpdateList found;
            client.view->query(found, UString(kEvents), uid, TwPropertySetQuery(), Names({u"Title"}));
            std::vector<std::string> out;
            for (uint16_t i = 0; i < found.Count(); ++i) out.push_back(TextOf(found.At(i)->Values, u"Title"));
            return out;
        };
        EXPECT_TRUE(titles(bob, bobUid).empty());
        EXPECT_EQ(titles(ann, annUid), std::vector<std::string>{"Planning"});
        bob.view->coreReleaseQuery(bobQuery);
        // Runs once the release has: the server lets go of the listener first.
        (void)bob.view->getOptions();
    }

    test_support::TempFolder scratch_{"tw_logins"};
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(TwServerLoginsTest, UsersAreNoAdministratorsUnlessTheirFlagsAreWritten) {
    AddUsers(data(), {{u"plain", u"plain", u"plain-pw", {}},
                      {u"boss", u"boss", u"boss-pw", twserver_test::AdministratorFlags()},
                      {u"vic", u"vic", u"vic-pw", {}}});
    Start();
    const TwPropertySetUpdateList newPassword =
        Change(TwContainerLayer::UpdateChanged, UString(u"vic"), {{u"Password", Text(UString(u"taken"))}});

    Client plain = LogIn(u"plain", u"plain-pw");
    EXPECT_EQ(plain.view->getAccessMode(UString(u"Client.Rights.Resources"), UString()), 0);
    EXPECT_THROW(plain.view->updateContainer(UString(u"Rights.Resources"), UString(), newPassword),
                 binding::AccessDeniedException);
    // Nor an item into another's calendar.
    EXPECT_THROW(plain.view->updateContainer(UString(kEvents), UString(u"vic"),
                                             Change(TwContainerLayer::UpdateAdded, UString(u"E1"),
                                                    {{u"Title", Text(UString(u"Mine now"))}})),
                 binding::AccessDeniedException);
    EXPECT_NO_THROW(LogIn(u"vic", u"vic-pw"));

    Client boss = LogIn(u"boss", u"boss-pw");
    EXPECT_EQ(boss.view->getAccessMode(UString(u"Client.Rights.Resources"), UString()), 1);
    EXPECT_NO_THROW(boss.view->updateContainer(UString(u"Rights.Resources"), UString(), newPassword));
    EXPECT_THROW(LogIn(u"vic", u"vic-pw"), binding::AccessDeniedException);
    EXPECT_NO_THROW(LogIn(u"vic", u"taken"));
}

class NoDefaultData final : public TwDefaultDataProvider {
public:
    void GetDefaultDataPath(UString& path) override { path = UString(); }
};

// The storage twserver made is opened again in this process, as the local
// calendar opens its own: the anonymous record holds both flags, and a view
// acting as that user inserts a time zone and a user. Peers are refused it.
TEST_F(TwServerLoginsTest, ANewStorageKeepsTheAnonymousRightsAndRefusesThemToPeers) {
    Start();
    Client anonymous = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(anonymous.view);
    EXPECT_THROW(anonymous.view->loginByUid(UString(), UString()), binding::AccessDeniedException);
    EXPECT_THROW(anonymous.view->login(UString(), UString()), binding::AccessDeniedException);
    EXPECT_THROW(anonymous.view->getOptions(), binding::AccessDeniedException);
    anonymous = Client();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    server_.reset();

    TwFormatManager* manager = CreateFormatManager(binding::Wide((data() / "format.cal").string()));
    ASSERT_TRUE(manager->IsUsable()) << manager->GetErrorText();
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    ASSERT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    {
        auto server = tools::Make<TwScheduleServer>(root->OpenSubStorage("data"), std::make_unique<NoDefaultData>(),
                                                    UString());
        TwStoredContainer* resources = server->GetBaseContainer(UString(u"Resources"), UString());
        ASSERT_NE(resources, nullptr);
        const auto* record = dynamic_cast<const TwResource*>(resources->FindByUid(UString()));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->IsAdministrator, 1);
        EXPECT_EQ(record->MayRemoveForeignItems, 1);
        EXPECT_EQ(record->IsSuperAdministrator, 0);
        {
            const tools::Ref<TwDataView> local = tools::Make<TwDataView>();
            local->Attach(server.get());
            local->updateContainer(UString(u"Client.Rights.TimeZones"), UString(),
                                   Change(TwContainerLayer::UpdateAdded, UString(u"Zone"),
                                          {{u"Description", Text(UString(u"Z"))}}));
            local->updateContainer(UString(u"Rights.Resources"), UString(),
                                   Change(TwContainerLayer::UpdateAdded, UString(u"u2"),
                                          {{u"Login", Text(UString(u"two"))}}));
        }
        server->GetScheduler()->WaitUntilIdle();
        TwStoredContainer* zones = server->GetBaseContainer(UString(u"TimeZones"), UString());
        ASSERT_NE(zones, nullptr);
        EXPECT_NE(zones->FindByUid(UString(u"Zone")), nullptr);
        EXPECT_NE(resources->FindByUid(UString(u"u2")), nullptr);
        // The clean-up of the last view runs on a worker: it goes first.
        server->GetScheduler()->WaitUntilIdle();
        while (server->RefCount() != 1) std::this_thread::yield();
    }
    root.Clear();
    DeleteFormatManager();
}

// The bytes of the count file: one per password verification so far.
size_t Verifications(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : static_cast<size_t>(size);
}

TEST_F(TwServerLoginsTest, RemoteLoginsNeedAPasswordAndRefuseUnknownLoginsAlike) {
    AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}, {u"room", u"room", UString(), {}}});
    const fs::path counted = scratch_.Path() / "verifications";
    {
        std::string asan = "verify_asan_link_order=0";
        if (const char* old = ::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
        const test_support::ScopedEnvironment preload("LD_PRELOAD", TW_PWHASH_COUNT);
        const test_support::ScopedEnvironment count("TW_PWHASH_COUNT_FILE", counted.c_str());
        const test_support::ScopedEnvironment options("ASAN_OPTIONS", asan.c_str());
        Start();
    }
    Client client = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(client.view);
    // Without a password nobody gets in from the network, not even where
    // the record keeps none.
    for (const char16_t* login : {u"room", u"ann", u""}) {
        SCOPED_TRACE(Narrow(UString(login)));
        EXPECT_THROW(client.view->login(UString(login), UString()), binding::AccessDeniedException);
    }
    EXPECT_THROW(client.view->loginByUid(UString(u"room"), UString()), binding::AccessDeniedException);

    struct Attempt {
        const char16_t* login;
        const char16_t* password;
    };
    const Attempt attempts[] = {{u"ann", u"wrong"}, {u"nobody", u"wrong"}, {u"room", u"guess"}};
    std::vector<std::string> refusals;
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(Narrow(UString(attempt.login)));
        const size_t before = Verifications(counted);
        try {
            client.view->login(UString(attempt.login), UString(attempt.password));
            ADD_FAILURE() << "accepted";
        } catch (const binding::AccessDeniedException& e) {
            refusals.push_back(std::string(typeid(e).name()) + ":" + Narrow(e.Message()));
        }
        EXPECT_EQ(Verifications(counted) - before, 1u);
    }
    ASSERT_EQ(refusals.size(), std::size(attempts));
    EXPECT_EQ(refusals[1], refusals[0]);
    EXPECT_EQ(refusals[2], refusals[0]);
    const size_t before = Verifications(counted);
    EXPECT_NO_THROW(client.view->login(UString(u"ann"), UString(u"ann-pw")));
    EXPECT_EQ(Verifications(counted) - before, 1u);
}

// Each failure is answered later than the one before it (the settings'
// 100 ms, doubled twice); the right password is then answered at once.
TEST_F(TwServerLoginsTest, RepeatedFailuresAreSlowedButLockNobodyOut) {
    AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}});
    Start();
    Client client = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(client.view);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(client.view->login(UString(u"ann"), UString(u"wrong")), binding::AccessDeniedException);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
    EXPECT_NO_THROW(client.view->login(UString(u"ann"), UString(u"ann-pw")));
}

// Failures are counted per login and per peer: another peer's failure for
// the same login is its own first (answered after 2 s, not after the 4 s
// of a second failure), and its right password gets in.
TEST_F(TwServerLoginsTest, FailuresFromOnePeerDoNotSlowTheSameLoginFromAnother) {
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"LoginFailureDelay", "2000"}}));
    AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}});
    Start();
    Client near = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(near.view);
    const SecondPeerRelay relay(server_->Port());
    Client far = twserver_test::Connect(relay.Url());
    ASSERT_TRUE(far.view);

    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(near.view->login(UString(u"ann"), UString(u"wrong")), binding::AccessDeniedException);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
    started = std::chrono::steady_clock::now();
    EXPECT_THROW(far.view->login(UString(u"ann"), UString(u"wrong")), binding::AccessDeniedException);
    const auto farFailure = std::chrono::steady_clock::now() - started;
    EXPECT_GE(farFailure, std::chrono::milliseconds(2000));
    EXPECT_LT(farFailure, std::chrono::milliseconds(4000));
    EXPECT_NO_THROW(far.view->login(UString(u"ann"), UString(u"ann-pw")));
    EXPECT_NO_THROW(near.view->login(UString(u"ann"), UString(u"ann-pw")));
}

// Logins of one user from one address, each on a connection of its own,
// all sent together once every connection is made; how many got in.
int LogInTogether(const std::string& url, int count, const char16_t* password) {
    std::vector<Client> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(twserver_test::Connect(url));
        if (!clients.back().view) return -1;
    }
    std::atomic<bool> go{false};
    std::atomic<int> in{0};
    std::vector<std::thread> threads;
    for (Client& client : clients) {
        threads.emplace_back([&go, &in, &client, password] {
            while (!go) std::this_thread::yield();
            try {
                client.view->login(UString(u"ann"), UString(password));
                ++in;
            } catch (...) {
                // Refused, or its connection lost: it did not get in.
            }
        });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    return in.load();
}

// Sixteen logins with the right password at once (as many connections as
// one address may hold in their set-up; the password hashed at the default
// work, so the checks take a while) all get in: none is turned away
// unchecked or cut off by the login deadline. Nine wrong guesses sent
// together from the same address, answered one after another, keep nobody
// out: the right password sent while they wait gets in.
TEST_F(TwServerLoginsTest, RightPasswordsAtOnceAllGetInAndWrongGuessesKeepNobodyOut) {
    AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}}, GetDefaultPasswordHashCost());
    Start();
    EXPECT_EQ(LogInTogether(server_->Url(), 16, u"ann-pw"), 16) << server_->Output();

    std::atomic<int> refused{0};
    std::thread guesses([&] { refused = 9 - LogInTogether(server_->Url(), 9, u"wrong"); });
    // The guesses are made and sent; their answers come over seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Client late = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(late.view);
    EXPECT_NO_THROW(late.view->login(UString(u"ann"), UString(u"ann-pw"))) << server_->Output();
    guesses.join();
    EXPECT_EQ(refused.load(), 9);
}

// Sixteen loops from one address each connect, guess a password (half of
// them ann's, half each a login nobody has) and connect again as soon as the
// failure is answered: seconds later once the failures add up, or at once
// when failures are not delayed, so the loops' connections keep all of the
// address's set-up places busy. Failures waiting to be told hold none of
// the address's places, a new connection waits for a place while the
// others' logins are checked, and no connection whose peer keeps up is
// closed in its set-up for a newer one: a right login from that address,
// made while they run, gets in every time on its first connection.
TEST_F(TwServerLoginsTest, ReconnectingGuessersFromOneAddressKeepNoRightLoginOut) {
    AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}});
    for (const char* delay : {"100", "0"}) {
        SCOPED_TRACE(std::string("LoginFailureDelay ") + delay);
        ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"LoginFailureDelay", delay}}));
        Start();
        constexpr int kGuessers = 16;
        std::atomic<bool> stop{false};
        std::vector<std::atomic<int>> sent(kGuessers);
        std::vector<std::atomic<int>> answered(kGuessers);
        std::vector<std::thread> guessers;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int g = 0; g < kGuessers; ++g) {
            guessers.emplace_back([&, g] {
                const UString login = g % 2 == 0 ? UString(u"ann") : binding::Wide("nobody-" + std::to_string(g));
                for (int round = 0; round < 5000 && !stop && std::chrono::steady_clock::now() < end; ++round) {
                    try {
                        Client guesser = twserver_test::Connect(server_->Url());
                        if (!guesser.view) continue;
                        ++sent[g];
                        guesser.view->login(login, UString(u"wrong"));
                    } catch (...) {
                        // Refused, or closed: connect again.
                    }
                    ++answered[g];
                }
            });
        }
        // Every loop has guessed, and those for unknown logins have been
        // answered twice.
        const auto allGuessing = [&] {
            for (int g = 0; g < kGuessers; ++g) {
                if (sent[g].load() == 0 || (g % 2 == 1 && answered[g].load() < 2)) return false;
            }
            return true;
        };
        while (!allGuessing() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(allGuessing()) << server_->Output();
        // One connection for each login: none is closed unchecked.
        int in = 0;
        std::string failures;
        for (int attempt = 0; attempt < 5 && allGuessing(); ++attempt) {
            const auto started = std::chrono::steady_clock::now();
            const auto failed = [&](const std::string& why) {
                const auto took =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
                failures += "login " + std::to_string(attempt) + ": " + why + " after " +
                            std::to_string(took.count()) + " ms\n";
            };
            Client user;
            user.connection = binding::QueryConnection(
                binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
            if (!user.connection->connect(binding::Wide(server_->Url()), u"", u"")) {
                failed("not connected");
                continue;
            }
            user.provider = user.connection->getInstanceProvider();
            if (!user.provider) {
                failed("no provider");
                continue;
            }
            try {
                QueryXRemoteScheduleDataView(user.view,
                                             user.provider->getInstance(u"kelvarn.schedule.DataView").get());
                if (!user.view) {
                    failed("no data view");
                    continue;
                }
                user.view->login(UString(u"ann"), UString(u"ann-pw"));
                ++in;
            } catch (const binding::Exception& e) {
                failed(Narrow(e.Message()));
            }
        }
        stop = true;
        // Guesses still waiting end with the server.
        EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        EXPECT_EQ(in, 5) << failures << server_->Output();
        server_.reset();
        for (std::thread& t : guessers) t.join();
    }
}

// Failures are counted per account, whichever way it is named: a wrong
// password by uid after one by login is that account's second failure,
// answered after twice the delay of the first.
TEST_F(TwServerLoginsTest, GuessesByLoginAndByUidShareOneDelay) {
    ASSERT_TRUE(test_support::WriteServerSettings(config(), {{"LoginFailureDelay", "1000"}}));
    AddUsers(data(), {{u"ann-uid", u"ann", u"ann-pw", {}}});
    Start();
    Client client = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(client.view);
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(client.view->login(UString(u"ann"), UString(u"wrong")), binding::AccessDeniedException);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    started = std::chrono::steady_clock::now();
    EXPECT_THROW(client.view->loginByUid(UString(u"ann-uid"), UString(u"wrong")), binding::AccessDeniedException);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
    EXPECT_NO_THROW(client.view->loginByUid(UString(u"ann-uid"), UString(u"ann-pw")));
}

// Other servers deliver through "Interop" paths; an ordinary user meets
// there the refusals of the calendar's own paths.
TEST_F(TwServerLoginsTest, InteropPathsRefuseOrdinaryUsersAsTheirOwnPathsDo) {
    AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}, {u"vic", u"vic", u"vic-pw", {{u"ReadAccess", false}}}});
    Start();
    Client ann = LogIn(u"ann", u"ann-pw");
    for (const char16_t* path : {u"Events", u"Interop.Events", u"Interop.Tasks"}) {
        SCOPED_TRACE(Narrow(UString(path)));
        EXPECT_THROW((void)ann.view->lockContainer(UString(path), UString(u"vic")), binding::AccessDeniedException);
        EXPECT_THROW((void)ann.view->lockObject(UString(path), UString(u"vic"), UString(u"E1")),
                     binding::AccessDeniedException);
        TwPropertyInfxList types;
        EXPECT_THROW(ann.view->reflectType(UString(path), UString(u"vic"), types), binding::AccessDeniedException);
    }
    // vic's calendar is his own to lock.
    Client vic = LogIn(u"vic", u"vic-pw");
    EXPECT_TRUE(vic.view->lockContainer(UString(u"Events"), UString(u"vic")));
    vic.view->unlockContainer(UString(u"Events"), UString(u"vic"));
}

// A lock asks what a write asks: a user who may not write into another's
// calendar cannot lock it by any of its paths. A lock ends with the
// connection that took it: its owner, gone without unlocking, locks again.
TEST_F(TwServerLoginsTest, LocksNeedWriteAccessAndEndWithTheirConnection) {
    AddUsers(data(), {{u"ann", u"ann", u"ann-pw", {}}, {u"vic", u"vic", u"vic-pw", {}}});
    Start();
    Client ann = LogIn(u"ann", u"ann-pw");
    for (const char16_t* path : {u"Client.Rights.Events", u"Client.Rights.Tasks", u"Interop.Events", u"Interop.Tasks"}) {
        SCOPED_TRACE(Narrow(UString(path)));
        EXPECT_THROW((void)ann.view->lockContainer(UString(path), UString(u"vic")), binding::AccessDeniedException);
    }
    {
        Client vic = LogIn(u"vic", u"vic-pw");
        ASSERT_TRUE(vic.view->lockContainer(UString(kEvents), UString(u"vic")));
        EXPECT_FALSE(vic.view->lockContainer(UString(kEvents), UString(u"vic")));
    }
    ASSERT_TRUE(server_->ReadUntilCount("twserver: a client left", 1, std::chrono::seconds(30))) << server_->Output();
    Client vic = LogIn(u"vic", u"vic-pw");
    EXPECT_TRUE(vic.view->lockContainer(UString(kEvents), UString(u"vic")));
    vic.view->unlockContainer(UString(kEvents), UString(u"vic"));
}

// A user who writes his own administrator flags is refused, over the wire,
// and they stay as they were.
TEST_F(TwServerLoginsTest, AUserWritingHisOwnFlagsIsRefused) {
    AddUsers(data(), {{u"plain", u"plain", u"plain-pw", {}}});
    Start();
    Client plain = LogIn(u"plain", u"plain-pw");
    for (const char16_t* flag : {u"IsAdministrator", u"IsSuperAdministrator"}) {
        SCOPED_TRACE(Narrow(UString(flag)));
        TwValueHolder on;
        InsertBool(on, true);
        EXPECT_THROW(plain.view->updateContainer(UString(u"Rights.Resources"), UString(),
                                                 Change(TwContainerLayer::UpdateChanged, UString(u"plain"),
                                                        {{flag, on}})),
                     binding::AccessDeniedException);
    }
    Client again = LogIn(u"plain", u"plain-pw");
    EXPECT_EQ(again.view->getAccessMode(UString(u"Client.Rights.Resources"), UString()), 0);
}

// A flag written as text ("1", "true") is no flag: the write raises, naming
// the property, for an administrator writing another's record as for a
// user writing his own, and nothing is stored.
TEST_F(TwServerLoginsTest, AValueOfTheWrongTypeRaisesWithThePropertyName) {
    AddUsers(data(), {{u"boss", u"boss", u"boss-pw", twserver_test::AdministratorFlags()},
                      {u"plain", u"plain", u"plain-pw", {}}});
    Start();
    Client boss = LogIn(u"boss", u"boss-pw");
    Client plain = LogIn(u"plain", u"plain-pw");
    struct Case {
        const char* writer;
        Client* client;
        const char16_t* text;
    };
    const Case cases[] = {{"boss", &boss, u"1"}, {"boss", &boss, u"true"}, {"plain", &plain, u"1"},
                          {"plain", &plain, u"true"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " writes " + Narrow(UString(c.text)));
        try {
            c.client->view->updateContainer(UString(u"Rights.Resources"), UString(),
                                            Change(TwContainerLayer::UpdateChanged, UString(u"plain"),
                                                   {{u"IsAdministrator", Text(UString(c.text))}}));
            ADD_FAILURE() << "returned normally";
        } catch (const binding::InvalidValueException& e) {
            EXPECT_NE(Narrow(e.Message()).find("IsAdministrator"), std::string::npos) << Narrow(e.Message());
        }
    }
    Client again = LogIn(u"plain", u"plain-pw");
    EXPECT_EQ(again.view->getAccessMode(UString(u"Client.Rights.Resources"), UString()), 0);
}

// A number outside its property's range is refused whole, naming the
// property, the value and the range; the item keeps what it had and its
// owner still finds it by its uid.
TEST_F(TwServerLoginsTest, AValueOutOfItsRangeIsRefusedAndTheItemStaysTheOwners) {
    AddUsers(data(), {{u"bob-uid", u"bob", u"bob-pw", {}}});
    Start();
    Client bob = LogIn(u"bob", u"bob-pw");
    bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"E1"), {{u"Title", Text(UString(u"Mine"))}}));
    bob.view->updateContainer(UString(u"Client.Rights.Tasks"), UString(u"bob-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"T1"), {{u"Title", Text(UString(u"Do"))}}));
    const auto number = [](uint16_t n) {
        TwValueHolder h;
        InsertUInt16(h, n);
        return h;
    };
    struct Case {
        const char16_t* path;
        const char16_t* uid;
        const char16_t* property;
        uint16_t value;
        const char* message;  // empty: taken
    };
    const Case cases[] = {
        {kEvents, u"E1", u"AccessLevel", 65535, "AccessLevel: 65535 (1 to 3)"},
        {kEvents, u"E1", u"AccessLevel", 0, "AccessLevel: 0 (1 to 3)"},
        {kEvents, u"E1", u"AccessLevel", 4, "AccessLevel: 4 (1 to 3)"},
        {u"Client.Rights.Tasks", u"T1", u"CompletionPercentage", 101, "CompletionPercentage: 101 (0 to 100)"},
        {kEvents, u"E1", u"AccessLevel", 1, ""},
        {u"Client.Rights.Tasks", u"T1", u"CompletionPercentage", 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.property)) + " " + std::to_string(c.value));
        const TwPropertySetUpdateList change =
            Change(TwContainerLayer::UpdateChanged, UString(c.uid), {{c.property, number(c.value)}});
        if (*c.message == '\0') {
            EXPECT_NO_THROW(bob.view->updateContainer(UString(c.path), UString(u"bob-uid"), change));
            continue;
        }
        try {
            bob.view->updateContainer(UString(c.path), UString(u"bob-uid"), change);
            ADD_FAILURE() << "returned normally";
        } catch (const binding::InvalidValueException& e) {
            EXPECT_NE(Narrow(e.Message()).find(c.message), std::string::npos) << Narrow(e.Message());
        }
    }
    // After a restart, from the storage: the owner finds his item whole.
    bob = Client();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    Start();
    bob = LogIn(u"bob", u"bob-pw");
    TwPropertySetQuery byUid;
    TwPropertyQuery* term = byUid.Query.Append();
    term->PropertyName = UString(u"Uid");
    term->Operator = 2;
    term->Value = Text(UString(u"E1"));
    TwPropertySetUpdateList found;
    bob.view->query(found, UString(kEvents), UString(u"bob-uid"), byUid, Names({u"Title", u"AccessLevel"}));
    ASSERT_EQ(found.Count(), 1u);
    EXPECT_EQ(TextOf(found.At(0)->Values, u"Title"), "Mine");
    uint16_t level = 0;
    const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"AccessLevel"));
    ASSERT_TRUE(held != nullptr && ExtractUInt16(*held, level));
    EXPECT_EQ(level, 1);
}

// An item takes at most MaxParticipants participants (by default 500): a
// write that gives it more, as a new item or a change, is refused whole
// with both numbers, and what was stored stays, after a restart too.
TEST_F(TwServerLoginsTest, AnItemWithMoreParticipantsThanTheCapIsRefusedWithBothNumbers) {
    AddUsers(data(), {{u"bob-uid", u"bob", u"bob-pw", {}}});
    Start();
    Client bob = LogIn(u"bob", u"bob-pw");
    const auto people = [](size_t count) {
        TwParticipantList list;
        for (size_t i = 0; i < count; ++i) {
            TwParticipant p;
            p.Address = binding::Wide("p" + std::to_string(i) + "@example.org");
            p.Role = TwParticipantRole::kAttendee;
            list.Append(p);
        }
        TwValueHolder held;
        InsertParticipantList(held, list);
        return held;
    };
    const auto participantsOf = [&](const char16_t* uid) {
        TwPropertySetQuery byUid;
        TwPropertyQuery* term = byUid.Query.Append();
        term->PropertyName = UString(u"Uid");
        term->Operator = 2;
        term->Value = Text(UString(uid));
        TwPropertySetUpdateList found;
        bob.view->query(found, UString(kEvents), UString(u"bob-uid"), byUid, Names({u"Participants"}));
        const TwValueHolder* held =
            found.Count() == 1 ? FindPropertyValueByName(found.At(0)->Values, UString(u"Participants")) : nullptr;
        return held != nullptr ? static_cast<int>(static_cast<const TwValueList*>(held->GetValue())->Count()) : -1;
    };
    bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"E1"), {{u"Participants", people(500)}}));
    struct Case {
        const char* what;
        uint16_t type;
        const char16_t* uid;
    };
    for (const Case& c : {Case{"a new item", TwContainerLayer::UpdateAdded, u"E2"},
                          Case{"a change", TwContainerLayer::UpdateChanged, u"E1"}}) {
        SCOPED_TRACE(c.what);
        try {
            bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                                      Change(c.type, UString(c.uid), {{u"Participants", people(501)}}));
            ADD_FAILURE() << "returned normally";
        } catch (const binding::InvalidValueException& e) {
            EXPECT_NE(Narrow(e.Message()).find("the item has 501 participants, more than the 500 this server "
                                               "takes (MaxParticipants)"),
                      std::string::npos)
                << Narrow(e.Message());
        }
    }
    bob = Client();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    Start();
    bob = LogIn(u"bob", u"bob-pw");
    EXPECT_EQ(participantsOf(u"E1"), 500);
    EXPECT_EQ(participantsOf(u"E2"), -1);
}

// A removal the rights refuse raises with its reason, and the item stays:
// bob, whom ann's administration no longer lets remove others' items,
// cannot take her invitation out of his calendar.
TEST_F(TwServerLoginsTest, ARefusedRemovalRaisesWithItsReasonAndTheItemStays) {
    AddUsers(data(), {{u"ann-uid", u"ann", u"ann-pw", {}},
                      {u"bob-uid", u"bob", u"bob-pw", {{u"MayRemoveForeignItems", false}}}});
    Start();
    Client ann = LogIn(u"ann", u"ann-pw");
    Client bob = LogIn(u"bob", u"bob-pw");
    Reference<Listener> onBob(new Listener());
    const int32_t bobQuery = bob.view->createQuery(UString(kEvents), UString(u"bob-uid"), TwPropertySetQuery(),
                                                   Names({u"Title"}), Reference<XQueryListener>(onBob.get()));
    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"M3"),
                                     {{u"Title", Text(UString(u"Planning"))},
                                      {u"StartDate", At(20260313, 9000000)},
                                      {u"EndDate", At(20260313, 10000000)},
                                      {u"Participants", Invited({u"bob"})}}));
    ASSERT_TRUE(onBob->WaitFor({TwContainerLayer::UpdateAdded, "M3"}, std::nullopt, kDelivery)) << server_->Output();
    TwPropertySetUpdateList removal;
    removal.Append()->Uid = UString(u"M3");
    removal.At(0)->Type = TwContainerLayer::UpdateRemoved;
    for (const char16_t* owner : {u"bob-uid", u"ann-uid"}) {
        SCOPED_TRACE(Narrow(UString(owner)));
        try {
            bob.view->updateContainer(UString(kEvents), UString(owner), removal);
            ADD_FAILURE() << "returned normally";
        } catch (const binding::AccessDeniedException& e) {
            EXPECT_FALSE(Narrow(e.Message()).empty());
        }
    }
    TwPropertySetUpdateList left;
    bob.view->query(left, UString(kEvents), UString(u"bob-uid"), TwPropertySetQuery(), Names({u"Title"}));
    EXPECT_EQ(left.Count(), 1u);
    bob.view->coreReleaseQuery(bobQuery);
    (void)bob.view->getOptions();
}

// What is a user's own stays his: bob reads ann's public item but not the
// reminders she set on it (a mail address among them), and only an
// administrator learns where the server keeps its data and configuration.
TEST_F(TwServerLoginsTest, AnothersRemindersAndTheServersFoldersAreNotShown) {
    AddUsers(data(), {{u"ann-uid", u"ann", u"ann-pw", {{u"IsSuperAdministrator", true}}},
                      {u"bob-uid", u"bob", u"bob-pw", {}}});
    Start();
    Client ann = LogIn(u"ann", u"ann-pw");
    // ann says where the server keeps its data, as the local client does.
    binding::Sequence folders(binding::PropertyValueType(), 1);
    folders.Element<binding::PropertyValue>(0).name = u"DataDirectory";
    folders.Element<binding::PropertyValue>(0).value.SetString(binding::Wide(data().string()));
    ann.view->setOptions(folders);
    Client bob = LogIn(u"bob", u"bob-pw");
    TwReminderList reminders;
    TwReminder mail;
    mail.Type = TwReminderType::kMail;
    mail.Action = UString(u"mailto:ann.private@example.org");
    reminders.Append(mail);
    TwValueHolder held;
    InsertReminderList(held, reminders);
    TwValueHolder publicLevel;
    InsertUInt16(publicLevel, TwAccessLevel::kPublic);
    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"pub-0"),
                                     {{u"Title", Text(UString(u"Public"))},
                                      {u"AccessLevel", publicLevel},
                                      {u"Reminders", held}}));
    const auto remindersOf = [&held](Client& client) {
        TwPropertySetUpdateList found;
        client.view->query(found, UString(kEvents), UString(u"ann-uid"), TwPropertySetQuery(),
                           Names({u"Title", u"Reminders"}));
        EXPECT_EQ(found.Count(), 1u);
        if (found.Count() != 1) return std::string("(none)");
        EXPECT_EQ(TextOf(found.At(0)->Values, u"Title"), "Public");
        const TwValueHolder* h = FindPropertyValueByName(found.At(0)->Values, UString(u"Reminders"));
        const auto* list = h != nullptr && h->GetValue() != nullptr && h->GetType() == held.GetType()
                               ? static_cast<const TwValueList*>(h->GetValue())
                               : nullptr;
        std::string out;
        for (uint16_t i = 0; list != nullptr && i < list->Count(); ++i) {
            out += Narrow(static_cast<const TwReminder*>(list->GetObject(i))->Action);
        }
        return out;
    };
    EXPECT_EQ(remindersOf(ann), "mailto:ann.private@example.org");
    EXPECT_EQ(remindersOf(bob), "");

    const auto folderOptions = [](Client& client) {
        const binding::Sequence options = client.view->getOptions();
        std::string out;
        for (size_t i = 0; i < options.Length(); ++i) {
            const auto& entry = options.Element<binding::PropertyValue>(i);
            if (entry.name != UString(u"DataDirectory") && entry.name != UString(u"ConfigDirectory")) continue;
            UString text;
            if (entry.value.GetString(text)) out += Narrow(entry.name) + "=" + Narrow(text) + ";";
        }
        return out;
    };
    EXPECT_EQ(folderOptions(ann), "DataDirectory=" + data().string() + ";ConfigDirectory=;");
    EXPECT_EQ(folderOptions(bob), "DataDirectory=;ConfigDirectory=;");
}

// A reader who sees a private item's fields blank hears no change of them,
// not even which field it was; a public item's change still reaches him.
TEST_F(TwServerLoginsTest, ALiveQueryNamesNoChangedFieldHiddenFromItsReader) {
    AddUsers(data(), {{u"ann-uid", u"ann", u"ann-pw", {}}, {u"bob-uid", u"bob", u"bob-pw", {}}});
    Start();
    Client ann = LogIn(u"ann", u"ann-pw");
    Client bob = LogIn(u"bob", u"bob-pw");
    TwValueHolder privateLevel;
    InsertUInt16(privateLevel, TwAccessLevel::kPrivate);
    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"priv-0"),
                                     {{u"Title", Text(UString(u"Doctor"))},
                                      {u"Location", Text(UString(u"Room 1"))},
                                      {u"AccessLevel", privateLevel},
                                      {u"StartDate", At(20260313, 9000000)},
                                      {u"EndDate", At(20260313, 10000000)}}));
    TwValueHolder publicLevel;
    InsertUInt16(publicLevel, TwAccessLevel::kPublic);
    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"pub-0"),
                                     {{u"Title", Text(UString(u"Lunch"))}, {u"AccessLevel", publicLevel}}));
    Reference<Listener> onBob(new Listener());
    const int32_t query = bob.view->createQuery(UString(kEvents), UString(u"ann-uid"), TwPropertySetQuery(),
                                                Names({u"Title", u"Location", u"StartDate"}),
                                                Reference<XQueryListener>(onBob.get()));
    ASSERT_TRUE(onBob->WaitFor({TwContainerLayer::UpdateComplete}, std::nullopt, kDelivery));

    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateChanged, UString(u"priv-0"),
                                     {{u"Location", Text(UString(u"Room 2"))}}));
    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateChanged, UString(u"priv-0"),
                                     {{u"StartDate", At(20260313, 8000000)}}));
    // Told after the changes above, on the same live query.
    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateChanged, UString(u"pub-0"),
                                     {{u"Title", Text(UString(u"Long lunch"))}}));
    ASSERT_TRUE(onBob->WaitFor({TwContainerLayer::UpdateChanged, "pub-0"}, std::nullopt, kDelivery)) << [&] {
        std::string out;
        for (const auto& e : onBob->Entries()) out += std::to_string(e.type) + ":" + e.uid + " ";
        return out;
    }();

    std::vector<std::string> heard;
    for (const TwPropertySetUpdate& change : onBob->Received()) {
        if (change.Type != TwContainerLayer::UpdateChanged) continue;
        for (uint16_t i = 0; i < change.Values.Count(); ++i) {
            heard.push_back(Narrow(change.Uid) + "." + Narrow(change.Values.At(i)->PropertyName));
        }
    }
    EXPECT_EQ(heard, std::vector<std::string>{"pub-0.Title"});
    bob.view->coreReleaseQuery(query);
    (void)bob.view->getOptions();
}

// The state of the participant whose calendar URL names login; -1 without one.
int StateOf(const TwPropertyValueList& values, const char16_t* login) {
    const TwValueHolder* h = FindPropertyValueByName(values, UString(u"Participants"));
    if (h == nullptr || h->GetValue() == nullptr) return -1;
    const auto* list = static_cast<const TwValueList*>(h->GetValue());
    for (uint16_t i = 0; i < list->Count(); ++i) {
        const auto* p = static_cast<const TwParticipant*>(list->GetObject(i));
        UString host, port, user, path;
        if (p != nullptr && p->ResourceUid.IsSet() && ParseScheduleUrl(*p->ResourceUid.Get(), host, port, user, path) &&
            user == UString(login)) {
            return p->State;
        }
    }
    return -1;
}

// The storage is the one twserver made, with no interoperability password.
TEST_F(TwServerLoginsTest, AnInvitationWithinOneServerArrivesAndIsAnswered) {
    AddUsers(data(), {{u"ann-uid", u"ann", u"ann-pw", {}},
                      {u"bob-uid", u"bob", u"bob-pw", {}},
                      {u"cid-uid", u"cid", u"cid-pw", {}}});
    Start();
    Client ann = LogIn(u"ann", u"ann-pw");
    Client bob = LogIn(u"bob", u"bob-pw");
    Reference<Listener> onBob(new Listener());
    const int32_t bobQuery = bob.view->createQuery(UString(kEvents), UString(u"bob-uid"), TwPropertySetQuery(),
                                                   Names({u"Title"}), Reference<XQueryListener>(onBob.get()));
    Reference<Listener> onAnn(new Listener());
    const int32_t annQuery = ann.view->createQuery(UString(kEvents), UString(u"ann-uid"), TwPropertySetQuery(),
                                                   Names({u"Title", u"Participants"}),
                                                   Reference<XQueryListener>(onAnn.get()));

    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"M1"),
                                     {{u"Title", Text(UString(u"Review"))},
                                      {u"Location", Text(UString(u"Room 4"))},
                                      {u"StartDate", At(20260312, 9000000)},
                                      {u"EndDate", At(20260312, 10000000)},
                                      {u"Participants", Invited({u"bob", u"cid"})}}));
    ASSERT_TRUE(onBob->WaitFor({TwContainerLayer::UpdateAdded, "M1"}, std::nullopt, kDelivery))
        << server_->Output();
    TwPropertySetUpdateList copy;
    bob.view->query(copy, UString(kEvents), UString(u"bob-uid"), TwPropertySetQuery(), Names({u"Title"}));
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(TextOf(copy.At(0)->Values, u"Title"), "Review");

    const TwPropertyNameList shown = Names({u"Title", u"Location", u"StartDate", u"EndDate", u"Participants"});
    TwPropertySetUpdateList before;
    ann.view->query(before, UString(kEvents), UString(u"ann-uid"), TwPropertySetQuery(), shown);
    ASSERT_EQ(before.Count(), 1);

    // bob accepts in his copy; ann's item hears it, and nothing else changes:
    // his title is refused, with its reason, while his answer goes.
    TwParticipantList answer;
    TwParticipant mine;
    mine.ResourceUid.Set(Url(u"bob"));
    mine.Role = TwParticipantRole::kAttendee;
    mine.State = TwParticipantState::kAccepted;
    answer.Append(mine);
    TwValueHolder answered;
    InsertParticipantList(answered, answer);
    EXPECT_THROW(bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                                           Change(TwContainerLayer::UpdateChanged, UString(u"M1"),
                                                  {{u"Title", Text(UString(u"Bob's title"))},
                                                   {u"Participants", answered}})),
                 binding::AccessDeniedException);
    ASSERT_TRUE(onAnn->WaitFor({TwContainerLayer::UpdateChanged, "M1"}, std::nullopt, kDelivery))
        << server_->Output();
    TwPropertySetUpdateList after;
    ann.view->query(after, UString(kEvents), UString(u"ann-uid"), TwPropertySetQuery(), shown);
    ASSERT_EQ(after.Count(), 1);
    EXPECT_EQ(StateOf(after.At(0)->Values, u"bob"), 2);
    EXPECT_EQ(StateOf(after.At(0)->Values, u"cid"), StateOf(before.At(0)->Values, u"cid"));
    for (const char16_t* name : {u"Title", u"Location"}) {
        EXPECT_EQ(TextOf(after.At(0)->Values, name), TextOf(before.At(0)->Values, name));
    }
    for (const char16_t* name : {u"StartDate", u"EndDate"}) {
        const TwValueHolder* was = FindPropertyValueByName(before.At(0)->Values, UString(name));
        const TwValueHolder* is = FindPropertyValueByName(after.At(0)->Values, UString(name));
        tools::DateTime then, now;
        ASSERT_TRUE(was != nullptr && is != nullptr && ExtractDateTime(*was, then) && ExtractDateTime(*is, now));
        EXPECT_EQ(now, then) << Narrow(UString(name));
    }
    ann.view->coreReleaseQuery(annQuery);
    bob.view->coreReleaseQuery(bobQuery);
    // Run once the releases have: the server lets go of the listeners first.
    (void)ann.view->getOptions();
    (void)bob.view->getOptions();
}

// Users made with a login and a password alone: bob takes ann's invitation
// out of his own calendar, but cannot take it out of hers.
TEST_F(TwServerLoginsTest, AnOrdinaryUserRemovesAnotherOrganisersInvitationFromHisOwnCalendarOnly) {
    AddUsers(data(), {{u"ann-uid", u"ann", u"ann-pw", {}}, {u"bob-uid", u"bob", u"bob-pw", {}}});
    Start();
    Client ann = LogIn(u"ann", u"ann-pw");
    Client bob = LogIn(u"bob", u"bob-pw");
    RemoveInvitationFromOwnCalendarOnly(ann, UString(u"ann-uid"), bob, UString(u"bob-uid"));
}

// The same for users as the product makes them: twserver -adduser.
TEST_F(TwServerLoginsTest, AUserMadeByAddUserRemovesAnotherOrganisersInvitationFromHisOwnCalendarOnly) {
    for (const char* login : {"ann", "bob"}) {
        const test_support::ProgramRun added = test_support::RunServerToEnd(
            {"-c", config().string(), "-d", data().string(), "-adduser", login}, std::string(login) + "-pw\n");
        ASSERT_EQ(added.code, 0) << added.out << added.err;
    }
    Start();
    Client ann = LogIn(u"ann", u"ann-pw");
    Client bob = LogIn(u"bob", u"bob-pw");
    const UString annUid = UidOf(ann, u"ann");
    const UString bobUid = UidOf(ann, u"bob");
    ASSERT_FALSE(annUid.IsEmpty());
    ASSERT_FALSE(bobUid.IsEmpty());
    RemoveInvitationFromOwnCalendarOnly(ann, annUid, bob, bobUid);
}

}  // namespace
