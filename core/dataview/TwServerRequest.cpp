#include "core/dataview/TwServerRequest.h"

#include <string>
#include <utility>
#include <vector>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestCompletion.h"
#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwScheduleServer.h"
#include "platform/binding/exceptions.h"

namespace {

using binding::UString;

TwRequestScheduler* SchedulerOf(TwScheduleServer* server) { return server != nullptr ? server->GetScheduler() : nullptr; }

}  // namespace

TwServerRequest::TwServerRequest(const char16_t* name, TwDataView& view, uint32_t flags)
    : TwServerRequest(name, &view, view.GetServer(), flags) {}

TwServerRequest::TwServerRequest(const char16_t* name, tools::Ref<TwScheduleServer> server, uint32_t flags)
    : TwServerRequest(name, nullptr, std::move(server), flags) {}

TwServerRequest::TwServerRequest(const char16_t* name, TwDataView* view, tools::Ref<TwScheduleServer> server,
                                 uint32_t flags)
    : TwRequest(UString(name), view != nullptr ? TwOwnerView::Of(view) : TwOwnerView(), SchedulerOf(server.get()),
                flags),
      view_(view),
      server_(std::move(server)) {}

TwServerRequest::~TwServerRequest() {
    if (completion_) {
        completion_->Fail(std::make_exception_ptr(
            binding::RbSystemException(UString(u"the request was not run: the server stopped it"))));
    }
}

void TwServerRequest::AwaitBy(std::shared_ptr<TwRequestCompletion> completion) { completion_ = std::move(completion); }

void TwServerRequest::Run() {
    // Whoever waits is told once the writes are stored, and told alone.
    std::exception_ptr failure;
    try {
        try {
            Work();
        } catch (...) {
            // The work's own exception goes on; the failures are not lost.
            TakeStorageFailures(false);
            throw;
        }
        TakeStorageFailures(HasFlag(TwRequestFlags::Synchronous) || IsAwaited());
    } catch (...) {
        if (!IsAwaited()) throw;
        failure = std::current_exception();
    }
    const std::shared_ptr<TwRequestCompletion> completion = std::move(completion_);
    if (!completion) return;
    if (failure) {
        completion->Fail(failure);
    } else {
        completion->Succeed();
    }
}

void TwServerRequest::TakeStorageFailures(bool toCaller) {
    if (!server_) return;
    std::vector<std::string> own;
    std::vector<std::string> others;
    server_->TakeStorageFailures(GetContainerName(), GetContainerUid(), own, others);
    // Failures of other containers may come from requests running beside
    // this one: the caller does not hear of those, the diagnostics do.
    const std::string request = binding::Narrow(GetDescription());
    for (const std::vector<std::string>* lines : {&others, toCaller ? nullptr : &own}) {
        for (size_t i = 0; lines != nullptr && i < lines->size(); ++i) {
            server_->ReportProblem(request + ": not stored, kept in memory until the next save: " + (*lines)[i]);
        }
    }
    if (!toCaller || own.empty()) return;
    std::string text = "changes could not be stored: ";
    for (size_t i = 0; i < own.size(); ++i) text += (i == 0 ? "" : "; ") + own[i];
    throw binding::DatabaseException(binding::Wide(text));
}

void TwServerRequest::SetContainerKeys(const UString& path, const UString& uid) {
    SetContainerName(GetBaseContainerName(path));
    // A calendar named by its URL is keyed by its user's Uid, as its updates are.
    UString resolved;
    SetContainerUid(ResolveLocalUserUrl(server_.get(), uid, resolved) ? resolved : uid);
}

UString GetBaseContainerName(const UString& path) {
    const std::u16string_view text = path.View();
    const size_t dot = text.rfind(u'.');
    const UString last = dot == std::u16string_view::npos ? path : UString(text.substr(dot + 1));
    return last == UString(TwScheduleServer::kBusyRangesName) ? UString(TwScheduleServer::kEventsName) : last;
}
