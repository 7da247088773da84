/*
 * Converts between a calendar record and the pieces drawn for it. LoadFrom copies a record into
 * one piece and StoreTo writes a chain back; both translate a midnight end, so they must change
 * together. Whatever concerns the whole event first walks the Previous and Next links, which must
 * be set before those methods are called.
 */
#include "client/views/common/TwEventPiece.h"

#include <string>
#include <utility>

#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/common/TwVEvent.h"

namespace {

constexpr tools::Time kMidnight{0};
constexpr tools::Time kDayEnd{24, 0};

}  // namespace

TwEventPiece::TwEventPiece() {
    // One reading of the clock serves both parts; two readings around midnight could pair the old
    // date with the new time.
    const tools::DateTime now = tools::DateTime::Now();
    StartTime = EndTime = now.GetTime();
    StartDate = EndDate = now.GetDate();
}

// as_const selects the const overload, without which this would call itself; the cast only gives
// back the write access the caller had.
TwEventPiece* TwEventPiece::GetFirstPiece() { return const_cast<TwEventPiece*>(std::as_const(*this).GetFirstPiece()); }

TwEventPiece* TwEventPiece::GetLastPiece() { return const_cast<TwEventPiece*>(std::as_const(*this).GetLastPiece()); }

const TwEventPiece* TwEventPiece::GetFirstPiece() const {
    // The walk ends at a null link, so a chain must never form a ring.
    const TwEventPiece* piece = this;
    while (piece->Previous != nullptr) piece = piece->Previous;
    return piece;
}

const TwEventPiece* TwEventPiece::GetLastPiece() const {
    const TwEventPiece* piece = this;
    while (piece->Next != nullptr) piece = piece->Next;
    return piece;
}

tools::DateTime TwEventPiece::GetStart() const {
    const TwEventPiece* first = GetFirstPiece();
    return tools::DateTime(first->StartDate, first->StartTime);
}

tools::DateTime TwEventPiece::GetEnd() const {
    const TwEventPiece* last = GetLastPiece();
    return tools::DateTime(last->EndDate, last->EndTime);
}

void TwEventPiece::LoadFrom(const TwVEvent& record) {
    StartTime = record.StartDate.GetTime();
    StartDate = record.StartDate.GetDate();
    tools::DateTime end = record.EndDate;
    // An empty event at 0:00 on 10 May is left alone: moved to 24:00 on 9 May, its end would
    // precede its start.
    const bool emptyAtMidnight =
        record.StartDate.GetDate() == end.GetDate() && record.StartDate.GetTime() == kMidnight;
    // An event from 22:00 on 9 May to 0:00 on 10 May ends at 24:00 on 9 May, so it takes no room
    // on the 10th.
    if (end.GetTime() == kMidnight && !emptyAtMidnight) end = tools::DateTime(end.GetDate() - 1, kDayEnd);
    EndTime = end.GetTime();
    EndDate = end.GetDate();
    Title = record.Title;
    BusyType = record.BusyType;
    Categories = record.Categories;
    Links = record.Links;
    Participants = record.Participants;
    DayEvent = record.DayEvent;
    AccessMode = record.AccessMode;
    HasReminders = record.Reminders.Count() != 0 ? 1 : 0;
    IsRecurring = record.Recurrencies.Count() != 0 ? 1 : 0;
}

void TwEventPiece::StoreTo(TwVEvent& record) const {
    record.StartDate = GetStart();
    tools::DateTime end = GetEnd();
    if (end.GetTime() == kDayEnd) end = tools::DateTime(end.GetDate() + 1, kMidnight);
    record.EndDate = end;
    record.Title = Title;
    record.DayEvent = DayEvent;
    record.BusyType = BusyType;
    record.Categories = Categories;
    record.Links = Links;
    record.Participants = Participants;
    record.AccessMode = AccessMode;
}

binding::UString TwEventPiece::FormatToolTip(bool showTimes, bool showDates,
                                             const gui::International& international) const {
    std::u16string text = u" ";
    text += Title.View();
    if (showTimes || showDates) {
        // The span comes from the chain's ends, so a piece in the middle still names the whole
        // event.
        const tools::DateTime start = GetStart();
        tools::DateTime end = GetEnd();
        // On a 12-hour clock 24:00 reads as 12:00am, the start of a day: the
        // date shown is the next one.
        if (!international.clock24 && end.GetTime() == kDayEnd) {
            end = tools::DateTime(end.GetDate() + 1, kMidnight);
        }
        const auto add = [&](const tools::DateTime& at) {
            if (showTimes) {
                text += u" ";
                text += FormatTimeText(at.GetTime(), false, international).View();
            }
            if (showDates) {
                text += u" ";
                text += binding::Wide(international.FormatDate(at.GetDate(), false)).View();
            }
        };
        add(start);
        text += u" -";
        add(end);
    }
    text += u" ";
    return binding::UString(text);
}
