/*
 * Runs calls through two connected engines inside one process, one serving a calculator object and
 * the other holding a proxy for it, and checks what comes back. A call is marshalled, executed and
 * unmarshalled, either in one go by ROX_request or step by step where a test must interfere. A
 * return of 1 means a completed exchange, even if the reply carries an exception, so tests read
 * that exception separately. The context table and the thread's pending exception outlive a single
 * test, which is why tear-down empties both.
 */
#include "rox/RoxRequest.h"

#include "rox/ORoxSystemException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/ORoxUserException.h"
#include "rox/ROX_String.h"
#include "rox/Rik.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/support/test_support.h"
#include "tests/rox/RoxPairEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

using test_support::Hex;

// The calling thread's pending exception: its name and, for the system
// exception, its message; empty names when there is none.
struct Pending {
    std::string name;
    std::string message;
};

// Taking the exception also clears it, so a second call returns empty strings. The value then
// belongs to this function: name and message are copied out first, because the value is released
// before the return.
Pending TakePending() {
    void* value = nullptr;
    const RoxTypeInfo* type = nullptr;
    if (!RoxExceptionRegistry::TakePendingException(&value, &type)) return {};
    Pending pending{type->name, ""};
    // The cast below is valid only for this type, so the name decides; for other exceptions the
    // message stays empty.
    if (pending.name == ORoxSystemException::kName) {
        pending.message = static_cast<ORoxSystemException*>(value)->GetMessage();
    }
    // The type's own function must see the value while its storage still exists; std::free then
    // releases the storage alone and runs no destructor.
    type->initFunction(value, nullptr, 0, type);
    std::free(value);
    return pending;
}

// Known by the exception registry, not by the type registry: a peer that
// names it is not understood.
const RoxTypeInfo kSecretType = {sizeof(ORoxUserException), kRoxException, "SecretException", "test",
                                 ROX_initFunctionORoxUserException, ROX_marshalFunctionORoxUserException,
                                 RoxRaiseException<ORoxUserException>, nullptr};
// ROX_registerException is given this getter, not the type object itself.
const RoxTypeInfo* SecretType() { return &kSecretType; }

// The calculator served on one side of a pair, a proxy for it on the other.
class RoxRequestCalls : public ::testing::Test {
protected:
    // Stub and proxy live in the same table under the same id; the engine each was made with tells
    // the two sides apart.
    void SetUp() override {
        RoxPairEngine::Connect(served_, caller_);
        RoxContext* exported = table().Export(calculator_.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable,
                                              &served_);
        id_ = exported->contextId;
        proxy_ = ProxyFor(id_);
    }

    void TearDown() override {
        // One id can name several contexts, such as the stub and its proxy, so each id is looked
        // up until nothing is found. An id recorded twice does no harm: its second turn finds
        // nothing.
        for (const RoxContextId& id : made_) {
            while (RoxContext* context = table().Find(id)) table().Destroy(context);
        }
        // A failure left by one test would otherwise still be pending when the next one starts on
        // this thread.
        TakePending();
    }

    static RoxContextTable& table() { return RoxContextTable::Get(); }

    // MakeProxy hands back an interface whose object pointer is the context itself, hence the
    // cast. The id is recorded so that tear-down destroys the proxy and whatever else bears that
    // id.
    RoxContext* ProxyFor(const RoxContextId& id) {
        RoxIfc ifc{};
        table().MakeProxy(id, &caller_, nullptr, RoxCalculator::kProxyTable, &ifc);
        made_.push_back(id);
        return static_cast<RoxContext*>(ifc.object);
    }

    // The values array holds addresses in the order of kAddCall: two inputs, then the result. A
    // return of 1 does not prove that sum was written, since an exception reply leaves it alone.
    int Add(const RoxContext* proxy, int32_t a, int32_t b, int32_t* sum) {
        void* values[] = {&a, &b, sum};
        return ROX_request(proxy, RoxCalculator::kAdd, 0, values, RoxCalculator::kAddCall, 3);
    }

