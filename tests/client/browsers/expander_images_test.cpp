// The expanders of group rows are compiled into the client's resource file.
#include <gtest/gtest.h>

#include "core/values/TwLibraryServices.h"
#include "platform/gui/image.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/resource_manager.h"

namespace {

// Loads images 265 and 266 from the resource file and checks that each is non-empty and 9 by 9 in
// size. A resource file that cannot be opened ends the test at once, and the trace names the
// failing id.
TEST(ExpanderImages, BothLoadAtTheSameSize) {
    gui::test::Enable();
    const auto resources = tools::ResourceManager::Create(kTwResourceFileName, kTwResourceLanguage);
    ASSERT_NE(resources, nullptr) << "tw517.res is not built";
    for (const uint16_t id : {265, 266}) {
        SCOPED_TRACE(id);
        const gui::Image image = gui::Image::FromResource(*resources, id);
        EXPECT_FALSE(image.IsEmpty());
        EXPECT_EQ(image.GetSize(), (gui::Size{9, 9}));
    }
}

}  // namespace
