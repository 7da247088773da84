// The component registry finds a component's pattern for URLs with
// arguments and for longer names, and nothing for other components.
#include <gtest/gtest.h>

#include <string>

#include "client/frame/TwComponentFactory.h"

namespace {

void RegisterOnce() {
    static const bool done = [] {
        for (const char16_t* pattern : {u".component:tw/frameset*", u".component:tw/users*",
                                        u".component:tw/formular*", u".component:tw/noselection*",
                                        u".component:tw/cmbview*"}) {
            // A pattern another test registered keeps its creator.
            std::u16string name(pattern);
            name.pop_back();
            if (FindComponentFactory(binding::UString(name)) == nullptr) RegisterComponentFactory(pattern, nullptr);
        }
        return true;
    }();
    (void)done;
}

TEST(TwComponentFactoryTest, UrlsFindTheirPattern) {
    RegisterOnce();
    struct Case {
        const char16_t* url;
        const char16_t* pattern;  // null: none
    };
    const Case cases[] = {
        {u".component:tw/cmbview?cfg=standard", u".component:tw/cmbview*"},
        {u".component:tw/cmbviewer", u".component:tw/cmbview*"},
        {u".component:tw/cmbview", u".component:tw/cmbview*"},
        {u".component:tw/frameset", u".component:tw/frameset*"},
        {u".component:tw/calendar", nullptr},
        {u".component:tw/cmbvie", nullptr},
        {u"x.component:tw/cmbview", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(binding::UString(c.url)));
        const TwComponentFactory* found = FindComponentFactory(c.url);
        if (c.pattern == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->GetPattern(), binding::UString(c.pattern));
        }
    }
}

TEST(TwComponentFactoryTest, LongDroppedUrlIsMatchedWhole) {
    RegisterOnce();
    // A long URL from a drop costs only its length.
    std::u16string url = u".component:tw/cmbview?";
    url.append(200000, u'a');
    EXPECT_NE(FindComponentFactory(binding::UString(url)), nullptr);
    url[14] = u'x';
    EXPECT_EQ(FindComponentFactory(binding::UString(url)), nullptr);
}

}  // namespace
