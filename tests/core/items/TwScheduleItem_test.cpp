// A schedule item's seldom-set members (type, description, categories,
// attachments, related objects, references): an item read without them
// keeps none of its own, one read with them has them all back, under every
// item class.
#include "core/items/TwScheduleItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::UString;

// Returns the bytes that WriteChanges makes of the object. A failed write is reported with EXPECT,
// because ASSERT returns without a value and cannot be used in a function that has a result.
std::vector<uint8_t> Changes(const TwObject& object) {
    tools::MemoryStream stream;
    EXPECT_TRUE(TwObjectStream::WriteChanges(object, stream));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
}

// Applies the bytes to the object passed in, so what the result holds also depends on that
// object's earlier state. The callers pass a fresh clone of the default object.
bool ReadBack(TwObject& object, const std::vector<uint8_t>& bytes) {
    tools::MemoryStream stream(bytes.data(), bytes.size());
    return TwObjectStream::ReadChanges(object, stream);
}

TEST(TwScheduleItemTest, ExtrasAreKeptOnlyByItemsThatHaveThem) {
    for (TwObjectClass* cls : {GetTwEventClass(), GetTwTaskClass()}) {
        SCOPED_TRACE(binding::Narrow(cls->GetName()));
        // Cloning the default object lets one body serve both classes; each derives from
        // TwScheduleItem, which the casts rely on.
        TwObject::Ptr plain = cls->GetDefaultObject()->Clone();
        auto& item = static_cast<TwScheduleItem&>(*plain);
        item.Uid = u"item-1@example.org";
        item.Title = u"Weekly review";
        // Participants are not among the extras, so an item with a title and a participant must
        // still report none after reading.
        item.Participants.Append()->Name = u"Bob Okonkwo";
        TwObject::Ptr read = cls->GetDefaultObject()->Clone();
        ASSERT_TRUE(ReadBack(*read, Changes(item)));
        EXPECT_TRUE(read->Equals(item));
        EXPECT_FALSE(static_cast<TwScheduleItem&>(*read).HasExtras());

        TwScheduleItem::Extras& extras = item.EditExtra();
        extras.Type = u"meeting";
        extras.Description = u"Agenda: the quarter's figures";
        extras.Categories = u"Work,Private";
        // An appended element with default values is enough: the list is no longer empty and has
        // to survive the round trip.
        extras.Attachments.Append();
        extras.RelatedObjects.Append();
        extras.References.Append();
        TwObject::Ptr full = cls->GetDefaultObject()->Clone();
        ASSERT_TRUE(ReadBack(*full, Changes(item)));
        EXPECT_TRUE(full->Equals(item));
        // Reading goes through a const reference and Extra, so the check cannot itself create
        // extras as a call to EditExtra might.
        const auto& back = static_cast<const TwScheduleItem&>(*full);
        EXPECT_TRUE(back.HasExtras());
        EXPECT_EQ(back.Extra().Description, UString(u"Agenda: the quarter's figures"));
        EXPECT_EQ(back.Extra().References.Count(), 1);
        // The properties reach the same members.
        TwValueHolder categories;
        back.GetPropertyValueByPath(UString(u"Categories"), categories);
        // The type is asserted before the cast, because categories are held as a split string and
        // not as a plain one.
        ASSERT_EQ(categories.GetType(), GetSplitUStringType());
        EXPECT_EQ(*static_cast<const UString*>(categories.GetValue()), UString(u"Work,Private"));
    }
}

}  // namespace
