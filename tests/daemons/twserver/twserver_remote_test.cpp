// Remote clients of a running twserver: a client in this process connects to
// the server's broker, gets "kelvarn.schedule.DataView" as the typed proxy,
// logs in, writes and reads items, holds a live query whose listener lives
// here, and meets the server's exceptions as their own classes, a change it
// cannot keep among them, with its reason. A client's
// data view goes with its connection. Nothing else can be created through
// the broker, and the server refuses to listen beyond the loopback address
// unless its settings allow clear text there. The IPv6 loopback listens.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "rox/binding/remote_connection.h"
#include "platform/binding/service_manager.h"
#include "platform/osl/local_pipe.h"
#include "platform/tools/storage.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;
using test_support::FileSizeLimit;
using test_support::HasIpv6Loopback;
using test_support::ServerProcess;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kUserUid = u"u1";

using Listener = test_support::QueryRecorder;

using test_support::TitledInsert;

TwPropertyNameList Names(std::initializer_list<const char16_t*> names) {
    TwPropertyNameList out;
    for (const char16_t* name : names) out.Append()->PropertyName = UString(name);
    return out;
}

std::string TextOf(const TwPropertyValueList& values, const char16_t* name) {
    for (uint16_t i = 0; i < values.Count(); ++i) {
        const auto* value = static_cast<const TwPropertyValue*>(values.GetObject(i));
        if (value->PropertyName == UString(name) && value->Value.GetType() == GetUStringType()) {
            return binding::Narrow(*static_cast<const UString*>(value->Value.GetValue()));
        }
    }
    return "(none)";
}

// A client of its own: the connection, and the data view it was given.
struct Client {
    Reference<binding::XConnection> connection;
    Reference<binding::XInstanceProvider> provider;
    Reference<XRemoteScheduleDataView> view;
};

Client ConnectClient(const std::string& url) {
    Client client;
    client.connection = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (!client.connection || !client.connection->connect(binding::Wide(url), u"", u"")) return client;
    client.provider = client.connection->getInstanceProvider();
    if (client.provider) {
        QueryXRemoteScheduleDataView(client.view, client.provider->getInstance(u"kelvarn.schedule.DataView").get());
    }
    return client;
}

class TwServerRemoteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)binding::RemoteConnection::RegisterService(); }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        fs::create_directories(config());
        ASSERT_TRUE(fs::exists(test_support::ServerProgram()));
        {
            // The first start makes the storage; then the user goes in.
            ServerProcess first(config(), data());
            ASSERT_TRUE(first.Ready()) << first.ReadAll();
            ASSERT_EQ(first.Stop(), 0) << first.Output();
        }
        AddUser(kUserUid, u"alice", u"secret");
        server_ = std::make_unique<ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        view_ = Connect();
        ASSERT_TRUE(view_);
    }

    void TearDown() override {
        view_.Clear();
        provider_.Clear();
        connection_.Clear();
        if (server_) {
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    void AddUser(const char16_t* uid, const char16_t* login, const char16_t* password) {
        const TwPasswordHashCost saved = GetPasswordHashCost();
        ASSERT_TRUE(SetPasswordHashCost({1, 8192}));
        TwResource hashed;
        ASSERT_TRUE(SetResourcePassword(hashed, UString(password)));
        ASSERT_TRUE(SetPasswordHashCost(saved));

        tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
        ASSERT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
        TwStoredContainer users(UString(u"Resources"), root->OpenSubStorage("data")->OpenSubStorage("Resources"),
                                GetTwResourceClass());
        ASSERT_EQ(users.GetLoadError(), 0u) << users.GetLoadErrorText();
        TwPropertyValueList values;
        for (const auto& [name, text] : {std::pair{u"Uid", UString(uid)}, std::pair{u"Login", UString(login)},
                                         std::pair{u"Password", hashed.Password}}) {
            TwValueHolder value;
            InsertUString(value, text);
            AppendPropertyValue(values, UString(name), value);
        }
        users.ResolveValueHandles(values);
        ASSERT_NE(users.InsertObject(values), nullptr);
    }

    Reference<XRemoteScheduleDataView> Connect() {
        connection_ = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
        if (!connection_ || !connection_->connect(binding::Wide(server_->Url()), u"", u"")) return {};
        provider_ = connection_->getInstanceProvider();
        if (!provider_) return {};
        Reference<XRemoteScheduleDataView> view;
        QueryXRemoteScheduleDataView(view, provider_->getInstance(u"kelvarn.schedule.DataView").get());
        return view;
    }

    TwPropertySetUpdateList Query() {
        TwPropertySetUpdateList out;
        view_->query(out, UString(kEvents), UString(kUserUid), TwPropertySetQuery(), Names({u"Title"}));
        return out;
    }

    test_support::TempFolder scratch_{"tw_remote"};
    std::unique_ptr<ServerProcess> server_;
    Reference<binding::XConnection> connection_;
    Reference<binding::XInstanceProvider> provider_;
    Reference<XRemoteScheduleDataView> view_;
};

TEST_F(TwServerRemoteTest, ALoggedInClientWritesReadsBackAndHearsOfChangesLive) {
    // A remote view acts for nobody until it logs in.
    EXPECT_THROW(Query(), binding::AccessDeniedException);
    view_->login(u"alice", u"secret");

    Reference<Listener> early(new Listener());
    const int32_t first = view_->createQuery(UString(kEvents), UString(kUserUid), TwPropertySetQuery(),
                                             Names({u"Title"}), Reference<XQueryListener>(early.get()));
    EXPECT_GE(first, 0);
    ASSERT_TRUE(early->WaitFor({TwContainerLayer::UpdateComplete}));
    EXPECT_EQ(early->Entries(), (std::vector<Listener::Entry>{{TwContainerLayer::UpdateComplete, ""}}));

    view_->updateContainer(UString(kEvents), UString(kUserUid), TitledInsert(u"e1", u"Dentist"));
    // The insert reaches the live query through updateQuery.
    ASSERT_TRUE(early->WaitFor({TwContainerLayer::UpdateAdded, "e1"}));
    EXPECT_EQ(early->Entries().back(), (Listener::Entry{TwContainerLayer::UpdateAdded, "e1"}));

    const TwPropertySetUpdateList found = Query();
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(binding::Narrow(found.At(0)->Uid), "e1");
    EXPECT_EQ(TextOf(found.At(0)->Values, u"Title"), "Dentist");

    // A new live query sends what is there first, then the end of it.
    Reference<Listener> late(new Listener());
    const int32_t second = view_->createQuery(UString(kEvents), UString(kUserUid), TwPropertySetQuery(),
                                              Names({u"Title"}), Reference<XQueryListener>(late.get()));
    ASSERT_TRUE(late->WaitFor({TwContainerLayer::UpdateComplete}));
    EXPECT_EQ(late->Entries(), (std::vector<Listener::Entry>{{TwContainerLayer::UpdateAdded, "e1"},
                                                             {TwContainerLayer::UpdateComplete, ""}}));

    // Handles travel as integers; one with the high bit is no reference.
    view_->coreReleaseQuery(0x8001);
    view_->coreReleaseQuery(first);
    // Released before the client goes, so the server lets go of its listener first.
    view_->coreReleaseQuery(second);
    EXPECT_EQ(Query().Count(), 1);
}

TEST_F(TwServerRemoteTest, TheServersExceptionsArriveAsTheirOwnClasses) {
    EXPECT_THROW(view_->login(u"alice", u"wrong"), binding::AccessDeniedException);
    EXPECT_THROW(view_->login(u"", u""), binding::AccessDeniedException);
    view_->login(u"alice", u"secret");
    TwPropertySetUpdateList out;
    EXPECT_THROW(view_->query(out, UString(kEvents), UString(u"nobody"), TwPropertySetQuery(), Names({u"Title"})),
                 binding::ContainerNotExistsException);
    // The view still serves after them.
    EXPECT_EQ(Query().Count(), 0);
}

// A change the rights layer leaves out (the title of an item another
// calendar organises) reaches the client as a refusal with its reason, never
// as a success; the item keeps its title.
TEST_F(TwServerRemoteTest, AChangeTheServerCannotKeepIsRefusedWithItsReason) {
    view_->login(u"alice", u"secret");
    TwPropertySetUpdateList invitation = TitledInsert(u"e1", u"Review");
    TwParticipant organiser;
    organiser.ResourceUid.Set(binding::Wide(".schedule://carol@127.0.0.1:" + server_->Port() + "/"));
    organiser.Role = TwParticipantRole::kOrganiser;
    TwValueHolder owner;
    InsertParticipant(owner, organiser);
    AppendPropertyValue(invitation.At(0)->Values, UString(u"Owner"), owner);
    view_->updateContainer(UString(kEvents), UString(kUserUid), invitation);

    TwPropertySetUpdateList rename = TitledInsert(u"e1", u"Renamed");
    rename.At(0)->Type = TwContainerLayer::UpdateChanged;
    std::string reason = "(stored as if kept)";
    try {
        view_->updateContainer(UString(kEvents), UString(kUserUid), rename);
    } catch (const binding::AccessDeniedException& refusal) {
        reason = binding::Narrow(refusal.Message());
    }
    EXPECT_NE(reason.find("organised in another calendar"), std::string::npos) << reason;
    const TwPropertySetUpdateList found = Query();
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(TextOf(found.At(0)->Values, u"Title"), "Review");
}

// A write the server cannot store (its data folder full: no write of any
// file gets past its first byte) is refused with its reason, without the
// server's own file names; no other client sees it, and once there is room
// again the writer's retry is stored once, and stays once after a restart.
TEST_F(TwServerRemoteTest, AWriteTheServerCouldNotStoreIsSeenByNobodyAndStoredOnceOnRetry) {
    view_.Clear();
    provider_.Clear();
    connection_.Clear();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    // A write past the limit fails with EFBIG instead of ending the server.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    server_ = std::make_unique<ServerProcess>(config(), data());
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();

    const auto titled = [](const Reference<XRemoteScheduleDataView>& view, const char* title) {
        TwPropertySetUpdateList out;
        view->query(out, UString(kEvents), UString(kUserUid), TwPropertySetQuery(), Names({u"Title"}));
        int count = 0;
        for (uint16_t i = 0; i < out.Count(); ++i) count += TextOf(out.At(i)->Values, u"Title") == title ? 1 : 0;
        return count;
    };
    Client writer = ConnectClient(server_->Url());
    ASSERT_TRUE(writer.view);
    writer.view->login(u"alice", u"secret");
    writer.view->updateContainer(UString(kEvents), UString(kUserUid), TitledInsert(u"e0", u"Stored"));

    std::string reason = "(stored as if kept)";
    {
        FileSizeLimit full(server_->Pid(), 1);
        ASSERT_TRUE(full.IsSet());
        try {
            writer.view->updateContainer(UString(kEvents), UString(kUserUid), TitledInsert(u"r1", u"Refused"));
        } catch (const binding::Exception& refusal) {
            reason = binding::Narrow(refusal.Message());
        }
        EXPECT_NE(reason.find("could not be stored"), std::string::npos) << reason;
        EXPECT_EQ(reason.find(data().string()), std::string::npos) << "no server path: " << reason;
        Client other = ConnectClient(server_->Url());
        ASSERT_TRUE(other.view);
        other.view->login(u"alice", u"secret");
        EXPECT_EQ(titled(other.view, "Refused"), 0) << "another client sees no refused event";
        EXPECT_EQ(titled(other.view, "Stored"), 1);
        EXPECT_EQ(titled(writer.view, "Refused"), 0) << "nor does the writer";
    }
    // Room again: the writer's retry (as a new item) is stored once.
    writer.view->updateContainer(UString(kEvents), UString(kUserUid), TitledInsert(u"r2", u"Refused"));
    Client fresh = ConnectClient(server_->Url());
    ASSERT_TRUE(fresh.view);
    fresh.view->login(u"alice", u"secret");
    EXPECT_EQ(titled(fresh.view, "Refused"), 1);
    fresh = Client();
    writer = Client();

    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    server_ = std::make_unique<ServerProcess>(config(), data());
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    view_ = Connect();
    ASSERT_TRUE(view_);
    view_->login(u"alice", u"secret");
    EXPECT_EQ(titled(view_, "Refused"), 1) << "once after the restart";
    EXPECT_EQ(titled(view_, "Stored"), 1);
}

TEST_F(TwServerRemoteTest, OnlyTheDataViewCanBeCreatedThroughTheServer) {
    for (const char16_t* name : {u"kelvarn.one.schedule.ScheduleSendProtocol.mailto",
                                 u"kelvarn.one.schedule.ScheduleSendProtocol.schedule", u"kelvarn.rox.Connection",
                                 u"kelvarn.schedule.DataView.V10", u""}) {
        SCOPED_TRACE(binding::Narrow(UString(name)));
        EXPECT_FALSE(provider_->getInstance(name));
    }
    // Each client gets a view of its own.
    EXPECT_NE(provider_->getInstance(u"kelvarn.schedule.DataView").get(), nullptr);
}

// The server says how many data views are open each time a client leaves. A
// view can outlive its connection for as long as work it queued is still
// being finished, so the count is read again after clients that come and go
// without a view, until it reaches what is expected or plainly never will.
class ClientsLeaving {
public:
    static constexpr const char* kLine = "twserver: a client left; data views open: ";

    explicit ClientsLeaving(ServerProcess& server) : server_(server) {}

    // The count once `clients` more clients have left; -1 when the server's
    // output ended or a minute passed first.
    int AfterLeaving(size_t clients) {
        left_ += clients;
        if (!server_.ReadUntilCount(kLine, left_)) return -1;
        const std::string& out = server_.Output();
        return std::atoi(out.c_str() + out.rfind(kLine) + std::strlen(kLine));
    }
    // The count after clients without a view came and went, until it is
    // expected (at most 50 of them).
    int Settled(int count, int expected) {
        for (int probe = 0; probe < 50 && count != expected && count >= 0; ++probe) {
            {
                const Reference<binding::XConnection> bare = binding::QueryConnection(
                    binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
                // Asked for its provider, so the server surely served it: a
                // connection that ends unasked may go unnoticed.
                if (!bare || !bare->connect(binding::Wide(server_.Url()), u"", u"") || !bare->getInstanceProvider()) {
                    return -1;
                }
            }
            count = AfterLeaving(1);
        }
        return count;
    }

private:
    ServerProcess& server_;
    size_t left_ = 0;
};

TEST_F(TwServerRemoteTest, AClientsDataViewGoesWithItsConnection) {
    view_->login(u"alice", u"secret");
    ClientsLeaving leaving(*server_);
    {
        // A second client whose live query holds a listener in this process:
        // the server's view of it then holds a proxy back over the connection.
        Reference<binding::XConnection> connection = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->connect(binding::Wide(server_->Url()), u"", u""));
        Reference<XRemoteScheduleDataView> second;
        const Reference<binding::XInstanceProvider> provider = connection->getInstanceProvider();
        ASSERT_TRUE(provider);
        QueryXRemoteScheduleDataView(second, provider->getInstance(u"kelvarn.schedule.DataView").get());
        ASSERT_TRUE(second);
        second->login(u"alice", u"secret");
        Reference<Listener> listener(new Listener());
        (void)second->createQuery(UString(kEvents), UString(kUserUid), TwPropertySetQuery(), Names({u"Title"}),
                                  Reference<XQueryListener>(listener.get()));
        ASSERT_TRUE(listener->WaitFor({TwContainerLayer::UpdateComplete}));
    }
    // Its connection closed, only the first client's view is left.
    EXPECT_EQ(leaving.Settled(leaving.AfterLeaving(1), 1), 1) << server_->Output();
    view_->updateContainer(UString(kEvents), UString(kUserUid), TitledInsert(u"e2", u"After"));
    EXPECT_EQ(Query().Count(), 1);

    view_.Clear();
    provider_.Clear();
    connection_.Clear();
    EXPECT_EQ(leaving.Settled(leaving.AfterLeaving(1), 0), 0) << server_->Output();
}

TEST_F(TwServerRemoteTest, PausedByItsWatcherItTakesNoNewClientUntilContinued) {
    view_.Clear();
    provider_.Clear();
    connection_.Clear();
    ASSERT_EQ(server_->Stop(), 0) << server_->Output();
    test_support::TempFolder runtime("tw-remote-run");
    ASSERT_TRUE(runtime.IsValid());
    ::setenv("XDG_RUNTIME_DIR", runtime.Text().c_str(), 1);
    const std::string port = test_support::FreePort();
    osl::LocalPipe watcher;
    ASSERT_EQ(watcher.Create("PAL_PIPE_" + port, true), 0);
    server_ = std::make_unique<ServerProcess>(config(), data(), port);
    ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
    osl::StreamSocket control;
    ASSERT_EQ(watcher.Accept(control), 0);

    const unsigned char pause = 3, resume = 2;
    ASSERT_EQ(control.Write(&pause, 1), 1u);
    ASSERT_TRUE(server_->ReadUntil("twserver: taking no new clients\n")) << server_->Output();
    Reference<XRemoteScheduleDataView> refused;
    try {
        refused = Connect();
    } catch (...) {
        // a connection closed unserved may also end in an exception
    }
    EXPECT_FALSE(refused);

    connection_.Clear();
    provider_.Clear();
    ASSERT_EQ(control.Write(&resume, 1), 1u);
    ASSERT_TRUE(server_->ReadUntil("twserver: taking new clients again\n")) << server_->Output();
    view_ = Connect();
    ASSERT_TRUE(view_);
    EXPECT_NO_THROW(view_->login(u"alice", u"secret"));
}

TEST(TwServerListenTest, AnAddressBeyondLoopbackNeedsClearTextAllowed) {
    test_support::TempFolder scratch("tw_listen");
    ASSERT_TRUE(scratch.IsValid());
    const fs::path config = scratch.Path() / "config";
    fs::create_directories(config);
    std::ofstream(config / "twserver.conf") << "ListenAddress = 192.0.2.10\n";
    ServerProcess server(config, scratch.Path() / "data");
    EXPECT_FALSE(server.Ready());
    const std::string said = server.ReadAll();
    EXPECT_NE(server.Wait(), 0) << said;
    EXPECT_NE(said.find("twserver: error: the listen address 192.0.2.10 is not a loopback address and the wire "
                        "carries passwords in clear; set AllowClearTextRemote=true"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(scratch.Path() / "data"));
}

TEST(TwServerListenTest, TheIpv6LoopbackAddressListensAndServes) {
    if (!HasIpv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address";
    (void)binding::RemoteConnection::RegisterService();
    test_support::TempFolder scratch("tw_listen6");
    ASSERT_TRUE(scratch.IsValid());
    const fs::path config = scratch.Path() / "config";
    fs::create_directories(config);
    std::ofstream(config / "twserver.conf") << "ListenAddress = ::1\n";
    ServerProcess server(config, scratch.Path() / "data");
    ASSERT_TRUE(server.Ready()) << server.ReadAll();

    Client client = ConnectClient("rox://[::1]:" + server.Port());
    ASSERT_TRUE(client.view) << server.Output();
    // It answers, as it answers anybody who has not logged in.
    TwPropertySetUpdateList out;
    EXPECT_THROW(client.view->query(out, UString(kEvents), UString(kUserUid), TwPropertySetQuery(), Names({u"Title"})),
                 binding::AccessDeniedException);
    client = Client();
    EXPECT_FALSE(ConnectClient(server.Url()).view) << "it listens on the address named, not on 127.0.0.1";
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

}  // namespace
