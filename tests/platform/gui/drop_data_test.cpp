// Formats by name: one id per name, the MIME type each travels as, the
// predefined text and file-name formats, and the name of a mail address.
#include "platform/gui/drop_data.h"

#include <gtest/gtest.h>

namespace {

// Checks the values behind a drop without any window: formats are looked up by id and by MIME
// type, names are cut from mail addresses, and a drop event is built and questioned directly. Ids
// of named formats come from registering the name, so the tests compare them with each other and
// never with fixed numbers.
TEST(DropDataTest, FormatsByNameMapToOneMimeTypeEach) {
    const uint32_t item = gui::RegisterFormat(gui::kScheduleItemFormat);
    EXPECT_EQ(gui::RegisterFormat(gui::kScheduleItemFormat), item);
    const struct {
        uint32_t format;
        const char* mimeType;
    } cases[] = {
        {gui::kFormatText, "text/plain"},
        {gui::kFormatFileName, "text/uri-list"},
        {gui::RegisterFormat(gui::kVCalendarFormat), "text/x-vcalendar"},
        {gui::RegisterFormat(gui::kDatabaseRowsFormat), "application/x-tidewell-dbrows"},
        {gui::GetBookmarkFormats().front(), "text/x-moz-url"},
        {item, "application/x-tidewell-scheduleitem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType);
        EXPECT_NE(c.format, 0u);
        EXPECT_EQ(gui::GetFormatMimeType(c.format), c.mimeType);
        EXPECT_EQ(gui::FindFormatOfMimeType(c.mimeType), c.format);
    }
    EXPECT_NE(gui::RegisterFormat("Other"), item);
    // An unknown id gives an empty type and an unknown type gives 0, which is why the loop above
    // insists that real ids are not 0.
    EXPECT_EQ(gui::GetFormatMimeType(99999), "");
    EXPECT_EQ(gui::FindFormatOfMimeType("image/png"), 0u);
}

TEST(DropDataTest, AMailAddressNamesItsPerson) {
    // A name before the bracket wins and loses its quotes. With nothing before the bracket the
    // text up to the @ is taken, so the bracket stays in "<ann".
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"ann@example.org", "ann"},
        {"\"Ann Lee\" <ann@example.org>", "Ann Lee"},
        {"<ann@example.org>", "<ann"},
        {"nobody", "nobody"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(gui::GetMailAddressName(c.address), c.name);
    }
}

TEST(DropDataTest, ADropCountsItsReadsAndKnowsTheAllowedActions) {
    auto data = std::make_shared<gui::DropData>();
    // The event starts with a move although the source allows only copy and link, which shows that
    // SourceAllows reads the mask and not the current action.
    gui::DropEvent event(data, gui::kDropMove, true, gui::kDropCopy | gui::kDropLink);
    EXPECT_EQ(event.GetReadCount(), 0u);
    EXPECT_EQ(event.GetData(), data);
    // Fetching the data counts as a read; asking for the count does not.
    EXPECT_EQ(event.GetReadCount(), 1u);
    EXPECT_FALSE(event.SourceAllows(gui::kDropMove));
    EXPECT_TRUE(event.SourceAllows(gui::kDropLink));
    event.SetAction(gui::kDropLink);
    EXPECT_EQ(event.GetAction(), gui::kDropLink);
}

}  // namespace
