// The marker of the selected event's span in the time ruler: at the top y a
// bracket of two full lines (y - 1, y) and two-pixel stubs at both edges
// below them (y + 1 .. y + 3), at the bottom y its mirror image. It is
// drawn inverted, so drawing it twice removes it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"

class TwDaySpanMarker {
public:
    struct Line {
        gui::Point from;
        gui::Point to;
        bool operator==(const Line&) const = default;
    };

    // The lines inside rect (document coordinates); a bracket cut off by
    // the rectangle's edges keeps only its lines inside.
    static std::vector<Line> Lines(const gui::Rect& rect, int32_t top, int32_t bottom);
    static void Draw(gui::OutputDevice& device, const gui::Rect& rect, int32_t top, int32_t bottom);
};
