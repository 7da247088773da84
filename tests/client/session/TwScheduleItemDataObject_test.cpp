// The data object of one item: the formats it offers (one shared list), its
// "ScheduleItem" URL with its keys in order, the bookmark of the item form,
// and the refusals of the vCalendar format (no container, no service maker).
#include "client/session/TwScheduleItemDataObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/drop_data.h"
#include "platform/tools/ref.h"

namespace {

using binding::UString;

class TwScheduleItemDataObjectTest : public ::testing::Test {
protected:
    // The resource manager is made once for the suite, before the first item exists.
    static void SetUpTestSuite() { CreateResourceManager(); }

    // An item of a view that has no connection.
    static TwScheduleItemDataObject Item(const char16_t* container, const char16_t* calendar) {
        LocalDataViewRef view;
        const tools::Ref<LocalDataView> local = tools::Make<LocalDataView>();
        // Both members stand for the same view: ref is the counted reference and object the plain
        // pointer. The local Ref ends with this function, so ref is what has to keep the view
        // alive for the item.
        view.ref = binding::Reference<XScheduleDataView>(static_cast<XScheduleDataView*>(local.get()));
        view.object = local.get();
        return TwScheduleItemDataObject(view, UString(u"Board meeting"), UString(container), UString(calendar),
                                        UString(u"item-1"));
    }
};

TEST_F(TwScheduleItemDataObjectTest, TheScheduleItemUrlKeepsItsKeysInOrder) {
    const struct {
        const char16_t* container;
        const char16_t* calendar;
        const char* url;
    } cases[] = {
        {u"Recurring.Client.Rights.Events", u"",
         ".component:tw/formular?type=event&page=1&uid=item-1&container=Recurring.Client.Rights.Events"},
        {u"Client.Rights.Tasks", u"alice",
         ".component:tw/formular?type=task&user=alice&page=1&uid=item-1&container=Client.Rights.Tasks"},
        {u"Other", u"", ".component:tw/formular?type=&page=1&uid=item-1&container=Other"},
    };
    // The container's name decides the type: one ending in Events gives event, even with the
    // Recurring prefix, one ending in Tasks gives task, and "Other" leaves the type empty. The
    // user key appears only when a calendar is given, as with alice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TwScheduleItemDataObject item = Item(c.container, c.calendar);
        gui::DataRequest request{gui::RegisterFormat(gui::kScheduleItemFormat), {}, {}};
        ASSERT_TRUE(item.GetData(request));
        // The whole text is compared, so a moved, missing or added key fails the test.
        EXPECT_EQ(request.bytes, c.url);
    }
}

TEST_F(TwScheduleItemDataObjectTest, OneSharedFormatListAndABookmarkOfTheItemForm) {
    TwScheduleItemDataObject item = Item(u"Client.Rights.Events", u"");
    const std::vector<uint32_t>& formats = item.GetFormats();
    TwScheduleItemDataObject other = Item(u"Client.Rights.Tasks", u"");
    // Addresses are compared, not contents: two items have to hand out the very same list object.
    EXPECT_EQ(&other.GetFormats(), &formats);
    // The item's own two formats come first and the bookmark formats follow them.
    ASSERT_EQ(formats.size(), 2 + gui::GetBookmarkFormats().size());
    EXPECT_EQ(formats[0], gui::RegisterFormat(gui::kScheduleItemFormat));
    EXPECT_EQ(formats[1], gui::RegisterFormat(gui::kVCalendarFormat));

    gui::DataRequest bookmark{gui::GetBookmarkFormats().front(), {}, {}};
    ASSERT_TRUE(item.GetData(bookmark));
    ASSERT_TRUE(bookmark.bookmark);
    EXPECT_EQ(bookmark.bookmark->description, "Board meeting");
    EXPECT_EQ(bookmark.bookmark->address.rfind(".component:tw/formular?", 0), 0u) << bookmark.bookmark->address;
    EXPECT_NE(bookmark.bookmark->address.find("uid=item-1"), std::string::npos);

    gui::DataRequest text{gui::kFormatText, {}, {}};
    // Plain text is not among the offered formats, and a request for it returns false.
    EXPECT_FALSE(item.GetData(text));
}

TEST_F(TwScheduleItemDataObjectTest, VCalendarNeedsAContainerAndAServiceMaker) {
    int made = 0;
    // The maker counts its calls and returns an empty reference. The final count of 0 proves that
    // the item without a container was refused before the maker was asked.
    TwHookRegistry::Get().SetServiceMaker([&made](const binding::Reference<XRemoteScheduleDataView>&) {
        ++made;
        return binding::Reference<binding::XInterface>();
    });
    gui::DataRequest request{gui::RegisterFormat(gui::kVCalendarFormat), {}, {}};
    EXPECT_FALSE(Item(u"", u"").GetData(request));
    // Removing the maker sets up the second refusal, where the container is present. It also keeps
    // the hook, which refers to the local counter, from outliving this test.
    TwHookRegistry::Get().SetServiceMaker(nullptr);
    EXPECT_FALSE(Item(u"Client.Rights.Events", u"").GetData(request));
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(request.bytes.empty());
}

}  // namespace
