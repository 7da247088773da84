// Resources: the view levels they grant, the weekdays of their time entries,
// and their password hash (set, verified, kept from peers and streams).
#include "core/items/TwResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/items/TwClientResource.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "items_test_support.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"
#include "platform/tools/memory_stream.h"

using namespace items_test;

namespace {

// The levels come in the order public, confidential, private, the same order as the out parameters
// of GetAccessRights, so a row of numbers reads alike in both places. MayInvite keeps the value of
// a new object.
TwAccessRights Rights(const char16_t* uid, uint16_t pub, uint16_t conf, uint16_t priv) {
    TwAccessRights r;
    r.ResourceUid = U(uid);
    r.ViewPublic = pub;
    r.ViewConfidential = conf;
    r.ViewPrivate = priv;
    return r;
}

// Bob has two entries, 3/3/3 and then 1/2/2, with Ann's in between. The answer must be 1/2/2, so a
// lookup that stops at the first match from the front would fail. A user without an entry gets
// DefaultRights.
TEST(TwResourceTest, AccessRightsComeFromTheLastEntryOfTheUserOrTheDefault) {
    TwResource resource;
    resource.UserRights.Append(Rights(u"bob", 3, 3, 3));
    resource.UserRights.Append(Rights(u"ann", 2, 3, 3));
    resource.UserRights.Append(Rights(u"bob", 1, 2, 2));
    struct Case {
        const char16_t* user;
        uint16_t pub, conf, priv;
    };
    const Case cases[] = {
        {u"bob", 1, 2, 2},  // the later of two entries
        {u"ann", 2, 3, 3},
        {u"carl", 1, 2, 3},  // a new resource's default rights
        {u"BOB", 1, 2, 3},   // letter case makes another user
        {u"", 1, 2, 3},
    };
    for (const Case& c : cases) {
        // Zero is no expected level in the table, so a call that left an out parameter untouched
        // would fail here.
        uint16_t pub = 0, conf = 0, priv = 0;
        resource.GetAccessRights(U(c.user), pub, conf, priv);
        EXPECT_EQ(pub, c.pub) << Narrow(U(c.user));
        EXPECT_EQ(conf, c.conf) << Narrow(U(c.user));
        EXPECT_EQ(priv, c.priv) << Narrow(U(c.user));
    }
    // The new default 3/2/1 reverses the 1/2/3 of a new resource, which shows that the lookup
    // reads the member at the time of the call and not a fixed fallback. Carl still has no entry
    // of his own.
    resource.DefaultRights = Rights(u"", 3, 2, 1);
    uint16_t pub = 0, conf = 0, priv = 0;
    resource.GetAccessRights(U(u"carl"), pub, conf, priv);
    EXPECT_EQ(pub, 3);
    EXPECT_EQ(conf, 2);
    EXPECT_EQ(priv, 1);
}

// The days come without duplicates and from high to low: type 1 entries for days 1, 5 and 1 give
// 5, 1. Entries of type 0 or 2 add nothing, and a resource without entries gives an empty list,
// yet the call still succeeds.
TEST(TwResourceTest, TimeModifierWeekDaysAreTheDaysWithTypeOneEntries) {
    struct Entry {
        uint16_t type;
        uint16_t weekDay;
    };
    struct Case {
        std::vector<Entry> entries;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {{{1, 1}, {1, 5}, {1, 1}}, {5, 1}},
        {{{0, 2}, {2, 3}}, {}},
        {{}, {}},
        {{{1, 0}, {1, 8}, {1, 7}, {1, 6}}, {7, 6}},  // days outside 1..7 are ignored
        {{{1, 3}, {2, 4}, {1, 2}}, {3, 2}},
    };
    for (const Case& c : cases) {
        TwResource resource;
        for (const Entry& e : c.entries) {
            TwTimeModifier* entry = resource.TimeModifiers.Append();
            entry->Type = e.type;
            entry->WeekDay = e.weekDay;
        }
        TwValueList days(GetUInt16Type());
        // Day 4 is in no expected result, so it would show up if the call kept the old content.
        const uint16_t stale = 4;
        days.Insert(0, &stale);  // replaced, not appended to
        ASSERT_TRUE(resource.GetTimeModifierWeekDays(days));
        std::vector<uint16_t> got;
        // The list hands out untyped element pointers. The cast is right because the list was made
        // with the UINT16 type.
        for (uint16_t i = 0; i < days.Count(); ++i) got.push_back(*static_cast<const uint16_t*>(days[i]));
        EXPECT_EQ(got, c.expected);
    }
    TwResource resource;
    // Weekdays are UINT16 values, so a list of strings cannot take them and the call reports
    // false.
    TwValueList texts(GetUStringType());
    EXPECT_FALSE(resource.GetTimeModifierWeekDays(texts));
}

// Hashing at the secure default costs a lot under the sanitizers; the tests
// lower the cost and put it back.
class TwResourcePasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cost is shared by the whole process, so it has to be read before it is lowered, or
        // there would be nothing to put back.
        saved_ = GetPasswordHashCost();
        // One pass over 8192 bytes is accepted, while the cost test below has zero passes and 1024
        // bytes refused.
        ASSERT_TRUE(SetPasswordHashCost({1, 8192}));
    }
    // GoogleTest runs this even after a failed assertion in the test body, so the lowered cost
    // does not leak into later tests of the same process.
    void TearDown() override { SetPasswordHashCost(saved_); }

