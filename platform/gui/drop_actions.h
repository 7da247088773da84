// Inside the layer: our drop actions (1 move, 2 copy, 4 link) and Qt's,
// which number move and copy the other way round.
#pragma once

#include <Qt>

#include <cstdint>

#include "platform/gui/drop_data.h"

namespace gui {

inline Qt::DropAction ToQtAction(uint8_t action) {
    switch (action) {
        case kDropMove:
            return Qt::MoveAction;
        case kDropCopy:
            return Qt::CopyAction;
        case kDropLink:
            return Qt::LinkAction;
        default:
            return Qt::IgnoreAction;
    }
}

inline Qt::DropActions ToQtActions(uint8_t actions) {
    Qt::DropActions out;
    for (const uint8_t action : {kDropMove, kDropCopy, kDropLink}) {
        if ((actions & action) != 0) out |= ToQtAction(action);
    }
    return out;
}

// 0 for no action (or several).
inline uint8_t FromQtAction(Qt::DropAction action) {
    switch (action) {
        case Qt::MoveAction:
        case Qt::TargetMoveAction:
            return kDropMove;
        case Qt::CopyAction:
            return kDropCopy;
        case Qt::LinkAction:
            return kDropLink;
        default:
            return 0;
    }
}

inline uint8_t FromQtActions(Qt::DropActions actions) {
    uint8_t out = 0;
    if (actions & Qt::MoveAction) out |= kDropMove;
    if (actions & Qt::CopyAction) out |= kDropCopy;
    if (actions & Qt::LinkAction) out |= kDropLink;
    return out;
}

}  // namespace gui
