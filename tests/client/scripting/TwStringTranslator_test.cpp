/*
 * Checks how translators turn the names shown to the user into property names and back, and which
 * of them share a table. A plain string translator has a table of its own that goes with it, while
 * task translators use one table together. The resource manager has to exist before a translator
 * is made, so the suite creates it first.
 */
#include "client/scripting/TwStringTranslator.h"

#include <gtest/gtest.h>

#include "client/scripting/TwEventTranslator.h"
#include "client/scripting/TwTaskTranslator.h"
#include "core/values/TwLibraryServices.h"
#include "platform/tools/ref.h"

namespace {

using binding::Reference;
using binding::UString;

class TranslatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CreateResourceManager(); }
    void SetUp() override { ASSERT_NE(GetResourceManager(), nullptr) << "no built resource file"; }
};

std::string Lookup(TwResMapService& service, const char16_t* display) {
    UString text;
    // An unknown name also gives a string, "Not found", so this check passes for it and the caller
    // must compare the text.
    EXPECT_TRUE(service.lookup(UString(display)).GetString(text));
    return binding::Narrow(text);
}

TEST_F(TranslatorTest, EachStringTranslatorHoldsItsOwnTable) {
    Reference<TwStringTranslator> first = tools::Make<TwStringTranslator>();
    const Reference<TwStringTranslator> second = tools::Make<TwStringTranslator>();
    EXPECT_TRUE(first->OwnsTable());
    EXPECT_NE(&first->GetTable(), &second->GetTable());
    EXPECT_TRUE(second->hasEntries());
    first = Reference<TwStringTranslator>();  // deletes its table
    // The second translator must still answer after the first one's table is gone.
    EXPECT_EQ(Lookup(*second, u"Access level"), "AccessLevel");
    EXPECT_TRUE(second->contains(UString(u"Title")));
}

TEST_F(TranslatorTest, TaskAndEventTranslatorsShareTheKindTables) {
    const Reference<TwTaskTranslator> task = tools::Make<TwTaskTranslator>();
    const Reference<TwTaskTranslator> again = tools::Make<TwTaskTranslator>();
    const Reference<TwEventTranslator> event = tools::Make<TwEventTranslator>();
    EXPECT_FALSE(task->OwnsTable());
    EXPECT_EQ(&task->GetTable(), &again->GetTable());
    EXPECT_EQ(Lookup(*task, u"Due date"), "DueDate");
    // The same display name is known for tasks but not for events, which shows that the two kinds
    // use different tables.
    EXPECT_EQ(Lookup(*event, u"Due date"), "Not found");
    EXPECT_EQ(Lookup(*event, u"Show time as"), "BusyType");
    UString display;
    event->getDisplayName(display, UString(u"StartDate"));
    EXPECT_EQ(binding::Narrow(display), "Start");
}

}  // namespace
