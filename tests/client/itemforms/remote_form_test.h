// An event form in a window of its own against the real twserver of
// TwBusyViewRemoteTest: the form controls and item forms registered, the
// client's reconnection gate on a clock the test moves by hand (now_), and
// a job queue for what the client posts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "busy_view_remote_support.h"
#include "client/forms/FmxControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/RegisterItemForms.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwFormular.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "itemforms_test_support.h"
#include "platform/gui/tab_control.h"

namespace busy_view_test {

class TwRemoteFormTest : public TwBusyViewRemoteTest {
protected:
    static void SetUpTestSuite() {
        TwBusyViewRemoteTest::SetUpTestSuite();
        static const bool registered = [] {
            RegisterFormControlCreators();
            RegisterItemForms();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override {
        TwBusyViewRemoteTest::SetUp();
        LocalDataView::SetClock(&Now);
        queue_ = std::make_unique<TwGuiJobQueue>();
        SetEventPoster(queue_.get());
    }

    void TearDown() override {
        CloseWindow();
        RunFor(0);
        EndClient();
        TwBusyViewRemoteTest::TearDown();
    }
    // Stops the posting and the clock the client runs on.
    void EndClient() {
        SetEventPoster(nullptr);
        queue_.reset();
        LocalDataView::SetClock(nullptr);
    }

    // A window of the client on view that shows nothing else, with a frame
    // for a form.
    void OpenWindow(const LocalDataViewRef& view) {
        root_ = std::make_unique<itemforms_test::TestRoot>(view);
        root_->SetOptionHolder(&running_);
    }
    // The form of the event uid of calendar in the window OpenWindow made,
    // once its item is loaded; nullptr when none came.
    TwEventFormularContent* OpenEvent(const char16_t* calendar, const char16_t* uid) {
        beamerArea_ = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        beamerArea_.SetPosSize(0, 0, 700, 480);
        beamerArea_.Show();
        beamer_ = std::make_unique<TwChildFrame>(*root_, nullptr, beamerArea_, UString(TwFrame::kBeamer));
        root_->AppendChild(beamer_.get());
        root_->GetWindow().SetPosSize(0, 0, 700, 480);
        root_->GetWindow().Show();
        root_->TwFrame::OpenComponent(UString(u".component:tw/formular?type=event_norecur&calendaruid=") +
                                          UString(calendar) + UString(u"&uid=") + UString(uid),
                                      UString(TwFrame::kBeamer), false);
        if (!RunUntil([this] { return Form() != nullptr && Form()->GetLoadedItem() != nullptr; })) return nullptr;
        return dynamic_cast<TwEventFormularContent*>(Form()->GetContent());
    }
    // Shows the form's last page, its participants; false when it has no
    // pages. remember: stored as the page the user left the last form on,
    // as a form stores it, so the next form opens on it.
    bool ShowParticipantsPage(TwEventFormularContent& content, bool remember) {
        FmxControl* chooser = content.FindControl(UString(u"!Chooser"));
        gui::TabControl tabs = chooser != nullptr ? gui::TabControl::From(chooser->GetWindow(true)) : gui::TabControl();
        if (tabs.IsEmpty()) return false;
        const auto last = static_cast<uint16_t>(tabs.GetPageCount() - 1);
        if (remember) running_.EventStyleOptions.DetailsPage = last;
        (void)tabs.ActivatePage(tabs.GetPageId(last));
        return true;
    }
    TwFormular* Form() const { return beamer_ != nullptr ? dynamic_cast<TwFormular*>(beamer_->GetComponent()) : nullptr; }
    // Closes the form and its window, if one is open.
    void CloseWindow() {
        if (beamer_ != nullptr) {
            (void)beamer_->CloseComponent();
            root_->RemoveChild(beamer_.get());
            beamer_.reset();
        }
        root_.reset();
    }

    // The boxes of resId shown once one has come (none when none comes
    // within the loop's bound), and any more within a while after.
    static std::vector<gui::test::MessageBoxRecord> Boxes(uint16_t resId) {
        std::vector<gui::test::MessageBoxRecord> out;
        const auto take = [&] {
            for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) {
                if (box.resId == resId) out.push_back(box);
            }
            return !out.empty();
        };
        (void)RunUntil(take);
        RunFor(50);
        (void)take();
        return out;
    }

    // ann's client on the server at port (the server's own or a relay's).
    LocalDataViewRef AnnsClient(const std::string& port) {
        TwCalendarServerPath* path = TwClientSession::Get().GetOptions().CalendarServers.Append();
        path->Uid = UString(u"s1");
        path->ServerURL = UString(u"rox://127.0.0.1:") + binding::Wide(port);
        path->Login = UString(u"ann");
        path->Password = UString(u"ann-secret");
        return TwClientSession::Get().GetServerConnection(*path)->GetDataView(false);
    }
    // A writer of its own on the wire, straight to the server, as login.
    twserver_test::Client Wire(const char16_t* login) {
        twserver_test::Client client = twserver_test::Connect(server_->Url());
        EXPECT_TRUE(client.view);
        if (client.view) client.view->login(UString(login), UString(login) + UString(u"-secret"));
        return client;
    }

    static uint32_t Now() { return now_.load(); }

    // The client's clock; a test moves it past the reconnection gate.
    static inline std::atomic<uint32_t> now_{100000};
    TwRunningOptions running_;
    std::unique_ptr<TwGuiJobQueue> queue_;
    std::unique_ptr<itemforms_test::TestRoot> root_;
    gui::Window beamerArea_;
    std::unique_ptr<TwChildFrame> beamer_;
};

}  // namespace busy_view_test
