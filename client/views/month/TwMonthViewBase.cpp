/*
 * Construction reads the week-count rule and looks up the view's option set once; later, a failed
 * store becomes a posted message box, so StoreFailed itself does not wait for the user.
 */
#include "client/views/month/TwMonthViewBase.h"

#include "client/frame/TwFrame.h"
#include "client/options/TwEventViewOptions.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"
#include "platform/gui/message_box.h"

namespace {

// "The event could not be saved." and what happens to the edit.
constexpr uint16_t kStoreFailedText = 3770;
constexpr uint16_t kStoreFailedClosingText = 3773;

}  // namespace

TwMonthViewBase::TwMonthViewBase(TwFrame& frame, LocalDataViewRef dataView, const UString& calendarPath)
    : TwCalendarView(frame, std::move(dataView), calendarPath) {
    weekCountStart = static_cast<uint8_t>(TwClientSession::Get().GetOptions().WeekCountStart & 0xFF);
    // The cast gives null when the set found has another type, so code using viewOptions must test
    // it first.
    viewOptions = dynamic_cast<TwEventViewOptions*>(
        frame.FindOptions(binding::UString(kViewOptionsName), TwFrame::OptionSlot::kHolder));
}

TwMonthViewBase::~TwMonthViewBase() = default;

void TwMonthViewBase::StoreFailed(const std::string& reason) {
    // Once closing_ is set the edit is lost, so text 3773 replaces 3770.
    const uint16_t id = closing_ ? kStoreFailedClosingText : kStoreFailedText;
    storeBox_.Post(gui::kMessageOk | gui::kMessageError, TextWithReason(binding::Narrow(TwResId(id).LoadUString()), reason),
                   id);
}
