/*
 * Runs the daemon's side of a registration on a thread of its own while the test plays the manager
 * at the other end of a pipe. Register sends the request and returns the result in the manager's
 * reply, so AcceptRegistration has to answer before the thread can go on to Serve. After that Ask
 * sends one request at a time and checks its reply, which Serve builds from FakeDaemon's answers.
 * What the thread writes, the test reads only after joining it.
 */
#include "daemons/manager/DaemonRegistration.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPipe = "twtest";

// Gives fixed, distinct answers so that a test can tell which call filled which field of a reply.
// Its methods run on the thread that calls Serve.
class FakeDaemon : public DaemonRequestHandler {
public:
    uint32_t GetState() override { return state; }
    uint32_t Control(uint32_t command) override {
        // Recorded before anything is decided, so the list shows each command that got this far,
        // including the one answered with kResultInUse.
        commands.push_back(command);
        if (command == kCommandPause) state = kStatePaused;
        return command == kCommandStart ? kResultInUse : kResultDone;
    }
    uint32_t CountProperties() override { return 3; }
    std::vector<DaemonProperty> GetProperties(uint32_t arg) override {
        std::vector<DaemonProperty> properties = NewDaemonProperties(1);
        SetDaemonProperty(properties[0], DaemonProperty::kInteger, "port");
        // Echoes the argument, which proves that it travelled from the request to the handler.
        properties[0].value = arg;
        return properties;
    }
    bool HandleProperties(const std::vector<DaemonProperty>& request, uint32_t& code, std::string& message) override {
        // Joins the first property's name and text, so "set" with "now" comes back as "set now".
        message = request.empty() ? "nothing" : std::string(request[0].name) + " " + request[0].text;
        code = 17;
        return true;
    }

    uint32_t state = kStateRunning;
    std::vector<uint32_t> commands;
};

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.IsValid());
        ::setenv("XDG_RUNTIME_DIR", runtime_.Text().c_str(), 1);
        // Clears the pool on both sides of a test so that no pooled connection passes from one
        // test to the next.
        ClearPipeConnectionPool();
        // The listener has to exist before a daemon thread starts, because Register fails at once
        // when nobody listens.
        listener_ = OpenPipeConnection(kPipe, PipeConnection::kServerEnd);
        ASSERT_NE(listener_, nullptr);
    }
    void TearDown() override { ClearPipeConnectionPool(); }

    // The manager's side: accepts the registration and answers it.
    std::unique_ptr<PipeConnection> AcceptRegistration(uint32_t result) {
        std::unique_ptr<PipeConnection> connection = AcceptPipeConnection(*listener_);
        std::unique_ptr<DaemonMessage> request;
        EXPECT_EQ(ReceiveDaemonMessage(connection.get(), request), kResultDone);
        // The checks above do not stop the function, so a missing request has to end it before the
        // request is used.
        if (request == nullptr) return nullptr;
        EXPECT_EQ(request->type, kMessageRegister);
        EXPECT_EQ(request->GetName(), "qschdled");
        EXPECT_EQ(request->arg, 77u);
        auto reply = NewDaemonMessage(kMessageRegister);
        // The reply repeats the request's name and arg and differs only in done and result.
        std::memcpy(reply->name, request->name, sizeof reply->name);
        reply->done = 1;
        reply->result = result;
        reply->arg = request->arg;
        EXPECT_EQ(SendDaemonMessage(connection.get(), *reply), kResultDone);
        // The caller has to keep the connection for as long as the manager should seem alive,
        // since closing it ends Serve.
        return connection;
    }

    // A request from the manager and the daemon's reply.
    std::unique_ptr<DaemonMessage> Ask(PipeConnection* connection, DaemonMessage& request) {
        // Each request is addressed to the registered name, and the reply must bear the same name
        // and type.
        EXPECT_TRUE(request.SetName("qschdled"));
        EXPECT_EQ(SendDaemonMessage(connection, request), kResultDone);
        std::unique_ptr<DaemonMessage> reply;
        EXPECT_EQ(ReceiveDaemonReply(connection, reply), kResultDone);
        if (reply != nullptr) {
            EXPECT_EQ(reply->type, request.type);
            EXPECT_EQ(reply->done, 1);
            EXPECT_EQ(reply->GetName(), "qschdled");
        }
        return reply;
    }

    test_support::TempFolder runtime_{"tw-registration"};
    std::unique_ptr<PipeConnection> listener_;
};

