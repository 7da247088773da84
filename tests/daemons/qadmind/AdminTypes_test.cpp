// The package's records on the wire: golden bytes as a parameter walk
// writes them, the same bytes read back, and damaged bytes refused.
#include "daemons/qadmind/AdminInterfaces.h"
#include "daemons/qadmind/AdminTypes.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace admin;

// Checks the package's types and interface tables. Records are marshalled into a request's stream,
// Written turns that stream into hex text for comparison with fixed bytes, and Load hands the
// bytes to a second request to be read back. ROX_marshal and ROX_unmarshal take an array of
// pointers to the values and a parallel array of descriptions, and return 1 on success. The
// fixture registers the interfaces before the tests run. The last test compares each interface's
// key, method numbers, parameter directions and one-way flags with a table of its own.
std::string Written(const RoxRequest& request) {
    std::string text;
    // Room for one byte as text: a blank, two hex digits and the closing null.
    char unit[4];
    const RoxMarshalStream& stream = request.parameterStream;
    for (int32_t i = 0; i < stream.GetLength(); ++i) {
        std::snprintf(unit, sizeof unit, i ? " %02X" : "%02X", stream.GetData()[i]);
        text += unit;
    }
    return text;
}

// Gives request the first length bytes of from, so a length below the stream's own stands for a
// message that was cut off. The position is set to 0 because reading has to begin at the first
// byte.
void Load(RoxRequest& request, const RoxRequest& from, int32_t length) {
    request.parameterStream =
        RoxMarshalStream::FromBytes(from.parameterStream.GetData(), static_cast<uint32_t>(length));
    request.parameterStream.SetPosition(0);
}

class AdminTypesTest : public ::testing::Test {
protected:
    // gtest calls this once for the whole suite, before its first test.
    static void SetUpTestSuite() { RegisterAdminInterfaces(); }
};

TEST_F(AdminTypesTest, TheManagerKeyTravelsAsAStruct) {
    RoxRequest request;
    Rik key = kXDaemonManagerKey;
    // The array holds the address of each value, and desc describes the value at the same index;
    // the last argument of ROX_marshal is the count of both.
    void* values[] = {&key};
    const RoxParamDesc desc[] = {{kRoxStruct, RoxRequest::kIn, ROX_marshalFunction_RIK}};
    ASSERT_EQ(ROX_marshal(&request, values, desc, 1), 1);
    EXPECT_EQ(Written(request), "10 00 11 0A E2 1A 8A B2 08 86 CD 08 11 D2 0A AB 4A 00 60 0A 08 97 79 56");
}

TEST_F(AdminTypesTest, APropertyTravelsAsStringEnumerationString) {
    RoxRequest request;
    Property property{};
    // Called with 1 the init function sets a cell up, and with 0 it clears it again. Each cell
    // here gets both calls, the first before ToCell or a read fills it.
    PropertyType()->initFunction(&property, nullptr, 1, PropertyType());
    ToCell({"port", kUnsigned, "8080"}, property);
    void* values[] = {&property};
    const RoxParamDesc desc[] = {{kRoxStruct, RoxRequest::kIn, PropertyType()->marshalFunction}};
    ASSERT_EQ(ROX_marshal(&request, values, desc, 1), 1);
    EXPECT_EQ(Written(request),
              "10 00 11 12 00 04 00 70 00 6F 00 72 00 74 10 00 01 12 00 04 00 38 00 30 00 38 00 30");

    // Read back whole; cut anywhere, the read fails and the cell stays sound.
    const RoxParamDesc back[] = {{kRoxStruct, RoxRequest::kOut, PropertyType()->marshalFunction}};
    // The whole message has 28 bytes, so the loop makes one full read and then 28 cut ones, from
    // 27 bytes down to none. Each pass uses a new request and a new cell, so nothing is left over
    // from the pass before.
    for (int32_t length = request.parameterStream.GetLength(); length >= 0; --length) {
        SCOPED_TRACE(length);
        RoxRequest reader;
        Load(reader, request, length);
        Property read{};
        PropertyType()->initFunction(&read, nullptr, 1, PropertyType());
        void* into[] = {&read};
        const int done = ROX_unmarshal(&reader, into, back, 1);
        if (length == request.parameterStream.GetLength()) {
            EXPECT_EQ(done, 1);
            EXPECT_EQ(ToEntry(read), (PropertyEntry{"port", kUnsigned, "8080"}));
        } else {
            EXPECT_EQ(done, 0);
            // A failed read reports itself twice: ROX_unmarshal returns 0, and the exception it
            // left is thrown by ROX_handleException.
            EXPECT_THROW(ROX_handleException(1), ORoxException);
        }
        // Runs after failed reads as well, so a cell that was only partly filled must still be fit
        // to be cleared.
        PropertyType()->initFunction(&read, nullptr, 0, PropertyType());
    }
    PropertyType()->initFunction(&property, nullptr, 0, PropertyType());
}

