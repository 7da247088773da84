// What the day view's painter draws inside the boxes the layout frames:
// the continues and more marks in busy strips and the box texts. The layout
// decides where and when; the painter decides how they look.
#pragma once

#include <cstdint>

#include "client/views/common/TwEventPiece.h"
#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"

class TwDayPieceMarks {
public:
    virtual ~TwDayPieceMarks() = default;
    // colorDiffers: the strip's colour is not mid grey (128, 128, 128).
    virtual void DrawContinuesAbove(gui::OutputDevice& device, const gui::Rect& strip, bool colorDiffers) = 0;
    virtual void DrawContinuesBelow(gui::OutputDevice& device, const gui::Rect& strip, bool colorDiffers) = 0;
    // A day column has timed boxes above or below the visible grid.
    virtual void DrawMoreAboveMark(gui::OutputDevice& device, int32_t y, const gui::Rect& strip) = 0;
    virtual void DrawMoreBelowMark(gui::OutputDevice& device, int32_t y, const gui::Rect& strip) = 0;
    virtual void DrawBoxText(gui::OutputDevice& device, const TwEventPiece& piece, const gui::Rect& box) = 0;
};
