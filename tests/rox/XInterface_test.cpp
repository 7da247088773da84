/*
 * Checks how keys and references are written to a request, and how calls on an XFactory proxy
 * reach a local object. The fixture joins two engines in one process: the served side exports a
 * counting object, and the calling side holds a proxy made from the exported context's id. Tests
 * compare the messages sent by the caller with the object's counts, to tell what was answered
 * locally from what crossed. TearDown then requires that acquires and releases balance.
 */
#include "rox/XInterface.h"

#include "rox/ORoxSystemException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxRequest.h"
#include "rox/XFactory.h"
#include "tests/rox/RoxPairEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Gives two upper-case digits a byte with single spaces between: 0x0A, 0x05 becomes "0A 05". The
// four-character buffer just holds a space, two digits and the terminator.
std::string Hex(const uint8_t* data, size_t size) {
    std::string text;
    char byte[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        text += byte;
    }
    return text;
}

// The stream's position serves as the length written, so this has to be called before the position
// is set back to 0 for reading.
std::string Written(const RoxRequest& request) {
    return Hex(request.parameterStream.GetData(), request.parameterStream.GetPosition());
}

// A local object that counts its references and raises what it is told to
// from queryInterface.
class Counted : public XFactory {
public:
    // Gives 0 for an unknown key and leaves out untouched. Otherwise it releases what out held
    // before overwriting it, so callers must pass a null or a valid reference. The new reference
    // is counted on this object and belongs to the caller.
    int32_t queryInterface(const Rik* key, RoxIfc* out) override {
        if (raise) raise();
        if (*key != kXInterfaceKey && *key != kXFactoryKey) return 0;
        RoxReleaseIfc(*out);
        *out = Ifc();
        acquire();
        return 1;
    }
    // Both counters only go up and the result is their difference: two acquires and one release
    // give 1. Nothing is deleted at zero, since the tests keep these objects as locals or fixture
    // members.
    int32_t acquire() override { return ++acquires - releases; }
    int32_t release() override { return acquires - ++releases; }
    // Notes the name it was asked for, ignores the argument and hands out product. The reference
    // is counted on product, not on the factory, unless they are the same object.
    int32_t instancedObject(ROX_String*& name, RoxIfc*, const Rik* key, RoxIfc* out) override {
        names.push_back(ROX_getString(name));
        return product->queryInterface(key, out);
    }

    // Adds no reference; whoever keeps the result must acquire it. The cast settles which base's
    // address is stored, as the untyped object pointer no longer carries that.
    RoxIfc Ifc() { return RoxIfc{static_cast<XInterface*>(this), RoxXFactoryLocalTable()}; }

    int acquires = 0;
    int releases = 0;
    std::function<void()> raise;
    // The factory hands out itself unless a test sets another object here.
    Counted* product = this;
    std::vector<std::string> names;
};

TEST(XInterfaceKeyTest, TheKeyTravelsAsFiveNumbers) {
    struct Case {
        Rik key;
        const char* bytes;
    };
    // The two expected texts differ only in their seventh and eighth bytes, A3 91 against A5 0E,
    // so a mixed-up key shows at once.
    const Case cases[] = {
        {kXInterfaceKey, "10 00 11 0A E2 27 A3 91 08 33 D6 08 11 D1 0A AA BE 00 A0 0A 24 9D 55 90"},
        {kXFactoryKey, "10 00 11 0A E2 27 A5 0E 08 33 D6 08 11 D1 0A AA BE 00 A0 0A 24 9D 55 90"},
    };
    const RoxParamDesc desc[] = {{kRoxStruct, RoxRequest::kIn, ROX_marshalFunction_RIK}};
    for (const Case& c : cases) {
        RoxRequest request;
        Rik key = c.key;
        void* values[] = {&key};
        request.WriteParameters(values, desc, 1, RoxRequest::kIn);
        EXPECT_EQ(Written(request), c.bytes);
        // Reading goes on from the current position, which writing left at the end.
        request.parameterStream.SetPosition(0);
        Rik read{};
        void* into[] = {&read};
        request.ReadParameters(into, desc, 1, RoxRequest::kIn);
        EXPECT_EQ(read, c.key);
    }
}