TEST_F(AdminTypesTest, AVerificationResultIsAShortCodeAndAText) {
    RoxRequest request;
    ResultOfVerification result{};
    ResultOfVerificationType()->initFunction(&result, nullptr, 1, ResultOfVerificationType());
    result.Code = 2;
    ROX_setString(result.Message, "No");
    void* values[] = {&result};
    const RoxParamDesc desc[] = {{kRoxStruct, RoxRequest::kIn, ResultOfVerificationType()->marshalFunction}};
    ASSERT_EQ(ROX_marshal(&request, values, desc, 1), 1);
    EXPECT_EQ(Written(request), "10 00 11 08 00 02 12 00 02 00 4E 00 6F");
    ResultOfVerificationType()->initFunction(&result, nullptr, 0, ResultOfVerificationType());
}

TEST_F(AdminTypesTest, ASequenceOfDaemonsReadsBackInOrder) {
    // The second daemon has an empty description, which must come back as an empty text and not
    // shift or drop the entry.
    const std::vector<DaemonEntry> daemons = {{"qadmind", "Quorvel Admin Server"}, {"qschdled", ""}};
    RoxSequence* sent = ROX_newEmptySeq(DaemonType());
    SetDaemons(sent, daemons);
    RoxRequest request;
    // A sequence is handled through a pointer, so the array holds the address of that pointer,
    // unlike the structs above, whose own address is passed. Both sequences belong to the test and
    // are deleted at its end.
    void* values[] = {&sent};
    const RoxParamDesc desc[] = {{kRoxSequence, RoxRequest::kIn, DaemonType()->marshalFunction}};
    ASSERT_EQ(ROX_marshal(&request, values, desc, 1), 1);

    RoxRequest reader;
    Load(reader, request, request.parameterStream.GetLength());
    RoxSequence* read = ROX_newEmptySeq(DaemonType());
    void* into[] = {&read};
    const RoxParamDesc back[] = {{kRoxSequence, RoxRequest::kOut, DaemonType()->marshalFunction}};
    ASSERT_EQ(ROX_unmarshal(&reader, into, back, 1), 1);
    EXPECT_EQ(DaemonsOf(read), daemons);
    ROX_deleteSeq(read);
    ROX_deleteSeq(sent);
}

TEST_F(AdminTypesTest, ObjectNamesShareOneDomain) {
    EXPECT_EQ(DaemonManagerObjectName(), std::string("DaemonManager.qadmind.daemons.") + kAdminDomainName);
    EXPECT_EQ(PasswordManagerObjectName(), std::string("PasswordManager.qadmind.daemons.") + kAdminDomainName);
    EXPECT_EQ(ListenPath(), std::string("/qadmind.daemons.") + kAdminDomainName);
    EXPECT_EQ(SeqOfDaemonsType()->typeCode, kRoxSequence);
    EXPECT_EQ(SeqOfDaemonsType()->elementType, DaemonType());
    EXPECT_STREQ(ROX_getTypeInfo("SeqOfProperties")->name, "SeqOfProperties");
}

}  // namespace

