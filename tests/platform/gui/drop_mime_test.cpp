// Drops as Qt carries them: text, local files, web URLs, bookmarks in both
// encodings and the client's own formats read into entries; an offered
// object written under the MIME types of its formats; bookmark bytes that
// are refused.
#include "platform/gui/drop_mime.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <string>

#include "platform/gui/application.h"

namespace {

TEST(DropMimeTest, ADropIsReadIntoEntries) {
    gui::Application::Start();
    QMimeData mime;
    mime.setText(QStringLiteral("Budget"));
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/plan a.txt")), QUrl(QStringLiteral("https://example.org/"))});
    // As a browser drops a link: UTF-16, address and title on two lines.
    const std::u16string link = u"https://example.org/doc\nThe doc";
    mime.setData(QStringLiteral("text/x-moz-url"),
                 QByteArray(reinterpret_cast<const char*>(link.data()), static_cast<qsizetype>(link.size() * 2)));
    mime.setData(QStringLiteral("application/x-tidewell-dbrows"), QByteArray("book\vpeople\v\v"));
    mime.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));

    const std::shared_ptr<gui::DropData> data = gui::ReadDropData(&mime);
    ASSERT_TRUE(data);
    const uint32_t bookmark = gui::GetBookmarkFormats().front();
    std::string seen;
    for (const gui::DropEntry& entry : data->entries) {
        if (entry.format == gui::kFormatText) {
            EXPECT_EQ(entry.text, "Budget");
            seen += "t";
        } else if (entry.format == gui::kFormatFileName) {
            EXPECT_EQ(entry.text, "/tmp/plan a.txt");
            seen += "f";
        } else if (entry.format == bookmark) {
            ASSERT_TRUE(entry.bookmark);
            seen += entry.bookmark->description == "The doc" ? "d" : "u";
        } else if (entry.format == gui::RegisterFormat(gui::kDatabaseRowsFormat)) {
            EXPECT_EQ(entry.text, "book\vpeople\v\v");
            seen += "r";
        } else {
            ADD_FAILURE() << "unexpected format " << entry.format;
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, "dfrtu");
    EXPECT_FALSE(gui::ReadDropData(nullptr));
}

class Offered final : public gui::DataObject {
public:
    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    bool GetData(gui::DataRequest& request) override {
        if (request.format == gui::kFormatText) {
            request.bytes = "plain";
            return true;
        }
        if (request.format == gui::GetBookmarkFormats().front()) {
            request.bookmark = gui::Bookmark{"https://example.org/", "Example"};
            return true;
        }
        return false;
    }

private:
    std::vector<uint32_t> formats_{gui::kFormatText, gui::GetBookmarkFormats().front(),
                                   gui::RegisterFormat(gui::kVCalendarFormat)};
};

TEST(DropMimeTest, AnOfferedObjectIsWrittenUnderItsTypes) {
    gui::Application::Start();
    Offered offered;
    const std::unique_ptr<QMimeData> mime = gui::MakeMimeData(offered);
    EXPECT_EQ(mime->data(QStringLiteral("text/plain")), QByteArray("plain"));
    EXPECT_EQ(mime->data(QStringLiteral("text/x-moz-url")), QByteArray("https://example.org/\nExample"));
    EXPECT_FALSE(mime->hasFormat(QStringLiteral("text/x-vcalendar")));
}

TEST(DropMimeTest, BookmarkBytesAreCheckedBeforeUse) {
    const struct {
        std::string bytes;
        const char* address;  // null: refused
        const char* description;
    } cases[] = {
        {"https://a/\r\nA", "https://a/", "A"},
        {"https://a/", "https://a/", "https://a/"},
        {"\nno address", nullptr, nullptr},
        {"https://a/\x01x\nA", nullptr, nullptr},
        {std::string(gui::kMaxDropText + 1, 'a'), nullptr, nullptr},
        {std::string("h\0i\0\n\0H\0", 8), "hi", "H"},
        {std::string("\x00\xD8", 2), "\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // a lone surrogate
        // A pair is one character; a zero unit ends the text.
        {std::string("a\0\x3D\xD8\x00\xDE\n\0H\0\0\0x\0", 14), "a\xF0\x9F\x98\x80", "H"},
        // Byte-order marks: UTF-16 without a zero byte, UTF-8.
        {"\xFF\xFE\x2D\x4E", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {std::string("\xFF\xFEh\0i\0\n\0H\0", 10), "hi", "H"},
        {"\xEF\xBB\xBFhttps://a/\nA", "https://a/", "A"},
        // Bytes that are no UTF-8; written again they must not read as a
        // UTF-16 mark.
        {"\xFF\xFE.o\n*\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD.o", "*\xEF\xBF\xBD"},
        // Marks after the first are no part of the address either.
        {"\xEF\xBB\xBF\xEF\xBB\xBFhttps://a/", "https://a/", "https://a/"},
        {std::string("\xFF\xFE\xFF\xFEh\0", 6), "h", "h"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        const std::optional<gui::Bookmark> read = gui::DecodeBookmark(c.bytes);
        if (c.address == nullptr) {
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(read->address, c.address);
        EXPECT_EQ(read->description, c.description);
    }
}

}  // namespace
