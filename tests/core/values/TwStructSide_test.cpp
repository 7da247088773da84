// Members kept in a side block: reads see the defaults and make no block,
// the first write makes it, and the byte forms are those of the same
// members held inline.
#include "core/values/TwStructSide.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "object_test_support.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::UString;
using object_test::TestOwner;

// Handles: 0 Title, 1 Note (side), 2 Owners (side), 3 Priority, 4 Tags (side).
struct SideCard : TwStruct<SideCard> {
    static constexpr const char16_t* kClassName = u"TestSideCard";
    static constexpr uint32_t kClassVersion = 4;
    static TwStructTable<SideCard> Properties();

    struct Extras {
        UString Note = u"none";  // a default other than the empty text
        TwStructList<TestOwner> Owners;
        TwValueList Tags{GetUStringType()};
    };
    UString Title;
    uint16_t Priority = 2;
    TwStructSide<Extras> extras;
};

TwNamedObject* UStringList() { return GetSequenceType(GetUStringType()); }

TwStructTable<SideCard> SideCard::Properties() {
    static constexpr std::array rows{
        TwStructMember<&SideCard::Title>(u"Title", &GetUStringType),
        TwStructSideMember<&SideCard::extras, &Extras::Note>(u"Note", &GetUStringType),
        TwStructSideMember<&SideCard::extras, &Extras::Owners>(u"Owners", &TwStructSequenceType<TestOwner>),
        TwStructMember<&SideCard::Priority>(u"Priority", &GetUInt16Type),
        TwStructSideMember<&SideCard::extras, &Extras::Tags>(u"Tags", &UStringList),
    };
    return rows;
}

// The same properties, every member inline.
struct InlineCard : TwStruct<InlineCard> {
    static constexpr const char16_t* kClassName = u"TestInlineCard";
    static constexpr uint32_t kClassVersion = 4;
    static TwStructTable<InlineCard> Properties();

    UString Title;
    UString Note = u"none";
    TwStructList<TestOwner> Owners;
    uint16_t Priority = 2;
    TwValueList Tags{GetUStringType()};
};

TwStructTable<InlineCard> InlineCard::Properties() {
    static constexpr std::array rows{
        TwStructMember<&InlineCard::Title>(u"Title", &GetUStringType),
        TwStructMember<&InlineCard::Note>(u"Note", &GetUStringType),
        TwStructMember<&InlineCard::Owners>(u"Owners", &TwStructSequenceType<TestOwner>),
        TwStructMember<&InlineCard::Priority>(u"Priority", &GetUInt16Type),
        TwStructMember<&InlineCard::Tags>(u"Tags", &UStringList),
    };
    return rows;
}

std::vector<uint8_t> Changes(const TwObject& object) {
    tools::MemoryStream stream;
    EXPECT_TRUE(TwObjectStream::WriteChanges(object, stream));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
}

bool ReadChanges(TwObject& object, const std::vector<uint8_t>& bytes) {
    tools::MemoryStream stream(bytes.data(), bytes.size());
    return TwObjectStream::ReadChanges(object, stream);
}

UString TextOf(const TwObject& object, uint16_t handle) {
    TwValueHolder holder;
    UString text;
    EXPECT_TRUE(object.GetPropertyValue(handle, holder));
    EXPECT_TRUE(ExtractUString(holder, text));
    return text;
}

TEST(TwStructSideTest, ReadsSeeTheDefaultsAndMakeNoBlock) {
    SideCard card;
    card.Title = u"plain";
    const SideCard& view = card;
    EXPECT_EQ(view.extras.Get().Note, UString(u"none"));
    EXPECT_EQ(TextOf(card, 1), UString(u"none"));
    TwPropertyValueList all;
    card.GetPropertyValues(all);
    EXPECT_EQ(all.Count(), 5);
    EXPECT_EQ(*static_cast<const UString*>(view.GetMemberPointer(UString(u"Note"))), UString(u"none"));
    const std::vector<uint8_t> bytes = Changes(card);
    TwObject::Ptr copy = card.Clone();
    EXPECT_TRUE(copy->Equals(card));
    SideCard read;
    ASSERT_TRUE(ReadChanges(read, bytes));
    EXPECT_TRUE(read.Equals(card));
    // Setting a value the member already holds is no write either.
    TwPropertyValueList values;
    AppendUStringValue(values, UString(u"Note"), UString(u"none"));
    ResolvePropertyValueHandles(card.GetClass(), values);
    card.SetPropertyValues(values);
    EXPECT_EQ(card.Title, UString(u"plain"));
    for (const SideCard* c : {&view, static_cast<const SideCard*>(&read), static_cast<const SideCard*>(copy.get())}) {
        EXPECT_FALSE(c->extras.IsMade());
    }
}

