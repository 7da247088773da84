/*
 * Builds daemon messages, turns them into the bytes that travel and checks both the exact bytes
 * and what comes back from decoding them. Wire encodes the payload and puts the header before it,
 * Decode takes the two apart again, and RoundTrip joins both so that a test can compare what went
 * in with what arrived. Numbers travel with the high byte first, and a text travels as a four byte
 * length followed by its characters. The last two tests cover refusals, first by the sender and
 * then by the receiver, which is fed hand-written hex.
 */
#include "daemons/manager/DaemonMessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using test_support::Hex;

using test_support::Bytes;

// Header and payload as they travel.
std::vector<uint8_t> Wire(const DaemonMessage& message) {
    // The 128 is no ceiling on the payload: the record and property tests send fields of 1023
    // bytes through here.
    MessageBuffer payload(128);
    EXPECT_EQ(EncodeDaemonMessage(message, payload), kResultDone);
    uint8_t header[kDaemonMessageHeaderSize];
    // The payload has to be encoded first because the header carries its length, such as 00 00 00
    // 10 for a payload of 16 bytes.
    EncodeDaemonHeader(static_cast<uint32_t>(payload.GetLength()), header);
    std::vector<uint8_t> bytes(header, header + sizeof header);
    bytes.insert(bytes.end(), payload.GetBytes().begin(), payload.GetBytes().end());
    return bytes;
}

// Decodes a whole message as it travels; the result of header or payload.
uint32_t Decode(const std::vector<uint8_t>& wire, std::unique_ptr<DaemonMessage>& out) {
    // Bytes that do not add up to a whole message give kResultPipeFailed, so a test that expects
    // kResultMalformed can only be satisfied by one of the two decoders.
    if (wire.size() < kDaemonMessageHeaderSize) return kResultPipeFailed;
    uint8_t header[kDaemonMessageHeaderSize];
    std::memcpy(header, wire.data(), sizeof header);
    uint32_t length = 0;
    // The header's verdict comes before the length comparison. The cases with an oversized length
    // have no payload at all and would otherwise end as kResultPipeFailed.
    if (const uint32_t result = DecodeDaemonHeader(header, length); result != kResultDone) return result;
    // The subtraction cannot wrap, since anything shorter than a header has already returned.
    if (wire.size() - kDaemonMessageHeaderSize != length) return kResultPipeFailed;
    MessageBuffer payload(std::span<const uint8_t>(wire).subspan(kDaemonMessageHeaderSize));
    return DecodeDaemonMessage(payload, out);
}

// EXPECT is used because the ASSERT macros cannot leave a function that returns a value. A failed
// decode is reported and the test goes on with whatever Decode left in the pointer.
std::unique_ptr<DaemonMessage> RoundTrip(const DaemonMessage& message) {
    std::unique_ptr<DaemonMessage> back;
    EXPECT_EQ(Decode(Wire(message), back), kResultDone);
    return back;
}

TEST(DaemonMessage, GoldenBytes) {
    // The payload of 16 bytes is the zero length of the empty name, then done, type and result at
    // four bytes each. All are zero, so this type is number 0.
    auto shutDown = NewDaemonMessage(kMessageShutDown);
    EXPECT_EQ(Hex(Wire(*shutDown)), "DA EF 37 B1 00 00 00 01 00 00 00 10 " + Hex(std::vector<uint8_t>(16, 0)));

    auto query = NewDaemonMessage(kMessageQueryState);
    ASSERT_TRUE(query->SetName("qadmind"));
    // The length 0x1B is 27: 4 for the name's length, 7 for its characters, 12 for done, type and
    // result, and 4 for arg, which this type carries even in a request.
    const std::vector<uint8_t> wire = Wire(*query);
    EXPECT_EQ(Hex(wire),
              "DA EF 37 B1 00 00 00 01 00 00 00 1B "
              "00 00 00 07 71 61 64 6D 69 6E 64 00 00 00 00 00 00 00 0A 00 00 00 00 00 00 00 00");

    auto sections = NewDaemonMessage(kMessageListSections);
    sections->done = 1;
    // Each name is closed by its own NUL and the length counts them, so "a" and "bc" make 2 + 3 =
    // 5 bytes.
    sections->names = {"a", "bc"};
    const std::vector<uint8_t> list = Wire(*sections);
    // After the header, the empty name and done, type and result.
    EXPECT_EQ(Hex(std::vector<uint8_t>(list.begin() + 12 + 16, list.end())), "00 00 00 05 61 00 62 63 00");
    EXPECT_EQ(RoundTrip(*sections)->names, (std::vector<std::string>{"a", "bc"}));
}

