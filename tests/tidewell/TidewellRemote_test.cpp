// tidewell --standalone --server against a real twserver on 127.0.0.1 with a
// fresh configuration folder: the window asks for ann's login, opens on her
// calendar, and what it stores through its data view another client reads
// back as ann. Alone: the no-desktop mode stays set for the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/library/InitClientLibrary.h"
#include "client/session/LocalDataView.h"
#include "core/items/TwResource.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/service_manager.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/server_with_users.h"
#include "tests/support/twserver_process.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;

constexpr const char16_t* kEvents = u"Client.Rights.Events";

class TidewellRemoteTest : public tidewell_test::ProgramTest {
protected:
    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }

    test_support::TempFolder scratch_{"tw-remote"};
};

TEST_F(TidewellRemoteTest, TheStandaloneWindowLogsInAsAnnAndStoresOnTheServer) {
    ASSERT_TRUE(scratch_.IsValid());
    ASSERT_NO_FATAL_FAILURE(test_support::MakeServerWithUsers(config(), data(), {"ann"}));
    test_support::ServerProcess server(config(), data());
    ASSERT_TRUE(server.Ready()) << server.ReadAll();

    ApplyServerURL(server.Url());
    gui::test::ScriptDialog({"Login=ann", "Password=ann-secret", "!Ok"});
    TwStandaloneWindow& window = OpenStandalone();
    const std::vector<gui::test::DialogRecord> dialogs = gui::test::TakeDialogLog();
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Log in");
    const LocalDataViewRef& view = window.GetLocalDataView();
    ASSERT_NE(view.object, nullptr);
    ASSERT_TRUE(view.object->IsLoggedIn());
    const std::shared_ptr<const TwResource> ann = view.object->GetUser();
    ASSERT_TRUE(ann);
    EXPECT_EQ(binding::Narrow(ann->Login), "ann");

    view.object->updateContainer(UString(kEvents), ann->Uid, test_support::TitledInsert(u"e1", u"Dentist"));

    Reference<binding::XConnection> other = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    ASSERT_TRUE(other && other->connect(binding::Wide(server.Url()), u"", u""));
    Reference<XRemoteScheduleDataView> otherView;
    QueryXRemoteScheduleDataView(otherView, other->getInstanceProvider()->getInstance(u"kelvarn.schedule.DataView").get());
    ASSERT_TRUE(otherView);
    otherView->login(u"ann", u"ann-secret");
    TwPropertyNameList title;
    title.Append()->PropertyName = UString(u"Title");
    TwPropertySetUpdateList found;
    otherView->query(found, UString(kEvents), ann->Uid, TwPropertySetQuery(), title);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(binding::Narrow(found.At(0)->Uid), "e1");
    otherView.Clear();
    other.Clear();

    TwStandaloneWindow::DeleteAll();
    ExitClientLibrary();
    EXPECT_EQ(server.Stop(), 0) << server.Output();
}

}  // namespace
