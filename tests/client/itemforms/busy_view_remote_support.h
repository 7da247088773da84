// The busy view's tests and picture against a real twserver on 127.0.0.1:
// a fresh server with the users ann ("a", named "Ann Lee") and bob ("b")
// (others where a test's Users says so), QUORHOME in a
// scratch folder, the client session released before and after, and a top
// window holding the view over ann's data view; bob's own connection writes
// his items and his work time.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/itemforms/FindParticipantUserUid.h"
#include "client/itemforms/TwBusyView.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwContainerUpdates.h"
#include "client/session/TwServerConnection.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyName.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"
#include "tests/platform/gui/gui_loop.h"

namespace busy_view_test {

namespace fs = std::filesystem;
using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

// 14 December 2026 does fall on a Monday; OpenView starts its period on this day, so a replacement
// date should be a Monday too.
inline const Date kMonday{2026, 12, 14};

// Whole hours only: At(kMonday, 9) is 09:00 on that Monday.
inline DateTime At(Date date, uint32_t hour) {
    return DateTime(date, Time(hour, 0));
}

inline void RunFor(uint32_t milliseconds) { test_support::RunGuiFor(milliseconds); }

inline bool RunUntil(const std::function<bool()>& done) {
    return test_support::Settle(done);
}

class TwBusyViewRemoteTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the GUI test hooks are on before SetUp
    // creates a window.
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }

    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        const char* old = std::getenv("QUORHOME");
        // The flag keeps an unset QUORHOME apart from one set to an empty string, so TearDown can
        // restore either state exactly.
        savedHome_ = old != nullptr ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        fs::create_directories(scratch_.Path() / "home");
        // Set before the session is released, so that a session made later in the test finds the
        // scratch home. setenv copies the text, so the temporary path may go away.
        setenv("QUORHOME", (scratch_.Path() / "home").c_str(), 1);
        TwClientSession::Release();

        // Storage comes first, then the users inside it, then the process, which therefore starts
        // on complete data.
        twserver_test::MakeStorage(config(), data());
        twserver_test::AddUsers(data(), Users());
        server_ = std::make_unique<test_support::ServerProcess>(config(), data());
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeDialogLog();

        window_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        window_.SetPosSize(0, 0, 480, 300);
    }

    void TearDown() override {
        // The view goes before the window it was created in, and the session is released while the
        // server still runs, so the client side is gone before Stop.
        view_.reset();
        window_.Destroy();
        TwClientSession::Release();
        RunFor(0);
        // A failed assertion in SetUp returns early but TearDown still runs, so there may be no
        // server yet.
        if (server_) {
            // EXPECT rather than ASSERT: a bad exit code is reported and the environment below is
            // still restored.
            EXPECT_EQ(server_->Stop(), 0) << server_->Output();
        }
        if (savedHome_.first) {
            setenv("QUORHOME", savedHome_.second.c_str(), 1);
        } else {
            unsetenv("QUORHOME");
        }
    }

    fs::path config() const { return scratch_.Path() / "config"; }
    fs::path data() const { return scratch_.Path() / "data"; }
    // The users the server is made with.
    virtual std::vector<twserver_test::UserRecord> Users() const {
        // SetUp calls this virtual before the server starts, so an override decides who exists.
        // The bob helpers below rely on uid "b" with login "bob" and password "bob-secret"; an
        // override that uses them must keep that record.
        return {{UString(u"a"), UString(u"ann"), UString(u"ann-secret"), {}, UString(u"Ann Lee")},
                {UString(u"b"), UString(u"bob"), UString(u"bob-secret"), {}}};
    }

    // The port is a parameter, so a test can also build a URL for a port other than the one
    // server_ listens on.
    UString UrlOf(const char16_t* user, const std::string& port) const {
        return twserver_test::CalendarUrl(port, UString(user));
    }
    // A configured server on the test server's port as login.
    TwCalendarServerPath& Configure(const char16_t* uid, const char16_t* host, const char16_t* login,
                                    const char16_t* password) {
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        path->Uid = UString(uid);
        path->ServerURL = UString(u"rox://") + UString(host) + UString(u":") + binding::Wide(server_->Port());
        path->Login = UString(login);
        path->Password = UString(password);
        return *path;
    }
    LocalDataViewRef ViewOf(const TwCalendarServerPath& path) {
        return TwClientSession::Get().GetServerConnection(path)->GetDataView(false);
    }

    // Bob's own connection writes his items and his record; it is no
    // configured server afterwards.
    void AsBob(const std::function<void(LocalDataView&)>& work) {
        // Taken as a copy, because the removal at the end needs the uid while the list entry
        // itself is being deleted.
        const TwCalendarServerPath path = Configure(u"bob-writes", u"127.0.0.1", u"bob", u"bob-secret");
        const LocalDataViewRef view = ViewOf(path);
        // Ends only this function, so work never receives a null view.
        ASSERT_NE(view.object, nullptr);
        work(*view.object);
        TwClientSession::Get().GetOptions().RemoveCalendarServer(path.Uid);
    }
    void AddBobEvent(const char16_t* uid, const DateTime& start, const DateTime& end,
                     uint16_t busyType = TwBusyType::kBusy) {
        AsBob([&](LocalDataView& view) {
            TwEvent event;
            event.Uid = UString(uid);
            event.Title = UString(uid);
            event.StartDate = start;
            event.EndDate = end;
            event.BusyType = busyType;
            // The name list matches the five fields set above; a further field needs its name here
            // as well.
            InsertContainerItem(view, UString(u"Client.Rights.Events"), UString(u"b"), event,
                                {u"Uid", u"Title", u"StartDate", u"EndDate", u"BusyType"});
        });
    }
    void GiveBobWorkTime() {
        AsBob([&](LocalDataView& view) {
            TwTimeModifierList modifiers;
            TwTimeModifier work;
            work.Type = 1;
            work.StartTime = Time(10, 0);
            work.EndTime = Time(16, 0);
            modifiers.Append(work);
            // A copy of the first modifier, so both cover 10:00 to 16:00 and differ only in Type.
            TwTimeModifier off = work;
            off.Type = 2;
            modifiers.Append(off);
            SetResourceTimeModifiers(view, modifiers, UString(u"b"));
        });
    }

    void OpenView(const LocalDataViewRef& form) {
        // The window must exist already. On a second call the new view is built before the old one
        // is destroyed.
        view_ = std::make_unique<TwBusyView>(window_, TwBusyView::kOwnerStyle, form, nullptr);
        view_->GetWindow().SetPosSize(0, 0, 480, 300);
        view_->GetWindow().Show();
        window_.Show();
        view_->AttachParticipantModel(&model_);
        view_->ShowPeriod(kMonday, 0);
        // 09:00 to 10:00 ends just where the hours from GiveBobWorkTime begin.
        view_->SetRange(At(kMonday, 9), At(kMonday, 10), false);
    }
    // Without url one without a calendar.
    void AddParticipant(const UString* url, const char16_t* name = u"someone") {
        TwParticipant participant;
        participant.Name = UString(name);
        // With a null url ResourceUid stays unset, yet its name is still passed to InsertRow
        // below.
        if (url != nullptr) participant.ResourceUid.Set(*url);
        TwPropertyNameList names;
        names.Append()->PropertyName = UString(u"Name");
        names.Append()->PropertyName = UString(u"ResourceUid");
        model_.InsertRow(participant, names);
    }

    // Declared first and so destroyed last, after the server object that works in this folder.
    test_support::TempFolder scratch_{"tw-busy"};
    std::pair<bool, std::string> savedHome_;
    std::unique_ptr<test_support::ServerProcess> server_;
    gui::Window window_;
    // The model points to the source and the source to this list, so the three must stay in this
    // order; view_, which is attached to the model, comes after them and is destroyed first.
    TwParticipantList participants_;
    TwValueListBrowserSource source_{&participants_};
    TwBrowserRowModel model_{&source_};
    std::unique_ptr<TwBusyView> view_;
};

}  // namespace busy_view_test
