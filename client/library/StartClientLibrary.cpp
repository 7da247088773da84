#include "client/library/StartClientLibrary.h"

#include <memory>
#include <utility>

#include "client/forms/TwControlFactory.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwStandardFrameSet.h"
#include "client/reminders/RegisterReminders.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwLibraryServices.h"
#include "rox/binding/remote_connection.h"

namespace {

std::vector<std::string> gCommandLine;
std::unique_ptr<TwGuiJobQueue> gJobQueue;  // while started

// The tables these fill only grow: once per process.
void RegisterOnce() {
    static const bool registered = [] {
        RegisterFormControlCreators();
        RegisterComponentFactory(TwStandardFrameSet::kPattern, &TwStandardFrameSet::Create);
        // Connections to servers other than the local calendar.
        (void)binding::RemoteConnection::RegisterService();
        return true;
    }();
    (void)registered;
}

}  // namespace

void SetClientLibraryCommandLine(std::vector<std::string> arguments) { gCommandLine = std::move(arguments); }

const std::vector<std::string>& GetClientLibraryCommandLine() { return gCommandLine; }

void StartClientLibrary() {
    RegisterOnce();
    RegisterReminders();
    CreateResourceManager();
    if (gJobQueue == nullptr) {
        gJobQueue = std::make_unique<TwGuiJobQueue>();
        SetEventPoster(gJobQueue.get());
    }
    if (gCommandLine.empty()) TwClientSession::Get().StartServices();
}

void StopClientLibrary() {
    TwClientSession::Release();
    UnregisterReminders();
    if (gJobQueue != nullptr) {
        if (GetEventPoster() == gJobQueue.get()) SetEventPoster(nullptr);
        gJobQueue.reset();
    }
}