    // A system request from the caller's side; the reply read with mask 2.
    int System(uint16_t method, void* const* values, const RoxParamDesc* table, int32_t count) {
        // The request is owned here, so an early return at a failed step releases it too. The same
        // values and table serve both directions: entries marked 1 go out, entries marked 2 are
        // filled from the reply.
        std::unique_ptr<RoxRequest> request = RoxRequest::MakeSystem(&caller_, method, 0);
        if (!ROX_marshal(request.get(), values, table, count)) return 0;
        if (!ROX_executeRequest(request.get())) return 0;
        return ROX_unmarshal(request.get(), values, table, count);
    }

    // Objects outlive the contexts the tear-down destroys.
    RoxCalculator calculator_;
    // The object the resolver hands out; being separate from calculator_, its counters show which
    // of the two was called.
    RoxCalculator service_;
    // The number is the engine's identifier, which a peer number request reports back as 7.
    RoxPairEngine served_{7};
    RoxPairEngine caller_{8};
    RoxContextId id_ = kRoxNullContextId;
    RoxContext* proxy_ = nullptr;
    // Ids are kept instead of context pointers, so tear-down can ask the table what still exists.
    std::vector<RoxContextId> made_;
};

TEST(RoxRequest, AOneWayCallIsExactlyItsHeader) {
    RoxPairEngine engine(1);
    RoxContext context = {{3, 1, 9}, nullptr, nullptr, nullptr, &engine, 1};
    // The identity belongs to the thread, so it is fixed before the bytes are compared and zeroed
    // after the call.
    RoxExceptionRegistry::SetThreadIdentity({2, 1}, true);
    // This engine has no peer, yet the call succeeds, because a one-way request waits for no
    // reply.
    EXPECT_EQ(ROX_request(&context, 4, RoxRequest::kOneWay, nullptr, nullptr, 0), 1);
    RoxExceptionRegistry::SetThreadIdentity({0, 0}, true);
    EXPECT_EQ(Hex(engine.lastMessage),
              "0A 00 00 00 01 0A 00 00 00 01 0A 00 00 00 02 15 0A 00 00 00 03 03 01 0A 00 00 00 09 08 00 04 "
              "0A 80 00 00 00 0F 00");
}

TEST_F(RoxRequestCalls, ACallGoesThroughTheStubAndBack) {
    int32_t sum = 0;
    ASSERT_EQ(Add(proxy_, 40, 2, &sum), 1);
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(calculator_.calls, 1);
    EXPECT_EQ(TakePending().name, "");
    EXPECT_EQ(caller_.missingReplies, 0);
}

