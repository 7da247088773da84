#include "core/dataview/TwLayerRecordClasses.h"

#include <gtest/gtest.h>

#include "core/values/TwTypeRegistry.h"

namespace {

// A peer may name a layer's record before any layer has run: each class is
// registered by its name once the library is loaded.
TEST(TwLayerRecordClassesTest, EveryRecordClassIsFoundByNameAtStart) {
    for (const char16_t* name : {u"TwBusyDayInfx", u"TwReminderInfx", u"TwBusyRange"}) {
        SCOPED_TRACE(binding::Narrow(binding::UString(name)));
        EXPECT_NE(TwTypeRegistry::Find(binding::UString(name)), nullptr);
    }
    for (auto getter : GetTwLayerRecordClassGetters()) {
        TwObjectClass* cls = getter();
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(TwTypeRegistry::Find(cls->GetName()), cls);
    }
}

}  // namespace
