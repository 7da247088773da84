// The runtime library as its callers see it: loaded by path, every flat
// function found by its C name and called through what dlsym gives.
#include "rox/Rik.h"
#include "rox/RoxContextId.h"
#include "rox/RoxContextTable.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxIdentifiers.h"
#include "rox/RoxInterfaceTable.h"
#include "rox/RoxIfc.h"
#include "rox/XInterface.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// Every name the library's callers are built against.
constexpr const char* kExportedNames[] = {
    // environment, connections, factories and dispatch
    "ROX_initialize", "ROX_destroy", "ROX_authenticate", "ROX_registerSelfAsServer", "ROX_registerServer",
    "ROX_deregisterServer", "ROX_registerFactory", "ROX_deregisterFactory", "ROX_createObject",
    "ROX_hasAnyConnection", "ROX_isRequestPending", "ROX_waitForPendingRequest", "ROX_dispatch",
    "ROX_getLocalHostName", "ROX_getSocket", "ROX_enterBlockMode", "ROX_leaveBlockMode", "ROX_flushBlock",
    "ROX_createClientEnvironment", "ROX_waitForClientConnect",
    // brokers
    "ROX_createBroker", "ROX_destroyBroker", "ROX_waitForRequest",
    // interfaces, contexts and references
    "ROX_registerInterface", "ROX_getVmt", "ROX_getDispatch", "ROX_createContext", "ROX_createRemoteContext",
    "ROX_createVirtualContext", "ROX_getContext", "ROX_destroyContext", "ROX_isNull", "ROX_isEqualIFC",
    "ROX_isLocalIFC", "ROX_isequalRIK",
    // type information
    "ROX_registerType", "ROX_getTypeInfo", "ROX_getSeqTypeInfo", "ROX_createSeqTypeInfo", "ROX_Byte_getTypeInfo",
    "ROX_Char_getTypeInfo", "ROX_Int_getTypeInfo", "ROX_uInt_getTypeInfo", "ROX_Short_getTypeInfo",
    "ROX_uShort_getTypeInfo", "ROX_Long_getTypeInfo", "ROX_uLong_getTypeInfo", "ROX_Hyper_getTypeInfo",
    "ROX_uHyper_getTypeInfo", "ROX_Float_getTypeInfo", "ROX_Double_getTypeInfo", "ROX_Boolean_getTypeInfo",
    // errors and identifiers
    "ROX_getLastError", "ROX_getErrorText", "ROX_getMachineIdentifier", "ROX_getProcessIdentifier",
    // strings, sequences, anys
    "ROX_newString", "ROX_newConstString", "ROX_newEmptyString", "ROX_duplicateString", "ROX_deleteString",
    "ROX_setString", "ROX_setConstString", "ROX_getString", "ROX_ROX_String_getTypeInfo",
    "ROX_initFunctionROX_String", "ROX_newSeq", "ROX_newConstSeq", "ROX_newEmptySeq", "ROX_duplicateSeq",
    "ROX_deleteSeq", "ROX_setSeq", "ROX_setConstSeq", "ROX_setLengthSeq", "ROX_getElementInfoSeq",
    "ROX_getPointerSeq", "ROX_getLengthSeq", "ROX_getEntrySizeSeq", "ROX_newAny", "ROX_newVoidAny",
    "ROX_duplicateAny", "ROX_deleteAny", "ROX_getAnyValue", "ROX_setAnyValue", "ROX_getAnyTypeCode",
    "ROX_getAnyName", "ROX_getAnyPackage", "ROX_getAnyData", "ROX_ROX_Any_getTypeInfo", "ROX_initFunctionROX_Any",
    // requests
    "ROX_newRequest", "ROX_deleteRequest", "ROX_request", "ROX_executeRequest", "ROX_marshal", "ROX_unmarshal",
    // exceptions
    "ROX_setException", "ROX_handleException", "ROX_freeException", "ROX_registerException",
    "ROX_ORoxUserException_getTypeInfo", "ROX_initFunctionORoxUserException", "ROX_marshalFunctionORoxUserException",
    "ROX_ORoxSystemException_getTypeInfo", "ROX_initFunctionORoxSystemException",
    "ROX_marshalFunctionORoxSystemException", "ROX_ORoxUnknownException_getTypeInfo",
    "ROX_initFunctionORoxUnknownException", "ROX_marshalFunctionORoxUnknownException",
    // base interfaces
    "ROX_XInterface_getTypeInfo", "ROX_XFactory_getTypeInfo", "ROX__RIK_getTypeInfo", "ROX_initFunction_RIK",
    "ROX_marshalFunction_RIK", "ROX_initFunctionXInterface", "ROX_marshalFunctionXInterface",
    "ROX_marshalMethod_XInterface_queryInterface", "ROX_marshalMethod_XInterface_acquire",
    "ROX_marshalMethod_XInterface_release", "ROX_unmarshalMethod_XInterface_queryInterface",
    "ROX_unmarshalMethod_XInterface_acquire", "ROX_unmarshalMethod_XInterface_release", "_XInterface_queryInterface",
    "_XInterface_acquire", "_XInterface_release", "ROX_initFunctionXFactory", "ROX_marshalFunctionXFactory",
    "ROX_marshalMethod_XFactory_instancedObject", "ROX_unmarshalMethod_XFactory_instancedObject",
    "_XFactory_instancedObject",
    // the Java bridge
    "ROX_setJavaEnvironment", "Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_openImpl",
    "Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_writeImpl",
    "Java_kelvarn_rox_sys_connection_ONativeConnection_00024ONativeImpl_closeImpl",
};