// The first write through any path makes the block; the values stream as
// those of the inline twin, byte for byte, and read back into either.
TEST(TwStructSideTest, WritesMakeTheBlockAndStreamAsInlineMembers) {
    SideCard side;
    InlineCard twin;
    side.Title = twin.Title = u"card";
    side.extras.Edit().Note = twin.Note = u"a note longer than inline";
    for (TwStructList<TestOwner>* owners : {&side.extras.Edit().Owners, &twin.Owners}) {
        TestOwner* owner = owners->Append();
        owner->Name = u"Ann";
    }
    const UString tag(u"tag");
    side.extras.Edit().Tags.Insert(0, &tag);
    twin.Tags.Insert(0, &tag);
    const std::vector<uint8_t> bytes = Changes(side);
    EXPECT_EQ(bytes, Changes(twin));

    SideCard read;
    ASSERT_TRUE(ReadChanges(read, bytes));
    EXPECT_TRUE(read.extras.IsMade());
    EXPECT_TRUE(read.Equals(side));
    EXPECT_EQ(read.extras.Get().Owners.At(0)->Name, UString(u"Ann"));
    InlineCard back;
    ASSERT_TRUE(ReadChanges(back, Changes(read)));
    EXPECT_TRUE(back.Equals(twin));

    SideCard set;
    TwValueHolder note;
    InsertUString(note, UString(u"set"));
    ASSERT_TRUE(set.SetPropertyValue(1, note));
    EXPECT_TRUE(set.extras.IsMade());
    EXPECT_EQ(set.extras.Get().Note, UString(u"set"));
}

// Copies are deep; an assignment from an object without a block keeps this
// one's block, so a member's address (a list a wrapper links to) stays.
TEST(TwStructSideTest, AssignmentKeepsTheBlockAndItsMembersInPlace) {
    SideCard made;
    made.extras.Edit().Note = u"kept";
    const UString tag(u"t");
    made.extras.Edit().Tags.Insert(0, &tag);
    SideCard copy(made);
    ASSERT_TRUE(copy.extras.IsMade());
    EXPECT_NE(&copy.extras.Get(), &made.extras.Get());
    EXPECT_TRUE(copy.Equals(made));

    const TwValueList* tags = &made.extras.Get().Tags;
    made = SideCard();
    EXPECT_TRUE(made.extras.IsMade());
    EXPECT_EQ(&made.extras.Get().Tags, tags);
    EXPECT_EQ(tags->Count(), 0);
    EXPECT_EQ(made.extras.Get().Note, UString(u"none"));
    EXPECT_TRUE(made.Equals(SideCard()));

    SideCard plain;
    plain = copy;
    ASSERT_TRUE(plain.extras.IsMade());
    EXPECT_EQ(plain.extras.Get().Note, UString(u"kept"));
    EXPECT_EQ(plain.extras.Get().Tags.Count(), 1);
}

// A read that fails puts the object back as it was, a side block included.
TEST(TwStructSideTest, AFailedReadLeavesTheDefaults) {
    SideCard written;
    written.extras.Edit().Note = u"to be cut off";
    written.Title = u"title";
    std::vector<uint8_t> bytes = Changes(written);
    bytes.resize(bytes.size() - 3);
    SideCard read;
    EXPECT_FALSE(ReadChanges(read, bytes));
    EXPECT_TRUE(read.Equals(SideCard()));
}

}  // namespace
