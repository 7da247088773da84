/*
 * Checks that paper orientation, paper format and size survive the trip through an Any and a
 * marshal stream, and fixes their bytes on the wire. Orientation and format are both plain 32-bit
 * words in C++, so much of the work is showing that their types are still kept apart. Short data
 * and wrong types must be refused with the target unchanged, and size must offer its two words as
 * numbered members.
 */
#include "platform/objmodel/paper_types.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/binding/exceptions.h"
#include "platform/binding/marshal.h"
#include "tests/platform/objmodel/marshal_test_support.h"

using namespace binding;
using objmodel::PaperFormatFromAny;
using objmodel::PaperFormatToAny;
using objmodel::PaperFormatType;
using objmodel::PaperOrientationFromAny;
using objmodel::PaperOrientationToAny;
using objmodel::PaperOrientationType;
using objmodel::SizeType;

namespace {

using objmodel_test::RoundTrip;
using objmodel_test::ValueBytes;

TEST(PaperTypes, ValuesRoundTripThroughAnAnyAndTravelAsBigEndianWords) {
    // Negative and extreme words are included because the conversion carries the word as it is,
    // without checking that it names a known orientation or format.
    for (int32_t word : {0, 1, 8, -1, INT32_MIN, INT32_MAX}) {
        int32_t back = 7;
        ASSERT_TRUE(PaperOrientationFromAny(RoundTrip(PaperOrientationToAny(word)), back)) << word;
        EXPECT_EQ(back, word);
        ASSERT_TRUE(PaperFormatFromAny(RoundTrip(PaperFormatToAny(word)), back)) << word;
        EXPECT_EQ(back, word);
    }
    for (const objmodel::Size size : {objmodel::Size{595, 842}, objmodel::Size{-1, INT32_MAX}, objmodel::Size{}}) {
        // Starts at 9 and 9, so a conversion that reported success without writing would show.
        objmodel::Size back{9, 9};
        ASSERT_TRUE(objmodel::FromAny(RoundTrip(objmodel::ToAny(size)), back));
        EXPECT_EQ(back, size);
    }
    // Width goes first: 595 is 0x253 and 842 is 0x34a, each filled up to four bytes.
    EXPECT_EQ(ValueBytes(SizeType(), objmodel::Size{595, 842}), "00 00 02 53 00 00 03 4a");
    EXPECT_EQ(ValueBytes(PaperFormatType(), int32_t{1}), "00 00 00 01");
    EXPECT_EQ(ValueBytes(PaperOrientationType(), int32_t{-2}), "ff ff ff fe");
}

TEST(PaperTypes, DataThatEndsEarlyIsRefusedAndChangesNothing) {
    objmodel::Size existing{10, 20};
    // Seven bytes: a full width of 1 and three bytes of the height. The width must not be stored
    // before the height has been read.
    MemoryMarshalStream reader(std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0});
    EXPECT_THROW(ReadValue(reader, SizeType(), &existing), RbSystemException);
    EXPECT_EQ(existing, (objmodel::Size{10, 20}));

    int32_t format = 3;
    MemoryMarshalStream shortWord(std::vector<uint8_t>{0, 0, 1});
    EXPECT_THROW(ReadValue(shortWord, PaperFormatType(), &format), RbSystemException);
    EXPECT_EQ(format, 3);
}

TEST(PaperTypes, EachHelperTakesOnlyItsOwnType) {
    Any plainLong;
    plainLong.SetInt32(1);
    struct Case {
        Any any;
        bool orientation, format, size;
    };
    // The flags follow the order orientation, format, size. All the words are 1, so only the type
    // of the any can decide which helper accepts it.
    const Case cases[] = {
        {PaperOrientationToAny(1), true, false, false},
        {PaperFormatToAny(1), false, true, false},
        {objmodel::ToAny(objmodel::Size{1, 1}), false, false, true},
        {plainLong, false, false, false},
        {Any(), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(c.any.Type()->Name()));
        // 7 differs from the 1 in the samples, so a helper that writes despite refusing is found
        // out.
        int32_t orientation = 7, format = 7;
        objmodel::Size size{7, 7};
        EXPECT_EQ(PaperOrientationFromAny(c.any, orientation), c.orientation);
        EXPECT_EQ(PaperFormatFromAny(c.any, format), c.format);
        EXPECT_EQ(objmodel::FromAny(c.any, size), c.size);
        if (!c.orientation) {
            EXPECT_EQ(orientation, 7);
        }
        if (!c.format) {
            EXPECT_EQ(format, 7);
        }
        if (!c.size) {
            EXPECT_EQ(size, (objmodel::Size{7, 7}));
        }
    }
    // Comparing the descriptions by pointer is enough here; a shared one would let a format pass
    // as an orientation.
    EXPECT_NE(PaperOrientationType(), PaperFormatType());
}

TEST(PaperTypes, SizeShowsWidthAndHeightAsMembers) {
    const TypeDescription* type = SizeType();
    ASSERT_EQ(type->MemberCount(), 2u);
    objmodel::Size value{300, 500};
    Any member;
    int32_t word = 0;
    type->GetMember(member, &value, 0);
    EXPECT_TRUE(member.GetInt32(word) && word == 300);
    type->GetMember(member, &value, 1);
    EXPECT_TRUE(member.GetInt32(word) && word == 500);
    // Member held 500 from the call before, so void means that the index past the end cleared it.
    type->GetMember(member, &value, 2);
    EXPECT_TRUE(member.IsVoid());

    Any in;
    in.SetInt32(42);
    // Index 1 is the height: 500 becomes 42 and the width stays at 300. Unlike the members of a
    // date-time, these are the binding's plain longs.
    type->SetMember(&value, 1, in);
    EXPECT_EQ(value, (objmodel::Size{300, 42}));
    in.SetString(u"wide");  // another type: no change
    type->SetMember(&value, 0, in);
    EXPECT_EQ(value, (objmodel::Size{300, 42}));
}

}  // namespace