// Each test builds its own fixture and so opens the library again; dlopen then hands back the copy
// already loaded. State registered by one test therefore stays visible to the tests that run after
// it in the same process.
class Rox517tx : public ::testing::Test {
protected:
    // Not closed: the runtime's process-wide tables are never destroyed, so
    // a runtime once loaded stays.
    void SetUp() override { ASSERT_NE(library_, nullptr) << dlerror(); }

    // Function is given as decltype(&ROX_x), which takes the type from the header without
    // evaluating the name, so the test needs no link-time reference to the function. A missing
    // name is reported through EXPECT, since ASSERT cannot be used in a function that returns a
    // value; the caller then receives a null pointer.
    template <class Function>
    Function Find(const char* name) {
        void* found = dlsym(library_, name);
        EXPECT_NE(found, nullptr) << name;
        return reinterpret_cast<Function>(found);
    }

    // Opened by the member initialiser, before SetUp runs, so the dlerror() text printed there
    // belongs to this call. RTLD_NOW resolves undefined functions at load, so a library with a
    // missing dependency fails here and not at some later first call. RTLD_LOCAL keeps its symbols
    // out of the global scope, so they have to be asked for through the handle.
    void* library_ = dlopen(TW_ROX517TX_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
};

// Calls dlsym directly and goes on after a failure, so one run lists the missing names together
// instead of stopping at the first.
TEST_F(Rox517tx, EveryNameIsFound) {
    for (const char* name : kExportedNames) EXPECT_NE(dlsym(library_, name), nullptr) << name;
}

// The fixed answers are the contract: 1 for destroying a context, here a null one, a null
// environment, and 0 for waiting. Old callers test these values, so they must not change.
TEST_F(Rox517tx, KeptForOldCallersAndDoNothing) {
    EXPECT_EQ(Find<decltype(&ROX_destroyContext)>("ROX_destroyContext")(nullptr), 1);
    EXPECT_EQ(Find<decltype(&ROX_createClientEnvironment)>("ROX_createClientEnvironment")(), nullptr);
    EXPECT_EQ(Find<decltype(&ROX_waitForClientConnect)>("ROX_waitForClientConnect")(), 0);
}

// The object and table passed in are both non-null, so the null id comes from the absent request
// and not from a null reference. The null id is the triple -1, 1, 0: its word count is 1, not 0.
TEST_F(Rox517tx, AContextForNoRequestIsTheNullId) {
    static const RoxMethod kTable[] = {nullptr, nullptr, nullptr};
    int object = 0;
    const RoxIfc local{&object, kTable};
    const RoxContextId id = Find<decltype(&ROX_createContext)>("ROX_createContext")(&local, nullptr, kTable, nullptr);
    EXPECT_EQ(id.id, -1);
    EXPECT_EQ(id.wordCount, 1);
    EXPECT_EQ(id.data, 0u);
}

// A reference is a pair of object and method table, and these checks vary one of them at a time:
// none has a table but no object, while local and proxy share the object and differ in the table.
TEST_F(Rox517tx, ReferenceTests) {
    auto isNull = Find<decltype(&ROX_isNull)>("ROX_isNull");
    auto isLocal = Find<decltype(&ROX_isLocalIFC)>("ROX_isLocalIFC");
    auto isEqual = Find<decltype(&ROX_isEqualIFC)>("ROX_isEqualIFC");
    auto getVmt = Find<decltype(&ROX_getVmt)>("ROX_getVmt");
    static const RoxMethod kLocalTable[] = {nullptr, nullptr, nullptr};
    int object = 0;
    const RoxIfc none{nullptr, kLocalTable};
    const RoxIfc local{&object, kLocalTable};
    // A proxy is called through the interface's registered proxy table.
    const RoxIfc proxy{&object, getVmt(&kXInterfaceKey)};
    // Without a proxy table the later checks on proxy would compare against null and prove
    // nothing. It also shows that the base interface has its proxy table registered without the
    // test doing so.
    ASSERT_NE(proxy.methodTable, nullptr);

    EXPECT_EQ(isNull(nullptr), 1);
    // The object decides: a reference with a table but a null object is null.
    EXPECT_EQ(isNull(&none), 1);
    EXPECT_EQ(isNull(&local), 0);
    // Only the method table tells proxy from local here, since both point at the same object.
    EXPECT_EQ(isLocal(&proxy), 0);
    EXPECT_EQ(isLocal(&local), 1);
    // A null reference is not local either, so isLocal giving 0 does not by itself mean a proxy.
    EXPECT_EQ(isLocal(&none), 0);
    EXPECT_EQ(isEqual(&local, &local), 1);
    // The same object behind different tables counts as two different references.
    EXPECT_EQ(isEqual(&local, &proxy), 0);

    auto isEqualKey = Find<decltype(&ROX_isequalRIK)>("ROX_isequalRIK");
    Rik other = kXInterfaceKey;
    EXPECT_EQ(isEqualKey(&kXInterfaceKey, &other), 1);
    // Flips one bit in the last byte of the key, so a comparison that stopped short of the end
    // would still call the two equal.
    other.data4[7] ^= 1;
    EXPECT_EQ(isEqualKey(&kXInterfaceKey, &other), 0);
}

// A new key returns 1 and a known one 0, yet 0 is no refusal: the table is replaced even then. A
// null dispatch keeps the one registered before, a non-null one takes its place.
TEST_F(Rox517tx, RegisteringAKnownKeyKeepsOrReplacesItsDispatch) {
    using Dispatch = RoxStubDispatch;
    auto registerInterface = Find<decltype(&ROX_registerInterface)>("ROX_registerInterface");
    auto getDispatch = Find<decltype(&ROX_getDispatch)>("ROX_getDispatch");
    auto getVmt = Find<decltype(&ROX_getVmt)>("ROX_getVmt");
    static const RoxMethod kFirstTable[] = {nullptr, nullptr, nullptr};
    // The two tables have equal contents, so the checks tell them apart by address. getVmt returns
    // the very pointer that was registered, which is why the tables are static: the registry
    // outlives the test body.
    static const RoxMethod kSecondTable[] = {nullptr, nullptr, nullptr};
    const Dispatch first = [](RoxIfc*, uint16_t, RoxRequest*) { return 1; };
    const Dispatch second = [](RoxIfc*, uint16_t, RoxRequest*) { return 2; };
    // The key must be new to the process, because the first registration is expected to return 1
    // and registrations stay.
    const Rik key = {0x51A7C0DE, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

    EXPECT_EQ(registerInterface(&key, kFirstTable, first), 1);
    // Known key, new table, no dispatch: the answer is 0, the table becomes kSecondTable and the
    // dispatch stays first.
    EXPECT_EQ(registerInterface(&key, kSecondTable, nullptr), 0);
    EXPECT_EQ(getDispatch(&key), first);
    EXPECT_EQ(getVmt(&key), kSecondTable);
    // Known key with a dispatch: the answer is again 0, but second now replaces first.
    EXPECT_EQ(registerInterface(&key, kFirstTable, second), 0);
    EXPECT_EQ(getDispatch(&key), second);
}

TEST_F(Rox517tx, Identifiers) {
    auto process = Find<decltype(&ROX_getProcessIdentifier)>("ROX_getProcessIdentifier");
    EXPECT_EQ(process(), static_cast<uint32_t>(getpid()));
    // Asked twice so that a value kept from the first call is checked as well as the one first
    // obtained.
    EXPECT_EQ(process(), static_cast<uint32_t>(getpid()));
    auto machine = Find<decltype(&ROX_getMachineIdentifier)>("ROX_getMachineIdentifier");
    uint8_t bytes[16];
    // Filled with a non-zero value first, so that the zeros expected below must have been written
    // by the call.
    std::fill(std::begin(bytes), std::end(bytes), uint8_t{0xEE});
    // The function returns the caller's own buffer, and its sixteen bytes are then all zero.
    EXPECT_EQ(machine(bytes), bytes);
    for (uint8_t byte : bytes) EXPECT_EQ(byte, 0);
}

}  // namespace