TEST_F(RegistrationTest, DaemonAnswersTheManagersRequestsUntilDropped) {
    FakeDaemon daemon;
    DaemonRegistration registration;
    // Starts at a value the test does not expect, so the final check fails if Serve never ran.
    uint32_t served = kResultMalformed;
    std::thread daemonThread([&] {
        // A failed ASSERT leaves only the lambda, not the test, and Serve is then never called.
        ASSERT_EQ(registration.Register("qschdled", 77, kPipe), kResultDone);
        EXPECT_TRUE(registration.IsRegistered());
        served = registration.Serve(daemon);
    });
    std::unique_ptr<PipeConnection> connection = AcceptRegistration(kResultDone);
    ASSERT_NE(connection, nullptr);
    PipeConnection* c = connection.get();

    auto ping = NewDaemonMessage(kMessagePing);
    EXPECT_EQ(Ask(c, *ping)->result, kResultDone);

    auto state = NewDaemonMessage(kMessageQueryState);
    EXPECT_EQ(Ask(c, *state)->arg, kStateRunning);

    auto control = NewDaemonMessage(kMessageControl);
    control->arg = kCommandPause;
    EXPECT_EQ(Ask(c, *control)->result, kResultDone);
    EXPECT_EQ(Ask(c, *state)->arg, kStatePaused);
    control->arg = kCommandStart;
    EXPECT_EQ(Ask(c, *control)->result, kResultInUse);
    // An unknown command is refused before it reaches the handler, as the command list at the end
    // holds only pause and start.
    control->arg = 9;
    EXPECT_EQ(Ask(c, *control)->result, kResultMalformed);

    auto count = NewDaemonMessage(kMessagePropertyCount);
    EXPECT_EQ(Ask(c, *count)->arg, 3u);

    auto get = NewDaemonMessage(kMessageGetProperties);
    get->arg = 8120;
    auto properties = Ask(c, *get);
    ASSERT_EQ(properties->properties.size(), 1u);
    // Here arg is the number of properties in the reply, while in the request it was the handler's
    // argument.
    EXPECT_EQ(properties->arg, 1u);
    EXPECT_EQ(properties->properties[0].value, 8120u);

    auto request = NewDaemonMessage(kMessagePropertyRequest);
    request->properties = NewDaemonProperties(1);
    SetDaemonProperty(request->properties[0], DaemonProperty::kText, "set");
    request->properties[0].text = "now";
    auto handled = Ask(c, *request);
    // The handler's code travels in data2 and its message in data3Text.
    EXPECT_EQ(handled->data2, 17u);
    EXPECT_EQ(handled->data3Text, "set now");

    // A type the daemon does not serve, and a message that is a reply.
    auto other = NewDaemonMessage(kMessageListSections);
    EXPECT_EQ(Ask(c, *other)->result, kResultMalformed);
    auto stray = NewDaemonMessage(kMessageShutDown);
    stray->done = 1;
    ASSERT_EQ(SendDaemonMessage(c, *stray), kResultDone);
    // The stray reply must go unanswered. Had the daemon answered it, that answer would be read
    // here in place of the ping's.
    EXPECT_EQ(Ask(c, *ping)->type, kMessagePing);

    // Sent without Ask, as dropping ends the serving loop and no reply is awaited. Serve then
    // returns kResultDone, unlike after a lost connection.
    auto drop = NewDaemonMessage(kMessageDrop);
    ASSERT_EQ(SendDaemonMessage(c, *drop), kResultDone);
    daemonThread.join();
    EXPECT_EQ(served, kResultDone);
    EXPECT_FALSE(registration.IsRegistered());
    EXPECT_EQ(daemon.commands, (std::vector<uint32_t>{kCommandPause, kCommandStart}));
}

TEST_F(RegistrationTest, RefusedRegistrationLeavesTheDaemonUnregistered) {
    DaemonRegistration registration;
    uint32_t result = kResultDone;
    std::thread daemonThread([&] { result = registration.Register("qschdled", 77, kPipe); });
    // The manager answers, but with a refusal. Register hands that result to its caller unchanged
    // and does not stay registered.
    std::unique_ptr<PipeConnection> connection = AcceptRegistration(kResultInUse);
    daemonThread.join();
    EXPECT_EQ(result, kResultInUse);
    EXPECT_FALSE(registration.IsRegistered());
}

TEST_F(RegistrationTest, LostManagerEndsServingAndStopWakesIt) {
    FakeDaemon daemon;
    // Both endings must look the same to the daemon: Serve returns kResultPipeFailed and the
    // registration is gone.
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stopped" : "manager gone");
        DaemonRegistration registration;
        test_support::Gate registered;
        uint32_t served = kResultDone;
        std::thread daemonThread([&] {
            ASSERT_EQ(registration.Register("qschdled", 77, kPipe), kResultDone);
            registered.Open();
            served = registration.Serve(daemon);
        });
        std::unique_ptr<PipeConnection> connection = AcceptRegistration(kResultDone);
        // Waits until Register has returned on the daemon's side, so that Stop or the closed
        // connection meets a finished registration. Serve may or may not have started by then, and
        // both must work.
        registered.Wait();
        if (byStop) {
            registration.Stop();
        } else {
            // Destroying the manager's end is how the daemon sees its manager vanish, with no drop
            // message before it.
            connection.reset();
        }
        daemonThread.join();
        EXPECT_EQ(served, kResultPipeFailed);
        EXPECT_FALSE(registration.IsRegistered());
    }
}

TEST_F(RegistrationTest, NoManagerNoRegistration) {
    // Takes away the only listener, so there is no manager to connect to.
    listener_.reset();
    DaemonRegistration registration;
    EXPECT_EQ(registration.Register("qschdled", 1, kPipe), kResultPipeFailed);
    // The name is one character over the limit of 63. The result is kResultMalformed even though
    // no manager is there, so the name is checked before the missing manager matters.
    EXPECT_EQ(registration.Register(std::string(64, 'q'), 1, kPipe), kResultMalformed);
}

}  // namespace
