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

// Data up to the cap is taken whole; past it, none is taken and the drop
// says why: never a cut.
TEST(DropMimeTest, DataIsTakenWholeOrLeftOutWithItsReason) {
    gui::Application::Start();
    const QString vcalendar = QString::fromStdString(gui::GetFormatMimeType(gui::RegisterFormat(gui::kVCalendarFormat)));
    for (const size_t size : {size_t{3} << 20, gui::kMaxDropText, gui::kMaxDropText + 1}) {
        SCOPED_TRACE(size);
        QMimeData mime;
        mime.setData(vcalendar, QByteArray(static_cast<qsizetype>(size), 'v'));
        const std::shared_ptr<gui::DropData> data = gui::ReadDropData(&mime);
        ASSERT_TRUE(data);
        if (size <= gui::kMaxDropText) {
            ASSERT_EQ(data->entries.size(), 1u);
            EXPECT_EQ(data->entries[0].text.size(), size);
            EXPECT_TRUE(data->refused.empty());
        } else {
            EXPECT_TRUE(data->entries.empty());
            ASSERT_EQ(data->refused.size(), 1u);
            EXPECT_EQ(data->refused[0], "the vCalendar data (" + std::to_string(size) +
                                            " bytes) is larger than the 8 MiB a paste or drop may hold, so none of "
                                            "it was taken");
        }
    }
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

// Text as UTF-16 of one byte order, without a mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string out;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

TEST(DropMimeTest, BookmarkBytesAreCheckedBeforeUse) {
    const struct {
        std::string bytes;
        const char* address;  // null: refused, why holds the word
        const char* description;
    } cases[] = {
        {"https://a/\r\nA", "https://a/", "A"},
        {"https://a/", "https://a/", "https://a/"},
        {"mailto:ann@example.org", "mailto:ann@example.org", "mailto:ann@example.org"},
        {".component:tw/cmbview?login=ann", ".component:tw/cmbview?login=ann", ".component:tw/cmbview?login=ann"},
        {"\nno address", nullptr, "no address"},
        {"https://a/\x01x\nA", nullptr, "control"},
        {std::string(gui::kMaxDropText + 1, 'a'), nullptr, "longer"},
        // Nothing that is no URL is a link.
        {"hi", nullptr, "no URL"},
        {"www.example.org/page", nullptr, "no URL"},
        {"1http://a/", nullptr, "no URL"},
        {":a/", nullptr, "no URL"},
        {"https:", nullptr, "no URL"},
        {"\xE4\xB8\xAD:x", nullptr, "no URL"},
        // UTF-16: little-endian by its zero bytes; a zero unit ends the text.
        {std::string("h\0:\0i\0\n\0H\0", 10), "h:i", "H"},
        {std::string("\x00\xD8", 2), nullptr, "no URL"},  // a lone surrogate
        {std::string("a\0:\0\x3D\xD8\x00\xDE\n\0H\0\0\0x\0", 16), "a:\xF0\x9F\x98\x80", "H"},
        // Marks of either byte order; big-endian also guessed from its zero bytes.
        {"\xFF\xFE" + Utf16(u"https://a.b/\nT", false), "https://a.b/", "T"},
        {"\xFE\xFF" + Utf16(u"https://a.b/\nT", true), "https://a.b/", "T"},
        {Utf16(u"https://a.b/\nT", true), "https://a.b/", "T"},
        {"\xFE\xFF" + Utf16(u"x:\u4E2D", true), "x:\xE4\xB8\xAD", "x:\xE4\xB8\xAD"},
        // An odd byte count: the last half unit is no character.
        {Utf16(u"https://a.b/\nT", false) + "x", "https://a.b/", "T"},
        {"\xFE\xFF" + Utf16(u"https://a.b/", true) + "\x01", "https://a.b/", "https://a.b/"},
        {"\xEF\xBB\xBFhttps://a/\nA", "https://a/", "A"},
        // Marks after the first are no part of the address either.
        {"\xEF\xBB\xBF\xEF\xBB\xBFhttps://a/", "https://a/", "https://a/"},
        {"\xFF\xFE\xFF\xFE" + Utf16(u"a:b", false), "a:b", "a:b"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", nullptr, "no address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        std::string why;
        const std::optional<gui::Bookmark> read = gui::DecodeBookmark(c.bytes, why);
        if (c.address == nullptr) {
            EXPECT_FALSE(read) << read->address;
            EXPECT_NE(why.find(c.description), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(read->address, c.address);
        EXPECT_EQ(read->description, c.description);
        // Written again it reads the same.
        const std::optional<gui::Bookmark> again = gui::DecodeBookmark(gui::EncodeBookmark(*read), why);
        ASSERT_TRUE(again) << why;
        EXPECT_EQ(again->address, read->address);
    }
}

// A drop whose only link is refused says why.
TEST(DropMimeTest, ARefusedLinkLeavesItsReason) {
    gui::Application::Start();
    QMimeData mime;
    mime.setData(QStringLiteral("text/x-moz-url"), QByteArray("not a link\nTitle"));
    const std::shared_ptr<gui::DropData> data = gui::ReadDropData(&mime);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->entries.empty());
    ASSERT_EQ(data->refused.size(), 1u);
    EXPECT_NE(data->refused[0].find("no URL: not a link"), std::string::npos) << data->refused[0];
}

}  // namespace
