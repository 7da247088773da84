// What the day and month views' grab programs share: a session with a
// configuration of its own, a small server whose query the program answers,
// a top window, and the paint passes before the picture is taken.
// Offscreen, at the tests' font.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/client/browsers/item_class_server.h"
#include "tests/support/test_support.h"

namespace view_grab {

// The session and the top window of one grab program: made with the
// program's name, weeks from Monday; gone, with the session, at its end.
// Server is the stand-in whose events the program sends.
template <class Server = item_class_server::GrabServer>
class ViewGrab {
public:
    ViewGrab(const char* program, const char* title, int32_t width, int32_t height)
        : program_(program), width_(width), height_(height), scratch_(program) {
        // A configuration of its own, so no user's settings are read or written.
        if (!scratch_.IsValid()) return;
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch_.Text());
        (void)SetEventPoster(&queue_);
        TwClientSession::Get().GetOptions().FirstWeekDay = 1;
        server_ = tools::Make<Server>();
        local_ = tools::Make<LocalDataView>();
        local_->Attach(binding::Reference<XRemoteScheduleDataView>(server_.get()), {});
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetText(title);
        top_.SetPosSize(0, 0, width, height);
        top_.Show();
    }
    ~ViewGrab() {
        if (!scratch_.IsValid()) return;
        top_.Destroy();
        queue_.RunJobs();
        SetEventPoster(nullptr);
        TwClientSession::Release();
    }
    ViewGrab(const ViewGrab&) = delete;
    ViewGrab& operator=(const ViewGrab&) = delete;

    // False when the scratch folder could not be made: nothing else was.
    bool IsValid() const { return scratch_.IsValid(); }
    LocalDataViewRef DataView() const {
        return {binding::Reference<XScheduleDataView>(local_.get()), local_.get()};
    }
    gui::Window Top() const { return top_; }

    // Fills the top window with the view, sends it items as the server's
    // answer and runs until it has loaded them.
    template <class View>
    void Load(View& view, const TwPropertySetUpdateList& items) {
        view.GetWindow().SetPosSize(0, 0, width_, height_);
        view.GetWindow().Show();
        view.OnResize();
        server_->listener_->updateQuery(items);
        gui::Application::RunUntil([&] { return view.IsDataLoaded(); });
    }

    // Paints window until it settles and writes it to out: a pass that shows
    // the selection or fits the all-day band paints nothing and asks for
    // another. 0, or 1 when the picture could not be written.
    int Grab(gui::Window window, const std::string& out) const {
        for (int pass = 0; pass < 3; ++pass) {
            window.Invalidate();
            bool drained = false;
            if (gui::Application::PostUserEvent([&](uint32_t) { drained = true; }) == 0) break;
            gui::Application::RunUntil([&] { return drained; });
        }
        if (gui::test::Grab(window, out)) return 0;
        tools::Diagnose(tools::DiagnosticLevel::kError, program_, "cannot write " + out);
        return 1;
    }

private:
    // The GUI and the resources, before every member that draws or reads them.
    struct Started {
        Started() {
            gui::test::Enable();
            CreateResourceManager();
        }
    };

    const char* program_;
    int32_t width_;
    int32_t height_;
    Started started_;
    const test_support::TempFolder scratch_;
    TwGuiJobQueue queue_;
    binding::Reference<Server> server_;
    tools::Ref<LocalDataView> local_;
    gui::Window top_;
};

// The picture's path from the command line "program [option] OUT.png", and
// whether option came first; nothing, with the usage said, for any other
// line.
inline std::optional<std::string> PicturePath(int argc, char** argv, const char* program, const char* option,
                                              bool& given) {
    given = argc == 3 && std::string(argv[1]) == option;
    if (argc != 2 && !given) {
        tools::Diagnose(tools::DiagnosticLevel::kError, program,
                        std::string("usage: ") + program + " [" + option + "] OUT.png");
        return std::nullopt;
    }
    return std::string(argv[argc - 1]);
}

}  // namespace view_grab
