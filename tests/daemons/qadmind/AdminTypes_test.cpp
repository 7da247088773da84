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

std::string Written(const RoxRequest& request) {
    std::string text;
    char unit[4];
    const RoxMarshalStream& stream = request.parameterStream;
    for (int32_t i = 0; i < stream.GetLength(); ++i) {
        std::snprintf(unit, sizeof unit, i ? " %02X" : "%02X", stream.GetData()[i]);
        text += unit;
    }
    return text;
}

void Load(RoxRequest& request, const RoxRequest& from, int32_t length) {
    request.parameterStream =
        RoxMarshalStream::FromBytes(from.parameterStream.GetData(), static_cast<uint32_t>(length));
    request.parameterStream.SetPosition(0);
}

class AdminTypesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAdminInterfaces(); }
};

TEST_F(AdminTypesTest, TheManagerKeyTravelsAsAStruct) {
    RoxRequest request;
    Rik key = kXDaemonManagerKey;
    void* values[] = {&key};
    const RoxParamDesc desc[] = {{kRoxStruct, RoxRequest::kIn, ROX_marshalFunction_RIK}};
    ASSERT_EQ(ROX_marshal(&request, values, desc, 1), 1);
    EXPECT_EQ(Written(request), "10 00 11 0A E2 1A 8A B2 08 86 CD 08 11 D2 0A AB 4A 00 60 0A 08 97 79 56");
}

TEST_F(AdminTypesTest, APropertyTravelsAsStringEnumerationString) {
    RoxRequest request;
    Property property{};
    PropertyType()->initFunction(&property, nullptr, 1, PropertyType());
    ToCell({"port", kUnsigned, "8080"}, property);
    void* values[] = {&property};
    const RoxParamDesc desc[] = {{kRoxStruct, RoxRequest::kIn, PropertyType()->marshalFunction}};
    ASSERT_EQ(ROX_marshal(&request, values, desc, 1), 1);
    EXPECT_EQ(Written(request),
              "10 00 11 12 00 04 00 70 00 6F 00 72 00 74 10 00 01 12 00 04 00 38 00 30 00 38 00 30");

    // Read back whole; cut anywhere, the read fails and the cell stays sound.
    const RoxParamDesc back[] = {{kRoxStruct, RoxRequest::kOut, PropertyType()->marshalFunction}};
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
            EXPECT_THROW(ROX_handleException(1), ORoxException);
        }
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
    const std::vector<DaemonEntry> daemons = {{"qadmind", "Quorvel Admin Server"}, {"qschdled", ""}};
    RoxSequence* sent = ROX_newEmptySeq(DaemonType());
    SetDaemons(sent, daemons);
    RoxRequest request;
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