TEST(XInterfaceKeyTest, ANullReferenceGoesAsTheNullId) {
    const RoxParamDesc desc[] = {{kRoxInterface, RoxRequest::kIn, ROX_marshalFunctionXInterface}};
    RoxRequest request;
    RoxIfc none{nullptr, nullptr};
    void* values[] = {&none};
    request.WriteParameters(values, desc, 1, RoxRequest::kIn);
    EXPECT_EQ(Written(request), "10 00 14 15 0A FF FF FF FF 03 01 0A 00 00 00 00");
    request.parameterStream.SetPosition(0);
    // Starts with a non-null object, so that the null found afterwards must have been stored by
    // the read.
    RoxIfc read{&request, nullptr};
    void* into[] = {&read};
    request.ReadParameters(into, desc, 1, RoxRequest::kIn);
    EXPECT_EQ(read.object, nullptr);
}

TEST(XInterfaceKeyTest, TheDispatcherServesOnlyItsOwnMethods) {
    Counted object;
    RoxIfc ifc = object.Ifc();
    RoxRequest request;
    // A result of 0 says that the number was not served. XInterface's dispatcher refuses 4,
    // XFactory's refuses 5, and 0 is refused as well.
    EXPECT_EQ(ROX_stubDispatchXInterface(&ifc, 4, &request), 0);
    EXPECT_EQ(ROX_stubDispatchXFactory(&ifc, 5, &request), 0);
    EXPECT_EQ(ROX_stubDispatchXInterface(&ifc, 0, &request), 0);
}

// A pair of connections: the served side exports a Counted as an XFactory,
// the calling side holds a proxy for it.
class XInterfaceCalls : public ::testing::Test {
protected:
    void SetUp() override {
        RoxPairEngine::Connect(served_, caller_);
        // The engines must be joined before the proxy is made. Export and MakeProxy use the same
        // process-wide table, and the context's id is what links the two sides.
        RoxContext* context =
            RoxContextTable::Get().Export(object_.Ifc(), ROX_stubDispatchXFactory, RoxXFactoryProxyTable(), &served_);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(RoxContextTable::Get().MakeProxy(context->contextId, &caller_, nullptr, RoxXFactoryProxyTable(),
                                                     &proxy_));
    }
    void TearDown() override {
        // Dropping the last proxy reference is what lets the served side release the object, so
        // the counts are compared only after it.
        RoxReleaseIfc(proxy_);
        EXPECT_EQ(object_.acquires, object_.releases);
        EXPECT_EQ(product_.acquires, product_.releases);
    }

    RoxContext* Proxy() const { return static_cast<RoxContext*>(proxy_.object); }

    // Declared before the engines and therefore destroyed after them, so the objects outlive the
    // connections that refer to them.
    Counted object_;
    Counted product_;
    RoxPairEngine served_{1};
    RoxPairEngine caller_{2};
    RoxIfc proxy_{nullptr, nullptr};
};

TEST_F(XInterfaceCalls, AProxyAskedForItsOwnKeyAnswersLocally) {
    RoxIfc same{nullptr, nullptr};
    EXPECT_EQ(ROX_marshalMethod_XInterface_queryInterface(Proxy(), &kXFactoryKey, &same), 1);
    EXPECT_EQ(same.object, proxy_.object);
    // One reference is the fixture's proxy_, the other is same; no message was needed for the
    // second.
    EXPECT_EQ(Proxy()->referenceCount, 2);
    EXPECT_EQ(caller_.sent, 0);
    RoxReleaseIfc(same);
}

// The proxy counts its own references: 1 from SetUp, 2 after the acquire, 1 after the first
// release and 0 after the second. Only that last step sends a message.
TEST_F(XInterfaceCalls, TwoReleasesAfterOneAcquireSendOneRelease) {
    RoxAcquireIfc(proxy_);
    RoxReleaseIfc(proxy_);
    EXPECT_EQ(caller_.sent, 0);
    EXPECT_EQ(object_.releases, 0);
    RoxReleaseIfc(proxy_);
    // Cleared because the reference is already given back; TearDown would otherwise release it a
    // second time.
    proxy_ = RoxIfc{nullptr, nullptr};
    EXPECT_EQ(caller_.sent, 1);
    // The served context went with it and released the object.
    EXPECT_EQ(object_.releases, 1);
}

