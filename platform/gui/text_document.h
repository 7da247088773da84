// Inside the layer: what a text engine holds, shared with its view.
#pragma once

#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gui/text_engine.h"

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

    int32_t Height() const;
    // Tells the handler flags, with kTextHeightChanged added when the height moved.
    void Tell(uint16_t flags);
};

}  // namespace gui