private:
    // Holds the cost found by SetUp until TearDown; a test may set other costs in between.
    TwPasswordHashCost saved_{};
};

// Both resources get the same password, so a difference between the stored values can come only
// from the salt.
TEST_F(TwResourcePasswordTest, TheStoredValueIsASaltedHashThatVerifies) {
    TwResource a;
    TwResource b;
    ASSERT_TRUE(SetResourcePassword(a, U(u"s3cret-äö")));
    ASSERT_TRUE(SetResourcePassword(b, U(u"s3cret-äö")));
    const std::string stored = Narrow(a.Password);
    // A search from the end that is limited to position 0 can match only at the start, so this
    // tests a prefix.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_NE(a.Password, b.Password);  // a fresh salt each time

    struct Case {
        const char16_t* given;
        bool ok;
    };
    const Case cases[] = {
        {u"s3cret-äö", true}, {u"s3cret-ao", false}, {u"S3CRET-ÄÖ", false}, {u"", false}, {u"s3cret-äö ", false},
    };
    // Each candidate is tried against both hashes, because verification has to work with the salt
    // inside the stored value. Accents, letter case and a trailing blank all count: the password
    // is compared as given, without folding or trimming.
    for (const Case& c : cases) {
        EXPECT_EQ(VerifyResourcePassword(a, U(c.given)), c.ok) << Narrow(U(c.given));
        EXPECT_EQ(VerifyResourcePassword(b, U(c.given)), c.ok) << Narrow(U(c.given));
    }
}

// An empty stored value means that no password is set, and then the empty text is the one that
// verifies. Once "pw" is set, the empty text must fail.
TEST_F(TwResourcePasswordTest, AnEmptyPasswordIsNoPassword) {
    TwResource resource;
    EXPECT_TRUE(VerifyResourcePassword(resource, U(u"")));
    EXPECT_FALSE(VerifyResourcePassword(resource, U(u"anything")));
    ASSERT_TRUE(SetResourcePassword(resource, U(u"pw")));
    EXPECT_FALSE(VerifyResourcePassword(resource, U(u"")));
    // Setting the empty text clears the member and stores no hash of an empty string, so the
    // resource is back in its first state.
    ASSERT_TRUE(SetResourcePassword(resource, U(u"")));
    EXPECT_TRUE(resource.Password.IsEmpty());
    EXPECT_TRUE(VerifyResourcePassword(resource, U(u"")));
    EXPECT_FALSE(VerifyResourcePassword(resource, U(u"pw")));
}

TEST_F(TwResourcePasswordTest, StoredValuesThatAreNoAcceptableHashNeverVerify) {
    TwResource good;
    ASSERT_TRUE(SetResourcePassword(good, U(u"pw")));
    const std::string hash = Narrow(good.Password);
    // The tail begins at the first "$" after "p=", so it holds the salt and the digest of a real
    // hash. The cases that add it to a changed header are well formed behind that header, and
    // their refusal must come from the variant or the parameters.
    const std::string tail = hash.substr(hash.find("$", hash.find("p=")));
    const std::string cases[] = {
        "pw",                                                         // a clear text from old data
        "$argon2i$v=19$m=8,t=1,p=1" + tail,                           // another variant
        "$argon2id$v=19$m=4194304,t=1,p=1" + tail,                    // would take 4 GiB
        "$argon2id$v=19$m=8,t=4000000000,p=1" + tail,                 // would run for ages
        "$argon2id$v=19$m=8,t=1,p=4" + tail,                          // lanes the hashes never have
        "$argon2id$v=19$m=99999999999999999999999,t=1,p=1" + tail,    // overflowing number
        "$argon2id$v=19$m=8,t=1,p=1",                                 // cut short
        "$argon2id$",
        hash + std::string(200, 'A'),                                 // too long for a hash
    };
    for (const std::string& stored : cases) {
        TwResource resource;
        // The member is written directly, since SetResourcePassword would hash the text and the
        // malformed value would never be stored. The huge memory and pass counts can be refused
        // quickly only if the header is checked before any hashing starts.
        resource.Password = binding::Wide(stored);
        EXPECT_FALSE(VerifyResourcePassword(resource, U(u"pw"))) << stored;
    }
}