TEST_F(XInterfaceCalls, AnotherKeyIsAskedOfThePeer) {
    RoxIfc root{nullptr, nullptr};
    ASSERT_EQ(ROX_marshalMethod_XInterface_queryInterface(Proxy(), &kXInterfaceKey, &root), 1);
    EXPECT_EQ(caller_.sent, 1);
    ASSERT_NE(root.object, nullptr);
    EXPECT_EQ(root.methodTable, RoxXInterfaceProxyTable());
    RoxReleaseIfc(root);
}

// An exception thrown in the served object travels back and is left pending for the caller, while
// the call itself returns 0 and out stays null. A rox exception keeps its name; a foreign one such
// as std::runtime_error arrives as the unknown exception.
TEST_F(XInterfaceCalls, ARaisingImplementationGivesFalseWithTheExceptionPending) {
    struct Case {
        std::function<void()> raise;
        const char* name;
    };
    const Case cases[] = {
        {[] { throw ORoxSystemException("refused"); }, ORoxSystemException::kName},
        {[] { throw std::runtime_error("not ours"); }, ORoxUnknownException::kName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object_.raise = c.raise;
        RoxIfc out{nullptr, nullptr};
        EXPECT_EQ(ROX_marshalMethod_XInterface_queryInterface(Proxy(), &kXInterfaceKey, &out), 0);
        EXPECT_EQ(out.object, nullptr);
        try {
            // Throws the pending exception as a C++ one, so the next line is reached only if none
            // was pending.
            ROX_handleException(1);
            ADD_FAILURE() << "nothing pending";
        } catch (const ORoxException& raised) {
            EXPECT_STREQ(raised.GetName(), c.name);
        }
    }
    object_.raise = nullptr;
}

TEST_F(XInterfaceCalls, MethodFourOfXInterfaceGetsAnExceptionReply) {
    RoxIfc root{nullptr, nullptr};
    ASSERT_EQ(ROX_marshalMethod_XInterface_queryInterface(Proxy(), &kXInterfaceKey, &root), 1);
    // The result is 1 although XInterface has no such method: a reply did come, and the refusal is
    // in the exception it carried.
    EXPECT_EQ(ROX_request(static_cast<RoxContext*>(root.object), 4, 0, nullptr, nullptr, 0), 1);
    EXPECT_EQ(caller_.missingReplies, 0);
    EXPECT_THROW(ROX_handleException(1), ORoxSystemException);
    RoxReleaseIfc(root);
}

TEST_F(XInterfaceCalls, AFactoryMakesAnObjectForTheCaller) {
    // With a product of its own, the counts of the made object are not mixed with those the
    // factory gets from the fixture's proxy.
    object_.product = &product_;
    ROX_String* name = ROX_newString("kelvarn.test.Thing");
    RoxIfc out{nullptr, nullptr};
    ASSERT_EQ(ROX_marshalMethod_XFactory_instancedObject(Proxy(), &name, nullptr, &kXInterfaceKey, &out), 1);
    ROX_deleteString(name);
    ASSERT_EQ(object_.names.size(), 1u);
    EXPECT_EQ(object_.names[0], "kelvarn.test.Thing");
    ASSERT_NE(out.object, nullptr);
    EXPECT_EQ(out.methodTable, RoxXInterfaceProxyTable());
    EXPECT_EQ(product_.releases, product_.acquires - 1);  // held by its served context
    RoxReleaseIfc(out);
    EXPECT_EQ(product_.releases, product_.acquires);
}

TEST_F(XInterfaceCalls, AFactoryGetsTheCallersArgumentAsAProxy) {
    // Dies at the end of the test, before TearDown releases the proxy, so no reference to it may
    // be left by then. The factory's product is still object_ itself.
    Counted argument;
    RoxIfc given = argument.Ifc();
    ROX_String* name = ROX_newString("x");
    RoxIfc out{nullptr, nullptr};
    ASSERT_EQ(ROX_marshalMethod_XFactory_instancedObject(Proxy(), &name, &given, &kXInterfaceKey, &out), 1);
    ROX_deleteString(name);
    RoxReleaseIfc(out);
    // The caller's object was offered for the call and given back after it.
    EXPECT_GE(argument.acquires, 1);
    EXPECT_EQ(argument.acquires, argument.releases);
}

}  // namespace