// On the wire one empty name is a single NUL with length 1. The receiver gives no names for it, so
// after the trip it cannot be told from an empty list.
TEST(DaemonMessage, NameListOfOneEmptyNameArrivesEmpty) {
    auto keys = NewDaemonMessage(kMessageListKeys);
    keys->done = 1;
    keys->names = {""};
    const std::vector<uint8_t> wire = Wire(*keys);
    EXPECT_EQ(Hex(std::vector<uint8_t>(wire.end() - 5, wire.end())), "00 00 00 01 00");
    EXPECT_TRUE(RoundTrip(*keys)->names.empty());

    keys->names.clear();
    EXPECT_TRUE(RoundTrip(*keys)->names.empty());
}

TEST(DaemonMessage, RecordRoundTrips) {
    // A new message of this type comes with its record already allocated, so the test only fills
    // it in.
    auto add = NewDaemonMessage(kMessageAddRecord);
    ASSERT_NE(add->record, nullptr);
    ASSERT_TRUE(add->SetName("qschdled"));
    DaemonRecord& r = *add->record;
    std::strcpy(r.identifier, "qschdled");
    // The fills stop at the longest text that still leaves room for a NUL, here 63 characters in a
    // field of 64.
    std::memset(r.displayName, 'd', 63);
    std::strcpy(r.manufactor, "Kelvarn");
    std::memset(r.path, 'p', 511);
    std::memset(r.reserved, 'r', 1023);
    r.version = -7;
    r.onDemand = 1;
    auto back = RoundTrip(*add);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->record, nullptr);
    // Comparing the whole structure also covers the bytes behind each NUL, the reserved area and
    // the numbers, so a field left out of the encoding shows up here.
    EXPECT_EQ(std::memcmp(back->record.get(), &r, sizeof r), 0);
    EXPECT_EQ(back->GetName(), "qschdled");
    EXPECT_EQ(back->type, kMessageAddRecord);
    EXPECT_EQ(back->done, 0);

    // A reply to "read record" carries it too.
    auto read = NewDaemonMessage(kMessageReadRecord);
    read->done = 1;
    *read->record = r;
    back = RoundTrip(*read);
    ASSERT_NE(back->record, nullptr);
    EXPECT_EQ(std::memcmp(back->record.get(), &r, sizeof r), 0);
}