TEST_F(TwResourcePasswordTest, CostsOutsideTheVerifiersLimitsAreRefused) {
    const TwPasswordHashCost before = GetPasswordHashCost();
    // The four rows fail for too few passes, too little memory, too many passes and too much
    // memory (4 GiB). The last shift needs a 64-bit size_t.
    const TwPasswordHashCost refused[] = {{0, 8192}, {1, 1024}, {100, 8192}, {1, size_t{1} << 32}};
    for (const TwPasswordHashCost& cost : refused) {
        // A refused cost must leave both limits as they were; taking over just one of them would
        // fail below.
        EXPECT_FALSE(SetPasswordHashCost(cost)) << cost.opsLimit << " " << cost.memLimit;
        EXPECT_EQ(GetPasswordHashCost().opsLimit, before.opsLimit);
        EXPECT_EQ(GetPasswordHashCost().memLimit, before.memLimit);
    }
    // The default itself is accepted, and its hashes verify.
    const TwPasswordHashCost secure = GetDefaultPasswordHashCost();
    EXPECT_GE(secure.opsLimit, 2u);
    EXPECT_GE(secure.memLimit, size_t{64} << 20);
    // This replaces the low cost of the fixture for the rest of the test, so the hash below runs
    // at full price. TearDown puts the earlier cost back.
    ASSERT_TRUE(SetPasswordHashCost(secure));
    TwResource resource;
    ASSERT_TRUE(SetResourcePassword(resource, U(u"pw")));
    // The hash text counts memory in KiB while memLimit counts bytes: 64 MiB is 67108864 bytes,
    // and divided by 1024 that gives m=65536.
    EXPECT_NE(Narrow(resource.Password).find("m=65536,t=2,p=1"), std::string::npos) << Narrow(resource.Password);
    EXPECT_TRUE(VerifyResourcePassword(resource, U(u"pw")));
}

// Every text a by-value remote form carries, however deep.
void CollectTexts(const binding::Any& any, std::vector<std::string>& out) {
    binding::UString text;
    if (any.GetString(text)) out.push_back(Narrow(text));
    binding::Sequence records;
    // Recursion ends at any value that is not a sequence of property values. Sequences of other
    // element types are not searched.
    if (!any.GetSequence(records) || records.ElementType() != binding::PropertyValueType()) return;
    for (size_t i = 0; i < records.Length(); ++i) {
        const auto& record = records.Element<binding::PropertyValue>(i);
        // Names are collected along with values, so the caller can also look for the name of a
        // property whose value is empty or is no string.
        out.push_back(Narrow(record.name));
        CollectTexts(record.value, out);
    }
}

TEST_F(TwResourcePasswordTest, ThePasswordNeverReachesAPeer) {
    // The client class inherits the password property, so hiding it has to hold for the derived
    // class too. Inheritance also makes the cast to TwResource valid for both.
    for (TwObjectClass* cls : {GetTwResourceClass(), GetTwClientResourceClass()}) {
        DefaultInstance instance(cls);
        auto& resource = static_cast<TwResource&>(instance.Object());
        resource.Login = U(u"ann");
        ASSERT_TRUE(SetResourcePassword(resource, U(u"pw")));
        const std::string hash = Narrow(resource.Password);

        binding::Any any;
        cls->ToRoxAny(any, instance.Value(), 1, nullptr);
        std::vector<std::string> texts;
        CollectTexts(any, texts);
        // Finding the login proves that the walk reached the values. Without it, the checks for
        // missing texts would also pass on an empty collection.
        EXPECT_NE(std::find(texts.begin(), texts.end(), "ann"), texts.end());
        for (const std::string& text : texts) {
            // Neither the property name nor a hash prefix may appear, so not even the existence of
            // the property is sent.
            EXPECT_NE(text, "Password");
            EXPECT_EQ(text.find("$argon2"), std::string::npos) << text;
        }
        // Nor can a peer set it by value.
        TwValueHolder back;
        cls->FromRoxAny(back, any, 1);
        // The type is asserted first, because the cast below is valid only for an object of this
        // class.
        ASSERT_EQ(back.GetType(), cls);
        EXPECT_TRUE(static_cast<const TwResource*>(back.GetValue())->Password.IsEmpty());
    }
}

// The stored object: written and read back, it keeps a verifiable password
// and holds it nowhere in the clear.
TEST_F(TwResourcePasswordTest, AStoredResourceKeepsAVerifiablePassword) {
    // Unlike the by-value remote form, the stream form has to carry the hash, or the password
    // would be lost on storing.
    TwResource resource;
    resource.Uid = U(u"u1");
    resource.Login = U(u"ann");
    ASSERT_TRUE(SetResourcePassword(resource, U(u"clear-pw")));

    tools::MemoryStream stream;
    resource.Write(stream);
    ASSERT_TRUE(stream.Good()) << "object stream form not available";
    // The string is built from pointer and length, since the stream may contain zero bytes that
    // would cut a C string short and hide what follows.
    const std::string bytes(reinterpret_cast<const char*>(stream.GetData()), stream.GetLength());
    EXPECT_EQ(bytes.find("clear-pw"), std::string::npos);

    // Writing leaves the position at the end, so the stream must be rewound before it is read.
    stream.Seek(0);
    TwResource read;
    read.Read(stream);
    ASSERT_TRUE(stream.Good());
    EXPECT_EQ(read.Login, U(u"ann"));
    // The hash must come back character for character. Hashing it again while reading would give
    // another text, and the clear password would no longer verify.
    EXPECT_EQ(read.Password, resource.Password);
    EXPECT_TRUE(VerifyResourcePassword(read, U(u"clear-pw")));
    EXPECT_FALSE(VerifyResourcePassword(read, U(u"other")));
}

}  // namespace
