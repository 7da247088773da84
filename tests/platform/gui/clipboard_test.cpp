// The clipboard: an offered object's formats go on it and read back as a
// drop; a refusing clipboard or an object that gives nothing is reported.
#include "platform/gui/clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/test_hooks.h"

namespace {

class Offered : public gui::DataObject {
public:
    explicit Offered(std::vector<uint32_t> formats) : formats_(std::move(formats)) {}
    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    bool GetData(gui::DataRequest& request) override {
        if (request.format == gui::kFormatText) request.bytes = "Dentist";
        else request.bytes = "uid-1";
        return true;
    }

private:
    std::vector<uint32_t> formats_;
};

TEST(Clipboard, AnObjectPutOnItReadsBackAndARefusalIsReported) {
    gui::test::Enable();
    const uint32_t item = gui::RegisterFormat(gui::kScheduleItemFormat);
    Offered offered({gui::kFormatText, item});
    ASSERT_TRUE(gui::PutOnClipboard(offered));
    const std::shared_ptr<gui::DropData> read = gui::ReadClipboard();
    ASSERT_TRUE(read);
    std::vector<std::string> texts;
    for (const gui::DropEntry& entry : read->entries) {
        if (entry.format == gui::kFormatText) texts.push_back("text " + entry.text);
        if (entry.format == item) texts.push_back("item " + entry.text);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"item uid-1", "text Dentist"}));

    Offered nothing({});
    EXPECT_FALSE(gui::PutOnClipboard(nothing));
    gui::test::RefuseClipboard(true);
    Offered other({gui::kFormatText});
    EXPECT_FALSE(gui::PutOnClipboard(other));
    EXPECT_FALSE(gui::ReadClipboard());
    gui::test::RefuseClipboard(false);
    // What was there before the refusals stays.
    ASSERT_TRUE(gui::ReadClipboard());
}

}  // namespace
