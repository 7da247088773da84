// The vCalendar text of a dragged item, written through the scripting
// service the registry's maker makes over the local calendar of a scratch
// folder: the one event whose Uid is the item's from the recurring events,
// a VTODO for a task container.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/scripting/TwService.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwScheduleItemDataObject.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/date_time.h"
#include "tests/client/session/scratch_session_test.h"
#include "tests/support/test_support.h"
#include "tests/core/dataview/query_recorder.h"

namespace {

using binding::UString;

// Gives each test the scratch session's default connection and its data view, with a service maker
// that builds a TwService over whichever view it is handed. Add stores items through that view and
// VCalendarOf reads them back as vCalendar text.
class ScheduleItemVCalendarTest : public session_test::ScratchSessionTest {
protected:
    void SetUp() override {
        ScratchSessionTest::SetUp();
        TwHookRegistry::Get().SetServiceMaker([](const binding::Reference<XRemoteScheduleDataView>& view) {
            const binding::Reference<TwService> service = tools::Make<TwService>(view);
            // The cast names the base through which the service becomes an XInterface; the
            // returned reference keeps the object alive after the local one goes.
            return binding::Reference<binding::XInterface>(static_cast<objmodel::XServiceTimeZone*>(service.get()));
        });
        connection_ = TwClientSession::Get().GetDefaultServerConnection();
        ASSERT_TRUE(connection_);
        view_ = connection_->GetDataView(false);
        ASSERT_NE(view_.object, nullptr);
    }
    // Undone in reverse order: the view goes before the connection it came from, and both before
    // the base class ends the session.
    void TearDown() override {
        view_ = LocalDataViewRef();
        connection_.reset();
        TwHookRegistry::Get().SetServiceMaker(nullptr);
        ScratchSessionTest::TearDown();
    }

    // Inserts one row. Only an event gets times: 5 March 2024 from 10:00, and 3600 seconds later
    // 11:00 as its end; a task is stored with no dates.
    void Add(const char16_t* path, const char16_t* uid, const char16_t* title, bool event) {
        TwPropertySetUpdateList changes = test_support::TitledInsert(uid, title);
        TwPropertySetUpdate* record = changes.At(0);
        TwValueHolder value;
        if (event) {
            const tools::DateTime start(tools::Date(20240305), tools::Time(10, 0, 0));
            InsertDateTime(value, start);
            AppendPropertyValue(record->Values, UString(u"StartDate"), value);
            tools::DateTime end = start;
            end.AddSeconds(3600);
            InsertDateTime(value, end);
            AppendPropertyValue(record->Values, UString(u"EndDate"), value);
        }
        view_.object->updateContainer(UString(path), UString(), changes);
    }

    // Asks the item for its data as a drop target would, by registered format. given takes
    // GetData's answer, and the text is whatever the request's bytes then hold.
    std::string VCalendarOf(const char16_t* container, const char16_t* uid, bool& given) {
        TwScheduleItemDataObject item(view_, UString(u"title"), UString(container), UString(), UString(uid));
        gui::DataRequest request{gui::RegisterFormat(gui::kVCalendarFormat), {}, {}};
        given = item.GetData(request);
        return request.bytes;
    }

    std::shared_ptr<TwServerConnection> connection_;
    LocalDataViewRef view_;
};

TEST_F(ScheduleItemVCalendarTest, TheItemIsWrittenAsItsKind) {
    Add(u"Client.Rights.Events", u"e1", u"Planning", true);
    Add(u"Client.Rights.Events", u"e2", u"Review", true);
    Add(u"Client.Rights.Tasks", u"t1", u"Report", false);

    bool given = false;
    // Stored under the plain events path but read through the recurring one. The second event has
    // the same times, so only the Uid can keep it out of the text.
    const std::string event = VCalendarOf(u"Recurring.Client.Rights.Events", u"e1", given);
    ASSERT_TRUE(given);
    EXPECT_NE(event.find("BEGIN:VEVENT"), std::string::npos) << event;
    EXPECT_NE(event.find("Planning"), std::string::npos) << event;
    EXPECT_EQ(event.find("Review"), std::string::npos) << event;
    // The inner search finds the first event and the outer one starts a character past it, so npos
    // means there is no second.
    EXPECT_EQ(event.find("BEGIN:VEVENT", event.find("BEGIN:VEVENT") + 1), std::string::npos);

    const std::string task = VCalendarOf(u"Client.Rights.Tasks", u"t1", given);
    ASSERT_TRUE(given);
    EXPECT_NE(task.find("BEGIN:VTODO"), std::string::npos) << task;
    EXPECT_NE(task.find("Report"), std::string::npos) << task;

    // An item nobody has writes nothing.
    (void)VCalendarOf(u"Client.Rights.Tasks", u"missing", given);
    // given was true after the task above, so false can only come from this last call.
    EXPECT_FALSE(given);
}

}  // namespace
