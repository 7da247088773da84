#include "client/views/month/TwMonthViewBase.h"

#include "client/frame/TwFrame.h"
#include "client/options/TwEventViewOptions.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"

namespace {

// "The event could not be saved."
constexpr uint16_t kStoreFailedText = 3770;

}  // namespace

TwMonthViewBase::TwMonthViewBase(TwFrame& frame, LocalDataViewRef dataView, const UString& calendarPath)
    : TwCalendarView(frame, std::move(dataView), calendarPath) {
    weekCountStart = static_cast<uint8_t>(TwClientSession::Get().GetOptions().WeekCountStart & 0xFF);
    viewOptions = dynamic_cast<TwEventViewOptions*>(
        frame.FindOptions(binding::UString(kViewOptionsName), TwFrame::OptionSlot::kHolder));
}

TwMonthViewBase::~TwMonthViewBase() {
    if (storeMessage_ != 0) gui::Application::RemoveUserEvent(storeMessage_);
}

void TwMonthViewBase::StoreFailed() {
    if (storeMessage_ != 0) return;
    storeMessage_ = gui::Application::PostUserEvent([this](uint32_t) {
        storeMessage_ = 0;
        (void)gui::MessageBox(GetWindow(), gui::kMessageOk | gui::kMessageError,
                              binding::Narrow(TwResId(kStoreFailedText).LoadUString()), kStoreFailedText)
            .Execute();
    });
}