namespace {

// The package's interfaces as a peer addresses them: each method by its
// number, its in and out parameters (results last), and whether the caller
// waits for an answer. Exactly the seven methods with nothing to send back
// are one-way; setPassword is answered although it has no result.
TEST_F(AdminTypesTest, EveryMethodHasItsNumberParametersAndAnswer) {
    // What a peer relies on for one method. The order in a list matters too, since the number
    // follows from the position.
    struct Method {
        const char* name;
        uint16_t number;
        std::vector<uint8_t> directions;  // 1 in, 2 out
        bool oneWay;
    };
    const std::vector<Method> observable = {
        {"addObserver", kAddObserver, {1, 2}, false},
        {"removeObserver", kRemoveObserver, {1}, true},
        {"notifyObservers", kNotifyObservers, {2}, false},
    };
    // Puts the three observer methods in front of an interface's own ones and returns a new list,
    // leaving observable as it is. An interface built this way has its own methods from number 7
    // on, after 4, 5 and 6.
    auto with = [&](std::vector<Method> more) {
        std::vector<Method> all = observable;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const struct {
        const AdminInterfaceDecl* decl;
        const char* key;
        std::vector<Method> methods;
    } cases[] = {
        {&kXObservableDecl, "CB052400-8B59-11D2-6000-4EAB56799708", observable},
        {&kXObserverDecl, "19F2EFE0-B9DD-11D2-6000-67AB56799708", {{"notify", kNotify, {1}, true}}},
        {&kXPasswordManagerDecl, "73CDC210-EBF5-11D2-6000-A7AB56799708",
         {{"checkPassword", kCheckPassword, {1, 1, 2}, false}, {"setPassword", kSetPassword, {1}, false}}},
        {&kXDaemonManagerDecl, "E21A8AB2-86CD-11D2-6000-4AAB56799708",
         with({{"login", kLogin, {1, 1, 2}, false},
               {"getDaemons", kGetDaemons, {2}, false},
               {"getDaemonController", kGetDaemonController, {1, 2}, false}})},
        {&kXDaemonControllerDecl, "D34B6E00-85FD-11D2-6000-49AB56799708",
         with({{"start", kStart, {}, true},
               {"pause", kPause, {}, true},
               {"resume", kResume, {}, true},
               {"stop", kStop, {}, true},
               {"getStatus", kGetStatus, {2}, false},
               {"getProperties", kGetProperties, {2}, false},
               {"verifyProperty", kVerifyProperty, {1, 1, 2, 2}, false},
               {"setProperties", kSetProperties, {1}, true}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decl->name);
        const Rik& k = c.decl->key;
        // The printed key has 32 digits and four dashes, so 36 characters and the closing null
        // fit.
        char key[40];
        std::snprintf(key, sizeof key, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", k.data1, k.data2, k.data3,
                      k.data4[0], k.data4[1], k.data4[2], k.data4[3], k.data4[4], k.data4[5], k.data4[6], k.data4[7]);
        EXPECT_EQ(std::string(key), c.key);
        // Compares addresses: the look-up must return this very declaration and not an equal one.
        EXPECT_EQ(FindAdminInterface(k), c.decl);
        // Fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(c.decl->count, c.methods.size());
        for (size_t i = 0; i < c.methods.size(); ++i) {
            const Method& expected = c.methods[i];
            const AdminMethodDecl& method = c.decl->methods[i];
            SCOPED_TRACE(expected.name);
            EXPECT_STREQ(method.name, expected.name);
            // Numbers start at 4 for the first method. For the daemon controller, start at index 3
            // is 7 and setProperties at index 10 is 14.
            EXPECT_EQ(4 + i, expected.number);
            std::vector<uint8_t> directions;
            for (int32_t p = 0; p < method.count; ++p) directions.push_back(method.params[p].direction);
            EXPECT_EQ(directions, expected.directions);
            EXPECT_EQ(method.flags != 0, expected.oneWay);
        }
    }
}

}  // namespace
