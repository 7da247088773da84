// Which busy-range queries a view forwards to another server: only those on
// a user of a server the settings list as a peer, and only while sending to
// other servers is on; a calendar URL of this server's own user is answered
// here. Nothing in this process offers a connection, so a forwarded query
// finds no server and ends as a missing container.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/dataview/TwRemoteQuery.h"
#include "core/remote/TwScheduleUrl.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"
#include "view_test_support.h"

namespace viewtest {
namespace {

constexpr const char16_t* kBusy = u"BusyRanges.Client.Rights.BusyRanges";

// Busy ranges of 12 March 2026.
TwPropertySetQuery Day() { return dataview_test::BusyRangeQuery(20260312u, 20260313u); }

UString Url(const char16_t* host, const char16_t* port, const char16_t* login) {
    UString url;
    MakeScheduleUrl(url, UString(host), UString(port), UString(login), UString());
    return url;
}

class ForwardingTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        TwServerSettings settings;
        ASSERT_TRUE(settings.SetPeerServers("127.0.0.1:5100"));
        server_ = tools::Make<TwScheduleServer>(root_, std::make_unique<NoDefaultData>(), UString(u"4711"), settings);
        ASSERT_NE(AddUser(u"u-ann", u"ann", u"pw"), nullptr);
        saved_ = tools::SetDiagnosticSink([this](tools::DiagnosticLevel, std::string_view, std::string_view text) {
            std::lock_guard<std::mutex> hold(lock_);
            log_.emplace_back(text);
        });
    }
    void TearDown() override {
        tools::SetDiagnosticSink(saved_);
        ViewTest::TearDown();
    }
    bool Logged(const std::string& part) {
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::string& line : log_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    tools::DiagnosticSink saved_;
    std::mutex lock_;
    std::vector<std::string> log_;  // guarded by lock_
};

TEST_F(ForwardingTest, OnlyListedPeersAreAskedAndOwnUsersAreAnsweredHere) {
    auto view = NewView();
    view->login(u"ann", u"pw");
    const struct {
        UString url;
        bool remote;
    } cases[] = {
        {Url(u"127.0.0.1", u"4711", u"ann"), false},   // this server's user
        {Url(u"127.0.0.1", u"5100", u"jdoe"), true},   // a listed peer
        {Url(u"127.0.0.1", u"5200", u"jdoe"), true},   // an unlisted one
        {Url(u"10.9.8.7", u"", u"jdoe"), true},        // no port: no server to reach
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view->IsRemoteBusyRanges(UString(kBusy), c.url), c.remote) << binding::Narrow(c.url);
        EXPECT_FALSE(view->IsRemoteBusyRanges(UString(u"Client.Rights.Events"), c.url)) << binding::Narrow(c.url);
        TwPropertySetUpdateList out;
        if (c.remote) {
            EXPECT_THROW(view->query(out, UString(kBusy), c.url, Day(), TwPropertyNameList()),
                         binding::ContainerNotExistsException)
                << binding::Narrow(c.url);
        } else {
            EXPECT_NO_THROW(view->query(out, UString(kBusy), c.url, Day(), TwPropertyNameList()));
        }
    }
    EXPECT_TRUE(Logged("busy ranges of jdoe at 127.0.0.1:5200 are not asked for"));
    EXPECT_FALSE(Logged("127.0.0.1:5100 are not asked for"));

    // Sending to other servers switched off: not even a listed peer is asked.
    EXPECT_EQ(view->OpenRemoteDataView(UString(kBusy), Url(u"127.0.0.1", u"5100", u"jdoe")), nullptr);
    server_->GetServerOptions()->CoreSendOptions.Enable = 0;
    EXPECT_EQ(view->OpenRemoteDataView(UString(kBusy), Url(u"127.0.0.1", u"5100", u"jdoe")), nullptr);
    binding::Reference<XQueryListener> none;
    EXPECT_THROW(view->createQuery(UString(kBusy), Url(u"127.0.0.1", u"5100", u"jdoe"), Day(),
                                   TwPropertyNameList(), none),
                 binding::ContainerNotExistsException);

    // A handle of another server's query that this view does not hold.
    EXPECT_THROW(view->ReleaseQueryHandle(0x8005), binding::InvalidValueException);
    view.Clear();
}

}  // namespace
}  // namespace viewtest
