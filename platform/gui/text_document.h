// Inside the layer: what a text engine holds, shared with its view, and how
// its text flows into lines.
#pragma once

#include <QFont>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/text_engine.h"
#include "platform/gui/text_layout_cache.h"

namespace gui {

struct TextEngine::Impl {
    QTextDocument document;
    QTextCursor cursor{&document};  // the view's cursor and selection
    Size paper;
    int32_t height = 0;  // the total height last told
    std::function<void(uint16_t)> notify;
    // Made on the GUI thread of a started application: only then can the
    // text be laid out (fonts need the application). Otherwise it only keeps text.
    bool canLayOut = false;

    std::vector<Point> contour;  // the outline lines flow in; empty: the paper
    // Texts drawn without becoming the engine's own.
    TextLayoutCache layouts{TextEngine::kKeptLayouts, TextEngine::kKeptCharacters};

    int32_t Height() const;
    // Tells the handler flags, with kTextHeightChanged added when the height moved.
    void Tell(uint16_t flags);
};

// Paragraphs laid out line by line into the paper and outline (relative to
// the paper's top left), stopping below maxBottom; see TextEngine::SetContour.
// With keepShapes the layouts keep their glyphs for drawing them again.
std::vector<std::unique_ptr<QTextLayout>> FlowParagraphs(const std::vector<QString>& paragraphs, const QFont& font,
                                                         Size paper, const std::vector<Point>& contour,
                                                         int32_t maxBottom, bool keepShapes);

// The paragraphs of a plain text as the document splits them ("\r\n", "\n",
// "\r" and the paragraph separator end one).
std::vector<QString> SplitParagraphs(const QString& text);

}  // namespace gui
