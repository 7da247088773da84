// Kept text layouts: the same lines handed out again for the same text,
// font, width and outline, laid out anew when one changes, and the least
// recently used dropped first past either bound.
#include "platform/gui/text_layout_cache.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QString>

#include <vector>

#include "platform/gui/test_hooks.h"

namespace {

using Outline = std::vector<gui::Point>;

class TextLayoutCacheTest : public ::testing::Test {
protected:
    void SetUp() override { gui::test::Enable(); }

    // The first line's layout: the same object while it is kept.
    static const QTextLayout* Lines(gui::TextLayoutCache& cache, const QString& text, const QFont& font,
                                    gui::Size paper, const Outline& outline = {}) {
        const gui::TextLayoutCache::Layouts& layouts = cache.Get(text, font, paper, outline);
        return layouts.empty() ? nullptr : layouts.front().get();
    }

    const QFont font_{QStringLiteral("DejaVu Sans"), 9};
    const Outline corner_{{30, -2}, {120, -2}, {120, 80}, {0, 80}, {0, 20}, {30, 20}};
};

TEST_F(TextLayoutCacheTest, KeptUntilTextFontWidthOrOutlineChanges) {
    gui::TextLayoutCache cache(100, 10000);
    const QString title = QStringLiteral("Weekly planning with the team");
    QFont bold = font_;
    bold.setBold(true);
    Outline lower = corner_;
    lower[2].y = lower[3].y = 60;
    const struct {
        const char* what;
        QString text;
        QFont font;
        gui::Size paper;
        Outline outline;
        bool kept;
    } kCases[] = {
        {"the same", title, font_, {120, 78}, {}, true},
        {"only the height, no outline", title, font_, {120, 30}, {}, true},
        {"another text", QStringLiteral("Lunch"), font_, {120, 78}, {}, false},
        {"another font", title, bold, {120, 78}, {}, false},
        {"another width", title, font_, {90, 78}, {}, false},
        {"an outline", title, font_, {120, 78}, corner_, false},
        {"two points are no outline", title, font_, {120, 78}, {{0, 0}, {5, 5}}, true},
    };
    for (const auto& c : kCases) {
        gui::TextLayoutCache fresh(100, 10000);
        const QTextLayout* first = Lines(fresh, title, font_, {120, 78});
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Lines(fresh, c.text, c.font, c.paper, c.outline) == first, c.kept) << c.what;
    }
    // Back to the first font after another: its lines are found again.
    {
        gui::TextLayoutCache fresh(100, 10000);
        const QTextLayout* first = Lines(fresh, title, font_, {120, 78});
        (void)Lines(fresh, title, bold, {120, 78});
        EXPECT_EQ(Lines(fresh, title, font_, {120, 78}), first);
        EXPECT_EQ(fresh.GetCount(), 2u);
    }
    // With an outline its height counts: it cuts the lines there.
    const QTextLayout* outlined = Lines(cache, title, font_, {120, 78}, corner_);
    EXPECT_EQ(Lines(cache, title, font_, {120, 78}, corner_), outlined);
    EXPECT_NE(Lines(cache, title, font_, {120, 58}, lower), outlined);
    EXPECT_EQ(cache.GetCount(), 2u);
}

TEST_F(TextLayoutCacheTest, LeastRecentlyUsedGoFirstPastEitherBound) {
    gui::TextLayoutCache cache(3, 12);
    const gui::Size paper{120, 40};
    const auto held = [&](const char* text) { return cache.Holds(QString::fromLatin1(text), font_, paper, {}); };
    const QTextLayout* a = Lines(cache, QStringLiteral("a"), font_, paper);
    (void)Lines(cache, QStringLiteral("b"), font_, paper);
    (void)Lines(cache, QStringLiteral("c"), font_, paper);
    EXPECT_EQ(Lines(cache, QStringLiteral("a"), font_, paper), a);  // now the most recent
    (void)Lines(cache, QStringLiteral("d"), font_, paper);
    EXPECT_EQ(cache.GetCount(), 3u);
    EXPECT_TRUE(held("a") && held("c") && held("d"));
    EXPECT_FALSE(held("b")) << "b went first";

    // Characters: ten and five are over twelve, the older goes.
    cache.Clear();
    (void)Lines(cache, QStringLiteral("aaaaaaaaaa"), font_, paper);
    (void)Lines(cache, QStringLiteral("bbbbb"), font_, paper);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_FALSE(held("aaaaaaaaaa"));
    EXPECT_TRUE(held("bbbbb"));
    // One text over the bound is still kept, alone, for its drawing.
    ASSERT_NE(Lines(cache, QString(20, u'x'), font_, paper), nullptr);
    EXPECT_EQ(cache.GetCount(), 1u);
}

}  // namespace
