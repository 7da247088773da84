// The views' time-zone dialog over the local calendar: the zones listed by
// their descriptions, the one chosen written back as its uid on OK only,
// and the record class found by name once the library registered it.
#include "client/explorer/TwTimeZoneDialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/explorer/RegisterExplorer.h"
#include "client/explorer/TwVTimeZoneOneOnlyDlgObject.h"
#include "client/forms/FmxControl.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/gui/list_box.h"
#include "tests/client/explorer/explorer_test_support.h"
#include "tests/client/session/client_folder_support.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

// Each test gets a client folder of its own with the default zones in it, and the default
// connection's data view in view_. The steps of SetUp build on one another: folder and zones
// first, then the providers and the registration, then the view.
class TimeZoneDialogTest : public explorer_test::DialogTest {
protected:
    void SetUp() override {
        // A fatal failure inside the helper ends just the helper; the macro makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(test_support::UseClientFolder(folder_));
        ASSERT_TRUE(explorer_test::CopyDefaultZones(folder_.Text()));
        TwHookRegistry::Get().InstallProviders();
        RegisterExplorer();
        std::shared_ptr<TwServerConnection> local = TwClientSession::Get().GetDefaultServerConnection();
        ASSERT_TRUE(local);
        view_ = local->GetDataView(false);
        ASSERT_NE(view_.object, nullptr);
    }
    void TearDown() override {
        // The view is dropped first, so the fixture holds no reference into the session released
        // below.
        view_ = LocalDataViewRef();
        UnregisterExplorer();
        TwHookRegistry::Get().RemoveProviders();
        TwClientSession::Release();
        DeleteFormatManager();
        // The settings table is shared by the whole process, so what one test leaves there would
        // reach the next.
        gui::PathSettingsTable::Get().Reset();
        DialogTest::TearDown();
    }

    test_support::TempFolder folder_{"tw-timezone-dialog"};
    LocalDataViewRef view_;
};

TEST_F(TimeZoneDialogTest, TheZoneChosenIsWrittenBackOnlyOnOk) {
    const TwHookRegistry::TimeZoneDialog& hook = TwHookRegistry::Get().GetTimeZoneDialog();
    ASSERT_TRUE(hook);

    // The stored form puts the uid in brackets, the list puts it first: "Europe/Berlin (CET)" in
    // the list is written back as "CET(Europe/Berlin)".
    UString zone(u"GMT(Etc/GMT)");
    gui::test::ScriptDialog({"TimeZoneUid=Europe/Berlin (CET)", "!Cancel"});
    EXPECT_EQ(hook(gui::Window(), view_, zone), 0);
    EXPECT_EQ(binding::Narrow(zone), "GMT(Etc/GMT)");

    gui::test::ScriptDialog({"TimeZoneUid=Europe/Berlin (CET)", "!Ok"});
    EXPECT_EQ(hook(gui::Window(), view_, zone), 1);
    EXPECT_EQ(binding::Narrow(zone), "CET(Europe/Berlin)");
}

TEST_F(TimeZoneDialogTest, TheListShowsTheServersZonesWithTheRecordsChosen) {
    TwVTimeZoneOneOnlyDlgObject record;
    record.TimeZoneUid = u"WET(Europe/Lisbon)";
    TwTimeZoneDialog dialog(gui::Window(), view_, record);
    // The dialog is not executed here, so its windows are created and its values loaded by hand.
    dialog.GetTopControl().CreateWindows();
    dialog.LoadValues();
    FmxControl* control = dialog.GetControlList().Find(UString(u"TimeZoneUid"), nullptr);
    ASSERT_NE(control, nullptr);
    const gui::ListBox list = gui::ListBox::From(control->GetWindow(true));
    EXPECT_GT(list.GetEntryCount(), 3);
    EXPECT_NE(list.GetEntryPos("Europe/London (GMT/BST)"), gui::kListNone);
    EXPECT_EQ(list.GetSelectEntry(), "Europe/Lisbon (WET)");
}

// A source that knows no view.
class NoZones final : public TwDefaultDataViewSource {
public:
    binding::Reference<XRemoteScheduleDataView> GetDefaultDataView() override { return {}; }
};

TEST_F(TimeZoneDialogTest, TheZonesAreTheDialogsServersOnlyWhileItRuns) {
    NoZones none;
    // The source is set as a plain pointer to a local, so it has to be taken out again before the
    // test ends.
    TwPropertyValueTexts::SetDefaultDataViewSource(&none);
    UString zone(u"GMT(Etc/GMT)");
    gui::test::ScriptDialog({"TimeZoneUid=Europe/Berlin (CET)", "!Ok"});
    // The NoZones source gives no view, so finding Berlin in the list shows that the zones came
    // from view_.
    EXPECT_EQ(TwTimeZoneDialog::Run(gui::Window(), view_, zone), 1);
    EXPECT_EQ(binding::Narrow(zone), "CET(Europe/Berlin)");
    EXPECT_EQ(TwPropertyValueTexts::GetDefaultDataViewSource(), &none);
    // This also makes null the earlier source, which the last check expects to find restored.
    TwPropertyValueTexts::SetDefaultDataViewSource(nullptr);

    // Without a view the list stays empty and the zone as it was.
    gui::test::ScriptDialog({"!Ok"});
    // OK still answers 1, but with no entry to choose the zone keeps the value from the first run.
    EXPECT_EQ(TwTimeZoneDialog::Run(gui::Window(), LocalDataViewRef(), zone), 1);
    EXPECT_EQ(binding::Narrow(zone), "CET(Europe/Berlin)");
    EXPECT_EQ(TwPropertyValueTexts::GetDefaultDataViewSource(), nullptr);
}

TEST_F(TimeZoneDialogTest, TheRecordClassIsFoundByNameWithItsOneProperty) {
    // The cast is unchecked, so it relies on the name belonging to an object class.
    auto* cls = static_cast<TwObjectClass*>(TwTypeRegistry::Find(UString(u"TwVTimeZoneOneOnlyDlgObject")));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, GetTwVTimeZoneOneOnlyDlgObjectClass());
    ASSERT_EQ(cls->GetPropertyCount(), 1);
    // The result is an index: 0 is the first property, not a failure.
    EXPECT_EQ(cls->FindProperty(UString(u"TimeZoneUid")), 0);
    TwVTimeZoneOneOnlyDlgObject fresh;
    EXPECT_TRUE(fresh.TimeZoneUid.IsEmpty());
}

}  // namespace