TEST(DaemonMessage, EveryPropertyTypeRoundTrips) {
    auto request = NewDaemonMessage(kMessagePropertyRequest);
    // One property for each of the six types, and a seventh with a type number none of them uses.
    request->properties = NewDaemonProperties(7);
    auto& p = request->properties;
    ASSERT_TRUE(SetDaemonProperty(p[0], DaemonProperty::kBoolean, "verify"));
    p[0].value = 7;  // any non-zero travels as 1
    ASSERT_TRUE(SetDaemonProperty(p[1], DaemonProperty::kInteger, "port"));
    // The top of the range shows that the value stays unsigned for its full 32 bits.
    p[1].value = 0xFFFFFFFE;
    ASSERT_TRUE(SetDaemonProperty(p[2], DaemonProperty::kText, std::string(63, 'n')));
    p[2].text = std::string(1023, 't');
    ASSERT_TRUE(SetDaemonProperty(p[3], DaemonProperty::kBooleanList, "flags", 3));
    // Elements of a boolean list are reduced like a single boolean, so 0, 5, 1 arrives as 0, 1, 1.
    p[3].numbers = {0, 5, 1};
    ASSERT_TRUE(SetDaemonProperty(p[4], DaemonProperty::kIntegerList, "ports", 2));
    p[4].numbers = {8120, 0xFFFFFFFF};
    ASSERT_TRUE(SetDaemonProperty(p[5], DaemonProperty::kTextList, "names", 3));
    p[5].texts = {"a", "", "ccc"};
    ASSERT_TRUE(SetDaemonProperty(p[6], 9, "other"));
    // A name of 64 characters is one too long. The refused call must leave the property as it was,
    // which the checks for type 9 and "other" after the trip confirm.
    EXPECT_FALSE(SetDaemonProperty(p[6], DaemonProperty::kText, std::string(64, 'n')));

    auto back = RoundTrip(*request);
    ASSERT_NE(back, nullptr);
    // The test never sets arg; it arrives as the number of properties.
    EXPECT_EQ(back->arg, 7u);
    ASSERT_EQ(back->properties.size(), 7u);
    const auto& q = back->properties;
    EXPECT_EQ(q[0].value, 1u);
    EXPECT_STREQ(q[0].name, "verify");
    EXPECT_EQ(q[1].value, 0xFFFFFFFEu);
    EXPECT_EQ(std::string(q[2].name), std::string(63, 'n'));
    EXPECT_EQ(q[2].text, std::string(1023, 't'));
    EXPECT_EQ(q[3].numbers, (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(q[4].numbers, (std::vector<uint32_t>{8120, 0xFFFFFFFF}));
    EXPECT_EQ(q[5].texts, (std::vector<std::string>{"a", "", "ccc"}));
    EXPECT_EQ(q[6].type, 9u);
    EXPECT_STREQ(q[6].name, "other");
    for (const DaemonProperty& property : q) EXPECT_EQ(property.size, DaemonProperty::kSize);
}

TEST(DaemonMessage, FieldsTravelByTypeAndDirection) {
    // All four texts are set, but a request of this type carries only argText, data1Text and
    // data3Text. The one that stays behind arrives empty and is no error.
    auto read = NewDaemonMessage(kMessageReadSetting);
    read->argText = "section";
    read->data1Text = "key";
    read->data2Text = "not in a request";
    read->data3Text = "default";
    auto back = RoundTrip(*read);
    EXPECT_EQ(back->argText, "section");
    EXPECT_EQ(back->data1Text, "key");
    EXPECT_EQ(back->data2Text, "");
    EXPECT_EQ(back->data3Text, "default");

    // The same message turned into a reply now sends data2Text and leaves out argText, so the
    // choice of fields depends on done as well as on type.
    read->done = 1;
    back = RoundTrip(*read);
    EXPECT_EQ(back->argText, "");
    EXPECT_EQ(back->data2Text, "not in a request");

    auto answer = NewDaemonMessage(kMessagePropertyRequest);
    answer->done = 1;
    answer->result = kResultNotReachable;
    answer->data3Text = "daemon is not accessable";
    back = RoundTrip(*answer);
    EXPECT_EQ(back->result, kResultNotReachable);
    EXPECT_EQ(back->data2, 0u);
    EXPECT_EQ(back->data3Text, "daemon is not accessable");

    // A type outside the table carries nothing after the result.
    auto unknown = NewDaemonMessage(40);
    unknown->done = 1;
    unknown->result = kResultMalformed;
    // The value set here must not travel: with it the payload would be 20 bytes instead of 16.
    unknown->arg = 5;
    EXPECT_EQ(Wire(*unknown).size(), 12u + 16u);
    EXPECT_EQ(RoundTrip(*unknown)->type, 40);
}

TEST(DaemonMessage, SenderRefusesWhatTheReceiverWould) {
    DaemonMessage message;
    // A name holds at most 63 characters and no NUL, since a reader of the C string would stop at
    // the NUL and see only "a".
    EXPECT_FALSE(message.SetName(std::string(64, 'x')));
    EXPECT_FALSE(message.SetName(std::string("a\0b", 3)));
    EXPECT_TRUE(message.SetName(std::string(63, 'x')));

    auto read = NewDaemonMessage(kMessageReadSetting);
    // One character more than the 1023 of the longest text the property test sends. The encoder
    // refuses it instead of cutting it.
    read->argText = std::string(1024, 's');
    MessageBuffer payload;
    EXPECT_EQ(EncodeDaemonMessage(*read, payload), kResultMalformed);

    auto record = NewDaemonMessage(kMessageAddRecord);
    std::memset(record->record->identifier, 'i', sizeof record->record->identifier);  // no NUL left
    MessageBuffer payload2;
    EXPECT_EQ(EncodeDaemonMessage(*record, payload2), kResultMalformed);

    auto names = NewDaemonMessage(kMessageListSections);
    names->done = 1;
    // The NUL is what separates names in the list, so this one name would arrive as the two names
    // "a" and "b".
    names->names = {std::string("a\0b", 3)};
    MessageBuffer payload3;
    EXPECT_EQ(EncodeDaemonMessage(*names, payload3), kResultMalformed);
}

// Bytes from a peer that break a rule: each is refused as malformed.
TEST(DaemonMessage, MalformedInputIsRefused) {
    struct Case {
        const char* what;
        std::string hex;
        uint32_t result = kResultMalformed;
    };
    // Stands for done, type and result, all zero. Its first 23 characters are 8 of these bytes,
    // which one case uses after a done of its own.
    const std::string zeros12 = "00 00 00 00 00 00 00 00 00 00 00 00";
    const std::string name64 = "00 00 00 40 " + Hex(std::vector<uint8_t>(64, 'x'));
    // The pair differs by one character, 0x40 being 64 and 0x3F being 63, so the refusal can only
    // come from the limit.
    const std::string identifier64 = "00 00 00 40 " + Hex(std::vector<uint8_t>(64, 'i'));
    const std::string identifier63 = "00 00 00 3F " + Hex(std::vector<uint8_t>(63, 'i'));
    const std::string emptyText = "00 00 00 00 ";
    // In each case but the wrong header ones the declared length matches the bytes present, so the
    // payload decoder is what has to refuse. The record of 0x6C bytes, for example, is 16 for the
    // fixed fields, 68 for the identifier, 16 for four empty texts and 8 for two numbers. The
    // controls use the same layouts with permitted values and must decode, which shows that the
    // refusals are not caused by badly built hex.
    const Case cases[] = {
        {"version 2", "DA EF 37 B1 00 00 00 02 00 00 00 10 " + Hex(std::vector<uint8_t>(16, 0))},
        {"wrong magic", "DA EF 37 B2 00 00 00 01 00 00 00 10 " + Hex(std::vector<uint8_t>(16, 0))},
        {"length over the cap", "DA EF 37 B1 00 00 00 01 00 10 00 01"},
        {"length 0xFFFFFFFF", "DA EF 37 B1 00 00 00 01 FF FF FF FF"},
        {"name of 64 characters", "DA EF 37 B1 00 00 00 01 00 00 00 50 " + name64 + " " + zeros12},
        {"record identifier over its limit",
         "DA EF 37 B1 00 00 00 01 00 00 00 6C 00 00 00 00 00 00 00 00 00 00 00 07 00 00 00 00 " + identifier64 +
             " " + emptyText + emptyText + emptyText + emptyText + "00 00 00 01 00 00 00 00"},
        {"control: record identifier at its limit",
         "DA EF 37 B1 00 00 00 01 00 00 00 6B 00 00 00 00 00 00 00 00 00 00 00 07 00 00 00 00 " + identifier63 +
             " " + emptyText + emptyText + emptyText + emptyText + "00 00 00 01 00 00 00 00",
         kResultDone},
        {"control: one text property",
         "DA EF 37 B1 00 00 00 01 00 00 00 20 00 00 00 00 00 00 00 00 00 00 00 0D 00 00 00 00 00 00 00 01 "
         "00 00 00 02 00 00 00 00 00 00 00 00",
         kResultDone},
        {"property count beyond the payload",
         "DA EF 37 B1 00 00 00 01 00 00 00 14 00 00 00 00 00 00 00 00 00 00 00 0D 00 00 00 00 00 00 01 00"},
        {"property count over the cap",
         "DA EF 37 B1 00 00 00 01 00 00 00 14 00 00 00 00 00 00 00 00 00 00 00 0D 00 00 00 00 FF FF FF FF"},
        {"list count beyond the payload",
         "DA EF 37 B1 00 00 00 01 00 00 00 20 00 00 00 00 00 00 00 00 00 00 00 0D 00 00 00 00 00 00 00 01 "
         "00 00 00 04 00 00 00 00 00 00 10 00"},
        {"text longer than what is left",
         "DA EF 37 B1 00 00 00 01 00 00 00 15 00 00 00 00 00 00 00 00 00 00 00 0F 00 00 00 00 00 00 00 09 61"},
        {"name list without its last NUL",
         "DA EF 37 B1 00 00 00 01 00 00 00 16 00 00 00 00 00 00 00 01 00 00 00 0E 00 00 00 00 00 00 00 02 61 62"},
        {"done neither 0 nor 1", "DA EF 37 B1 00 00 00 01 00 00 00 10 00 00 00 00 00 00 00 02 " + zeros12.substr(0, 23)},
        {"type beyond a byte", "DA EF 37 B1 00 00 00 01 00 00 00 10 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00"},
        {"name holding NUL", "DA EF 37 B1 00 00 00 01 00 00 00 12 00 00 00 02 61 00 " + zeros12},
        {"payload cut short", "DA EF 37 B1 00 00 00 01 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DaemonMessage> out;
        EXPECT_EQ(Decode(Bytes(c.hex), out), c.result);
        // A refused message must leave the pointer null, so a caller never gets one that is half
        // filled.
        EXPECT_EQ(out != nullptr, c.result == kResultDone);
    }
}

}  // namespace
