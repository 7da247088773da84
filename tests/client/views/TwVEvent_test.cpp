// The view-event record's class: registered by name at version 0, the
// thirteen stored properties in member order with their types, and a copy
// that carries FirstPiece along.
#include "client/views/common/TwVEvent.h"

#include <gtest/gtest.h>

#include <string>

#include "client/views/common/TwEventPiece.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwTypeRegistry.h"

namespace {

TEST(TwVEvent, ClassHasTheThirteenMembersInOrder) {
    // Registration comes first because the lookup by name below needs the class to be in the
    // registry.
    RegisterViewClasses();
    TwObjectClass* cls = TwVEvent::GetClassDescriptor();
    EXPECT_EQ(FindNamedObject(binding::UString(u"TwVEvent")), cls);
    EXPECT_EQ(cls->GetVersion(), 0u);
    struct Row {
        const char* name;
        const char* type;
    };
    const Row rows[] = {
        {"Uid", "UString"},         {"Title", "UString"},        {"StartDate", "DateTime"},
        {"EndDate", "DateTime"},    {"Participating", "BOOL"},   {"DayEvent", "BOOL"},
        {"BusyType", "UINT16"},     {"AccessMode", "UINT16"},    {"Categories", "TwSplitUString"},
        {"Reminders", "[]TwReminder"}, {"Recurrencies", "[]TwRecurrency"}, {"Links", "[]TwLink"},
        {"Participants", "[]TwParticipant"},
    };
    // Ends the test on a different count, since the loop runs to the class's own count and indexes
    // rows with it.
    ASSERT_EQ(cls->GetPropertyCount(), std::size(rows));
    for (uint16_t i = 0; i < cls->GetPropertyCount(); ++i) {
        const TwPropertyDescriptor* property = cls->GetPropertyDescriptor(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(binding::Narrow(property->GetName()), rows[i].name);
        EXPECT_EQ(binding::Narrow(property->GetType()->GetName()), rows[i].type);
        EXPECT_EQ(property->GetFlags(), 0u);
        EXPECT_EQ(binding::Narrow(binding::UString(kTwVEventPropertyNames[i])), rows[i].name);
    }
    // The name table runs parallel to the properties and ends with a null pointer, at index 13.
    EXPECT_EQ(kTwVEventPropertyNames[std::size(rows)], nullptr);
}

TEST(TwVEvent, AssignCopiesFirstPiece) {
    TwEventPiece piece;
    TwVEvent source;
    source.Title = binding::UString(u"t");
    source.FirstPiece = &piece;
    // One element is enough to show that the arrays are copied along with the plain members.
    source.Links.Append();
    TwVEvent target;
    // FirstPiece isn't among the thirteen properties, so a copy property by property would leave
    // it null in target. Assign has to carry it separately, and it copies the pointer, not the
    // piece.
    TwVEvent::GetClassDescriptor()->Assign(&source, &target);
    EXPECT_EQ(target.FirstPiece, &piece);
    EXPECT_EQ(target.Title, source.Title);
    EXPECT_EQ(target.Links.Count(), 1);
    const TwVEvent fresh;
    EXPECT_EQ(fresh.FirstPiece, nullptr);
    // A new record starts with today's date rather than an empty one.
    EXPECT_EQ(fresh.StartDate.GetDate(), tools::Date::Today());
}

}  // namespace
