#include "client/frame/TwRootFrame.h"

#include <string_view>

#include "client/session/TwServerConnection.h"

using binding::UString;

namespace {

LocalDataViewRef ViewOf(const std::shared_ptr<TwServerConnection>& connection) {
    return connection ? connection->GetDataView(true) : LocalDataViewRef{};
}

// The window's commands, answered whole or by what they contain.
constexpr const char16_t* kWindowCommands[] = {
    u".rox:tw/cloneenvironment", u".rox:tw/showPropertyDialog", u"!styles", u"!filters", u".rox:tw/importHolidays",
};
constexpr std::u16string_view kWindowCommandParts[] = {
    u".rox:tw/ScheduleImport", u".rox:tw/ScheduleExport", u".rox:tw/environment",
};

}  // namespace

TwRootFrame::TwRootFrame(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection)
    : TwFrame(nullptr, ViewOf(connection)), environment_(environment), connection_(std::move(connection)) {
    SetName(kTaskName);
    windowChain_ = std::make_unique<TwDispatchChain>(&GetChain());
    PushFixed(windowChain_.get());
    SetWindowChain(windowChain_.get());
}

TwRootFrame::~TwRootFrame() {
    DestroyComponent();
    GetChain().Remove(windowChain_.get());
    SetWindowChain(nullptr);
    windowChain_.reset();
}

TwCommandDispatcher* TwRootFrame::QueryDispatch(const TwDispatchRequest& request) {
    for (const char16_t* command : kWindowCommands) {
        if (IsCommand(request.URL, command)) return this;
    }
    for (std::u16string_view part : kWindowCommandParts) {
        if (request.URL.View().find(part) != std::u16string_view::npos) return this;
    }
    return TwFrame::QueryDispatch(request);
}
