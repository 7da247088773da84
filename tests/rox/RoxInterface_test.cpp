/*
 * Calls a four-method interface, described only by constexpr tables, both directly on a local
 * object and through a proxy. A call passes an array with one pointer per declared parameter, and
 * the result is written through the out parameter's pointer. The fixture exports a served object
 * on one engine and makes the proxy on the engine connected to it, so a proxy call ends in the
 * same free functions that a local call reaches. The indexes 0 to 3 given to Calc::Call follow the
 * order of kMethods.
 */
#include "rox/RoxInterface.h"

#include "rox/ORoxSystemException.h"
#include "rox/ROX_String.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxRequest.h"
#include "tests/rox/RoxPairEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TestCalc;

// An interface declared by its method table alone.
constexpr RoxParamDecl kAddParams[] = {
    {ROX_Long_getTypeInfo, RoxRequest::kIn}, {ROX_Long_getTypeInfo, RoxRequest::kIn},
    {ROX_Long_getTypeInfo, RoxRequest::kOut}};
constexpr RoxParamDecl kEchoParams[] = {{ROX_ROX_String_getTypeInfo, RoxRequest::kIn},
                                        {ROX_ROX_String_getTypeInfo, RoxRequest::kOut}};
// Declared ahead because the tables form a circle: sumWith takes the interface itself, whose type
// comes from Calc, which needs kCalc, which needs these parameter lists. Naming a function here
// puts off the look-up until Calc exists.
const RoxTypeInfo* CalcType();
constexpr RoxParamDecl kSumWithParams[] = {
    {CalcType, RoxRequest::kIn}, {ROX_Long_getTypeInfo, RoxRequest::kIn},
    {ROX_Long_getTypeInfo, RoxRequest::kIn}, {ROX_Long_getTypeInfo, RoxRequest::kOut}};

int32_t Add(XInterface* object, void* const* values);
int32_t Echo(XInterface* object, void* const* values);
int32_t SumWith(XInterface* object, void* const* values);
int32_t Fail(XInterface*, void* const*) { throw ORoxSystemException("refused"); }

// The position in this table is the method index, so reordering it changes what the tests call.
// The number in each row must match its parameter array; "fail" has none, which is why it can be
// called with null values.
constexpr RoxMethodDecl kMethods[] = {
    {"add", kAddParams, 3, Add},
    {"echo", kEchoParams, 2, Echo},
    {"sumWith", kSumWithParams, 4, SumWith},
    {"fail", nullptr, 0, Fail},
};
constexpr RoxInterfaceDecl kCalc = {"XTestCalc", "kelvarn.test",
                                    {0x7E570001, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}}, kMethods, 4};
using Calc = RoxInterface<kCalc>;

const RoxTypeInfo* CalcType() { return Calc::TypeInfo(); }

// Counts references without managing its lifetime: release never deletes, so an instance can live
// on the stack or inside the fixture. Comparing acquires with releases afterwards shows whether
// the runtime gave back each reference it took.
class TestCalc : public XInterface {
public:
    int32_t queryInterface(const Rik*, RoxIfc*) override { return 0; }
    int32_t acquire() override { return ++acquires - releases; }
    int32_t release() override { return acquires - ++releases; }

    // Takes no reference for the pair it returns, so the counters show only what the runtime does
    // with it.
    RoxIfc Ifc() { return RoxIfc{static_cast<XInterface*>(this), Calc::LocalTable()}; }

    int acquires = 0;
    int releases = 0;
    int calls = 0;
};

// The downcast relies on the object behind this method table being a TestCalc. Returning 1 reports
// success.
int32_t Add(XInterface* object, void* const* values) {
    ++static_cast<TestCalc*>(object)->calls;
    *static_cast<int32_t*>(values[2]) = *static_cast<int32_t*>(values[0]) + *static_cast<int32_t*>(values[1]);
    return 1;
}

// A string slot holds the address of a ROX_String pointer, hence the double indirection. The
// result goes into the string already present in the out slot, so that one must exist before the
// call.
int32_t Echo(XInterface*, void* const* values) {
    const std::string text = ROX_getString(*static_cast<ROX_String**>(values[0]));
    ROX_setString(*static_cast<ROX_String**>(values[1]), (text + text).c_str());
    return 1;
}

// Adds through the calculator it is handed, wherever that one lives.
int32_t SumWith(XInterface*, void* const* values) {
    const RoxIfc& other = *static_cast<RoxIfc*>(values[0]);
    // Drops the interface argument and shifts the rest down by one, so add writes its sum directly
    // into sumWith's own out slot, values[3].
    void* add[] = {values[1], values[2], values[3]};
    return Calc::Call(other, 0, add);
}

