#include "client/session/TwDataViewListener.h"

#include <string>

#include "core/values/TwResId.h"
#include "platform/binding/ustring.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"

void TwDataViewListener::DataViewFull(TwClientDataView* /*view*/) {
    const std::string text = binding::Narrow(TwResId(kViewFullText).LoadUString());
    // Posted: a modal box here would run other events between the records.
    (void)gui::Application::PostUserEvent([text](uint32_t) {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageInfo, text, kViewFullText).Execute();
    });
}
