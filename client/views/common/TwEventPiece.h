// A drawn part of an event: one per day of a day or week grid, one per week
// row of a month. The pieces of one event are chained through Previous and
// Next; the first starts where the event starts, the last ends where it
// ends. Pieces do not point to their record: the record's FirstPiece points
// to the chain. The view that lays a piece out owns it (TwEventPieceList).
#pragma once

#include <cstdint>
#include <string>

#include "core/items/TwLink.h"
#include "core/items/TwParticipant.h"
#include "platform/binding/ustring.h"
#include "platform/gui/geometry.h"
#include "platform/gui/international.h"
#include "platform/gui/settings.h"
#include "platform/tools/date_time.h"

struct TwVEvent;

struct TwEventPiece {
    // Access flags: both of kModifyBits allow changes, kMayDelete deletion.
    static constexpr uint16_t kModifyBits = 0x3;
    static constexpr uint16_t kMayDelete = 0x100;

    TwEventPiece();
    TwEventPiece(const TwEventPiece&) = default;
    TwEventPiece& operator=(const TwEventPiece&) = default;

    bool MayModify() const { return (AccessMode & kModifyBits) == kModifyBits; }
    bool MayDelete() const { return (AccessMode & kMayDelete) != 0; }

    // Ends of the chain this piece belongs to.
    TwEventPiece* GetFirstPiece();
    TwEventPiece* GetLastPiece();
    const TwEventPiece* GetFirstPiece() const;
    const TwEventPiece* GetLastPiece() const;
    // The event's start (of the first piece) and end (of the last piece):
    // the same for every piece of a chain.
    tools::DateTime GetStart() const;
    tools::DateTime GetEnd() const;

    // Fills this piece from a record; an end at 0:00 becomes 24:00 of the
    // day before, unless the event is an empty one at midnight.
    void LoadFrom(const TwVEvent& record);
    // Writes the chain's span and the shown fields back into a record; an
    // end at 24:00 goes back as 0:00 of the next day. Reminders,
    // Recurrencies, Participating and Uid stay the record's.
    void StoreTo(TwVEvent& record) const;
    // " title", then with times or dates " start -" and " end", then " ".
    binding::UString FormatToolTip(bool showTimes, bool showDates,
                                   const gui::International& international = gui::Settings::GetInternational()) const;

    uint16_t AccessMode = 3;
    binding::UString Title;
    uint8_t DayEvent = 0;
    uint8_t HasReminders = 0;
    uint8_t IsRecurring = 0;
    TwLinkList Links;
    TwParticipantList Participants;
    binding::UString Categories;
    uint32_t Color = 0;
    uint16_t BusyType = 3;
    tools::Time StartTime;
    tools::Time EndTime;
    tools::Date StartDate;
    tools::Date EndDate;
    gui::Rect Rect;  // empty until placed
    TwEventPiece* Previous = nullptr;
    TwEventPiece* Next = nullptr;
    int32_t LaneCount = 1;
    int32_t LaneSpan = 0;
    uint16_t BusyLanesLeft = 0;
    uint16_t Lane = 0;
    uint8_t Highlighted = 0;
};