class RoxInterfaceTest : public ::testing::Test {
protected:
    // Runs once, before the first SetUp; the look-ups by key and by name in the last test depend
    // on it.
    static void SetUpTestSuite() { Calc::Register(); }

    void SetUp() override {
        RoxPairEngine::Connect(served_, caller_);
        RoxContext* context = RoxContextTable::Get().Export(served_object_.Ifc(), &Calc::Dispatch,
                                                            Calc::ProxyTable(), &served_);
        ASSERT_NE(context, nullptr);
        // The context id ties the proxy on the calling engine to the object exported on the
        // serving one, so the export has to come first.
        ASSERT_TRUE(RoxContextTable::Get().MakeProxy(context->contextId, &caller_, nullptr, Calc::ProxyTable(),
                                                     &proxy_));
    }
    void TearDown() override {
        // The proxy goes first, because the balance checked next counts only once the references
        // held for it are returned. This check runs after each test, including the one whose
        // method throws.
        RoxReleaseIfc(proxy_);
        EXPECT_EQ(served_object_.acquires, served_object_.releases);
    }

    // Members are destroyed in reverse order, so the served object outlives both engines.
    TestCalc served_object_;
    RoxPairEngine served_{1};
    RoxPairEngine caller_{2};
    RoxIfc proxy_{nullptr, nullptr};
};

TEST_F(RoxInterfaceTest, OneCallWorksOnALocalObjectAndOnAProxy) {
    TestCalc local;
    for (const RoxIfc& target : {local.Ifc(), proxy_}) {
        int32_t a = 40, b = 2, sum = 0;
        void* values[] = {&a, &b, &sum};
        EXPECT_EQ(Calc::Call(target, 0, values), 1);
        EXPECT_EQ(sum, 42);
    }
    EXPECT_EQ(local.calls, 1);
    EXPECT_EQ(served_object_.calls, 1);
    // Two calls were made but one message was sent: the local target was reached without an
    // engine.
    EXPECT_EQ(caller_.sent, 1);
}

TEST_F(RoxInterfaceTest, StringsGoAndComeBack) {
    ROX_String* in = ROX_newString("ab");
    ROX_String* out = ROX_newEmptyString();
    void* values[] = {&in, &out};
    EXPECT_EQ(Calc::Call(proxy_, 1, values), 1);
    EXPECT_STREQ(ROX_getString(out), "abab");
    ROX_deleteString(in);
    ROX_deleteString(out);
}

// The served SumWith calls add on the interface it was handed, so the addition runs back on the
// caller's side while the outer call is still in progress. With 5 and 6 the sum is 11, and
// mine.calls shows that this object did the work.
TEST_F(RoxInterfaceTest, AReferenceArgumentIsCalledBack) {
    TestCalc mine;
    RoxIfc given = mine.Ifc();
    int32_t a = 5, b = 6, sum = 0;
    void* values[] = {&given, &a, &b, &sum};
    EXPECT_EQ(Calc::Call(proxy_, 2, values), 1);
    EXPECT_EQ(sum, 11);
    EXPECT_EQ(mine.calls, 1);
    // Offered for the call only.
    EXPECT_GE(mine.acquires, 1);
    EXPECT_EQ(mine.acquires, mine.releases);
}

TEST_F(RoxInterfaceTest, ARaisingMethodGivesZeroWithTheExceptionPending) {
    // The exception does not leave Calc::Call; it is kept, and ROX_handleException throws it
    // again.
    EXPECT_EQ(Calc::Call(proxy_, 3, nullptr), 0);
    try {
        ROX_handleException(1);
        ADD_FAILURE() << "nothing pending";
    } catch (const ORoxSystemException& raised) {
        EXPECT_STREQ(raised.GetMessage(), "refused");
    }
}

// Both tables start with the very same entries as the plain XInterface tables, so code that knows
// only XInterface can use an interface pair of this type.
TEST_F(RoxInterfaceTest, TablesBeginWithXInterface) {
    for (int i = 0; i < kRoxXInterfaceMethods; ++i) {
        EXPECT_EQ(Calc::ProxyTable()[i], RoxXInterfaceProxyTable()[i]);
        EXPECT_EQ(Calc::LocalTable()[i], RoxXInterfaceLocalTable()[i]);
    }
    EXPECT_EQ(ROX_getVmt(&kCalc.key), Calc::ProxyTable());
    EXPECT_EQ(ROX_getTypeInfo("XTestCalc"), Calc::TypeInfo());
    RoxRequest request;
    EXPECT_EQ(Calc::Dispatch(&proxy_, 8, &request), 0);
}

}  // namespace