// Every two-way request that fails where it is served comes back with the
// failure; the object is never called for it.
TEST_F(RoxRequestCalls, FailuresOnTheServingSideAreAnswered) {
    struct Case {
        const char* name;
        RoxContextId id;
        uint16_t method;
        std::vector<RoxParamDesc> table;  // the caller's
        const char* message;
    };
    // The caller can make a proxy for any id; that no stub stands behind this one shows only when
    // the request is served.
    const RoxContextId unknown = {id_.id + 1000, 1, 1};
    // Marshals well on the caller's side, but the serving side reads two longs where these strings
    // were written, so the failure arises there.
    static const RoxParamDesc kStrings[] = {{kRoxString, 1, nullptr}, {kRoxString, 1, nullptr}, {kRoxLong, 2, nullptr}};
    const std::vector<RoxParamDesc> add(std::begin(RoxCalculator::kAddCall), std::end(RoxCalculator::kAddCall));
    const Case cases[] = {
        {"unknown context", unknown, RoxCalculator::kAdd, add, kRoxNoStubObject},
        {"method index not served", id_, 9, add, kRoxMethodNotServed},
        {"arguments that do not read", id_, RoxCalculator::kAdd, {std::begin(kStrings), std::end(kStrings)},
         kRoxMarshalError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoxContext* proxy = ProxyFor(c.id);
        int32_t a = 1, b = 2, sum = -1;
        ROX_String* text = ROX_newString("x");
        void* longs[] = {&a, &b, &sum};
        void* strings[] = {&text, &text, &sum};
        // The values must fit the caller's table: string entries need pointers to ROX_String
        // pointers, long entries pointers to integers.
        void* const* values = c.table[0].typeCode == kRoxString ? strings : longs;
        EXPECT_EQ(ROX_request(proxy, c.method, 0, values, c.table.data(), 3), 1);
        ROX_deleteString(text);
        const Pending pending = TakePending();
        EXPECT_EQ(pending.name, ORoxSystemException::kName);
        EXPECT_EQ(pending.message, c.message);
        // The starting value -1 survives, so an exception reply writes no output.
        EXPECT_EQ(sum, -1);
        EXPECT_EQ(caller_.missingReplies, 0);
        EXPECT_EQ(calculator_.calls, 0);
    }
}

// A thread that serves requests (a connection's dispatching thread) keeps
// no failure of one for the next: a one-way request that fails leaves
// nothing pending, and what the thread had pending before goes into no
// reply and is there again afterwards.
TEST_F(RoxRequestCalls, AServedRequestsFailureStaysItsOwn) {
    // The messages as the peer would send them, recorded by an engine with
    // no peer (its two-way call then fails for want of a reply).
    RoxPairEngine recorder(9);
    // Sends through a hand-made context that is not in the table, then returns the bytes the
    // recorder kept. The pending exception is dropped, since a two-way call without a peer leaves
    // one behind.
    auto record = [&](const RoxContextId& id, uint32_t flags) {
        RoxContext context = {id, nullptr, nullptr, nullptr, &recorder, 1};
        int32_t a = 40, b = 2, sum = 0;
        void* values[] = {&a, &b, &sum};
        (void)ROX_request(&context, RoxCalculator::kAdd, flags, values, RoxCalculator::kAddCall, 3);
        TakePending();
        return recorder.lastMessage;
    };
    // Feeds the bytes to served_ on the current thread, so the test can see what serving does to
    // this thread's pending exception.
    auto serveHere = [&](const std::vector<uint8_t>& message) {
        RoxMarshalStream stream = RoxMarshalStream::FromBytes(message.data(), static_cast<uint32_t>(message.size()));
        std::unique_ptr<RoxRequest> incoming = RoxRequest::MakeIncoming(&served_, stream);
        return ROX_executeRequest(incoming.get());
    };
    const std::vector<uint8_t> failing = record({id_.id + 1000, 1, 1}, RoxRequest::kOneWay);
    const std::vector<uint8_t> add = record(id_, 0);

    // With no reply to carry the failure, the return value of 0 is its only trace.
    EXPECT_EQ(serveHere(failing), 0);
    EXPECT_EQ(TakePending().name, "");

    ORoxSystemException stale("stale");
    ROX_setException(&stale, stale.GetName());
    EXPECT_EQ(serveHere(add), 1);
    // The reply holds 40 + 2 = 42, hex 2A, and nothing of the stale exception.
    EXPECT_EQ(Hex(caller_.lastReplyParameters), "09 00 00 00 2A");
    EXPECT_EQ(calculator_.calls, 1);
    EXPECT_EQ(TakePending().message, "stale");
}

// A call raises only its own failure, never one an earlier call of the
// thread left unhandled.
TEST_F(RoxRequestCalls, ACallAfterAnUnhandledFailureAnswersNormally) {
    ORoxSystemException stale("stale");
    ROX_setException(&stale, stale.GetName());
    int32_t sum = 0;
    ASSERT_EQ(Add(proxy_, 40, 2, &sum), 1);
    EXPECT_EQ(sum, 42);
    // Unlike serving, which puts the older exception back, making a call discards it: after the
    // successful reply nothing is pending.
    EXPECT_EQ(TakePending().name, "");
}

TEST_F(RoxRequestCalls, AContextWithoutAStubIsAnswered) {
    // The served side knows the id only as a proxy of its own.
    const RoxContextId id = {id_.id + 2000, 1, 1};
    RoxIfc ifc{};
    table().MakeProxy(id, &served_, nullptr, RoxCalculator::kProxyTable, &ifc);
    made_.push_back(id);
    int32_t sum = -1;
    // The lookup on the served side does find a context here, so the answer is kRoxNoStubDispatch
    // and not the kRoxNoStubObject of an unknown id.
    EXPECT_EQ(Add(ProxyFor(id), 1, 2, &sum), 1);
    const Pending pending = TakePending();
    EXPECT_EQ(pending.message, kRoxNoStubDispatch);
    EXPECT_EQ(caller_.missingReplies, 0);
}

TEST_F(RoxRequestCalls, ARequestCarryingAnExceptionNeverReachesTheObject) {
    // The steps are taken by hand because ROX_request offers no way to attach an exception to an
    // outgoing request.
    std::unique_ptr<RoxRequest> request = RoxRequest::MakeOutgoing(proxy_, RoxCalculator::kAdd, 0);
    // Allocated with malloc and built in place, matching the std::free by which exception values
    // are released.
    void* value = std::malloc(sizeof(ORoxSystemException));
    new (value) ORoxSystemException("sent along");
    request->exceptionValue = value;
    request->exceptionType = ROX_ORoxSystemException_getTypeInfo();
    EXPECT_EQ(ROX_executeRequest(request.get()), 1);
    // No outputs are expected, so the table is empty; this step is still needed, as reading the
    // reply is what makes its exception pending.
    EXPECT_EQ(ROX_unmarshal(request.get(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(TakePending().message, kRoxMarshalError);
    EXPECT_EQ(calculator_.calls, 0);
    EXPECT_EQ(caller_.missingReplies, 0);
}

TEST_F(RoxRequestCalls, AnUnknownSystemRequestIsAnswered) {
    EXPECT_EQ(System(7, nullptr, nullptr, 0), 1);
    const Pending pending = TakePending();
    EXPECT_EQ(pending.name, ORoxSystemException::kName);
    EXPECT_EQ(pending.message, kRoxUnknownSystemRequest);
    EXPECT_EQ(caller_.missingReplies, 0);
}

TEST_F(RoxRequestCalls, AnExceptionReplyRoundTripsItsNameAndMessage) {
    // Runs inside the served call, so the calculator counts the call although it ends in an
    // exception.
    calculator_.raise = [] {
        ORoxSystemException failure("negative");
        ROX_setException(&failure, failure.GetName());
    };
    int32_t sum = -1;
    EXPECT_EQ(Add(proxy_, -1, 2, &sum), 1);
    const Pending pending = TakePending();
    EXPECT_EQ(pending.name, "ORoxSystemException");
    EXPECT_EQ(pending.message, "negative");
    EXPECT_EQ(sum, -1);
    EXPECT_EQ(calculator_.calls, 1);
}

TEST_F(RoxRequestCalls, ATypeUnknownToTheCallerArrivesAsUnknownException) {
    // Registration lets the serving side raise the type by name, while the type lookup below still
    // fails; that gap is what turns it into the unknown exception at the caller.
    ASSERT_EQ(ROX_registerException(SecretType, 1), 1);
    ASSERT_EQ(ROX_getTypeInfo("SecretException"), nullptr);
    calculator_.raise = [] {
        ORoxUserException secret("SecretException");
        // ASSERT_EQ leaves only the lambda on failure, not the test, and needs a function
        // returning void.
        ASSERT_EQ(ROX_setException(&secret, "SecretException"), 1);
    };
    int32_t sum = -1;
    EXPECT_EQ(Add(proxy_, 1, 2, &sum), 1);
    EXPECT_EQ(TakePending().name, ORoxUnknownException::kName);
    EXPECT_EQ(sum, -1);
}

TEST_F(RoxRequestCalls, AStructWithoutAMarshalFunctionFailsBeforeAnythingIsSent) {
    Rik key{};
    // The null last member is the missing marshal function; the Rik entry in the service lookup
    // test supplies one.
    static const RoxParamDesc kTable[] = {{kRoxStruct, 1, nullptr}};
    void* values[] = {&key};
    // Here 0 comes with a pending exception raised on the caller's own side, unlike failures that
    // travel back in a reply and return 1.
    EXPECT_EQ(ROX_request(proxy_, RoxCalculator::kAdd, 0, values, kTable, 1), 0);
    EXPECT_EQ(TakePending().message, kRoxMarshalError);
    EXPECT_EQ(caller_.sent, 0);
}

TEST_F(RoxRequestCalls, APeerNumberReplyIsTheOwnIdentifier) {
    uint32_t number = 0;
    static const RoxParamDesc kTable[] = {{kRoxULong, 2, nullptr}};
    void* values[] = {&number};
    EXPECT_EQ(System(RoxRequest::kPeerNumber, values, kTable, 1), 1);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(Hex(caller_.lastReplyParameters), "0A 00 00 00 07");
}

TEST_F(RoxRequestCalls, AServiceIsFoundThroughTheResolver) {
    const Rik key = {0xE227A391, 0x33D6, 0x11D1, {0xA0, 0x00, 0xBE, 0xAA, 0x90, 0x55, 0x9D, 0x25}};
    ROX_registerInterface(&key, RoxCalculator::kProxyTable, RoxCalculator::Dispatch);
    // Each outcome has its own name: "later" asks for a retry whatever the key, "calculator"
    // resolves only with the right key, and anything else is not found.
    served_.resolver = [this, &key](const char* name, const Rik& asked, RoxIfc* out) {
        if (std::string(name) == "later") return RoxRequestEngine::kTryAgain;
        if (std::string(name) != "calculator" || !(asked == key)) return RoxRequestEngine::kNotFound;
        *out = service_.Ifc();
        // This reference passes to the context made for the service, and is the one still
        // outstanding in the count at the end.
        RoxAcquireIfc(*out);
        return RoxRequestEngine::kResolved;
    };
    static const RoxParamDesc kFind[] = {{kRoxString, 1, nullptr},
                                         {kRoxStruct, 1, ROX_marshalFunction_RIK},
                                         {kRoxInterface, 2, marshalFunctionContextId},
                                         {kRoxBoolean, 2, nullptr}};
    struct Case {
        const char* name;
        uint32_t found;
        uint32_t resend;
    };
    // A retry and a plain miss both report found as 0; only the resend flag in the reply tells
    // them apart.
    for (const Case& c : {Case{"calculator", 1, 0}, Case{"later", 0, RoxRequest::kResend}, Case{"none", 0, 0}}) {
        SCOPED_TRACE(c.name);
        ROX_String* name = ROX_newString(c.name);
        Rik asked = key;
        // Both outputs start with values no case expects, 5 here and 9 below, so a reply that
        // failed to write them would be noticed.
        RoxContextId id = {5, 1, 5};
        uint32_t found = 9;
        void* values[] = {&name, &asked, &id, &found};
        EXPECT_EQ(System(RoxRequest::kFindService, values, kFind, 4), 1);
        ROX_deleteString(name);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(caller_.lastReplyFlags & RoxRequest::kResend, c.resend);
        if (!found) {
            EXPECT_EQ(id.id, -1);
            continue;
        }
        // Serving the lookup created a context under this id, which tear-down has to destroy as
        // well.
        made_.push_back(id);
        int32_t sum = 0;
        // The returned id works like an exported one: a proxy for it reaches service_, giving 5 +
        // 6 = 11.
        EXPECT_EQ(Add(ProxyFor(id), 5, 6, &sum), 1);
        EXPECT_EQ(sum, 11);
        EXPECT_EQ(service_.calls, 1);
        EXPECT_EQ(service_.acquires, service_.releases + 1);  // the context holds one reference
    }
}

}  // namespace
