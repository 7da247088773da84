#include "core/dataview/TwServerRequest.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestCompletion.h"
#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwScheduleServer.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/commit_scope.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::UString;

constexpr const char* kNotStored = "changes could not be stored: ";

// Each write refused to its caller is said in the server's diagnostics too,
// so an administrator sees the refusals: the request names its container,
// never what was written.
void ReportRefusal(const std::string& request, const std::string& why) {
    tools::Diagnose(tools::DiagnosticLevel::kError, "TwScheduleServer", request + ": refused, not stored: " + why);
}

// text without the file names it carries (": /path" up to the next "; "):
// those stay in the server's diagnostics, while a caller, perhaps a peer on
// another machine, hears the reason only.
std::string WithoutServerPaths(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t path = text.find(": /", at);
        if (path == std::string::npos) {
            out.append(text, at);
            break;
        }
        out.append(text, at, path - at);
        const size_t next = text.find("; ", path);
        at = next == std::string::npos ? text.size() : next;
    }
    return out;
}

// What a lost commit group of a request nobody waits for leaves: a line in
// the diagnostics (the container keeps the objects as not yet stored).
tools::CommitScope::Done ReportLoss(std::string request) {
    return [request = std::move(request)](uint32_t code, const std::string& why) {
        if (code != tools::kStorageOk) {
            tools::Diagnose(tools::DiagnosticLevel::kError, "TwScheduleServer",
                            request + ": not stored, kept in memory until the next save: " + why);
        }
    };
}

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
    // Ended (or never run): what a purge took out while it ran may go.
    if (server_) server_->FreeSettledRemovals();
    if (scopeShare_) scopeShare_(tools::kErrorIo, "the request was not run: the server stopped it");
    if (completion_) {
        completion_->Fail(std::make_exception_ptr(
            binding::RbSystemException(UString(u"the request was not run: the server stopped it"))));
    }
}

void TwServerRequest::ReleaseServer() { server_.Clear(); }

void TwServerRequest::AwaitBy(std::shared_ptr<TwRequestCompletion> completion, bool shareCommits) {
    completion_ = std::move(completion);
    shareCommits_ = shareCommits;
}

void TwServerRequest::AwaitInScope(std::shared_ptr<TwRequestCompletion> completion,
                                   tools::CommitScope::Done scopeShare) {
    AwaitBy(std::move(completion), true);
    scopeShare_ = std::move(scopeShare);
}

void TwServerRequest::Run() {
    if (scopeShare_) {
        // The caller's scope waits for the groups; the caller does not.
        std::exception_ptr failure;
        {
            tools::CommitScope commits;
            try {
                WorkAndTakeFailures(true);
            } catch (...) {
                failure = std::current_exception();
            }
            commits.Then(std::exchange(scopeShare_, nullptr));
        }
        const std::shared_ptr<TwRequestCompletion> completion = std::move(completion_);
        if (failure) {
            completion->Fail(std::move(failure));
        } else {
            completion->Succeed();
        }
        return;
    }
    if (!IsAwaited()) {
        // Nobody waits: each write is stored before the work goes on, so a
        // live query never hears of a change a crash could still take.
        WorkAndTakeFailures(HasFlag(TwRequestFlags::Synchronous));
        return;
    }
    // Shared: the work's writes join their storage's commit group and
    // return at once; the caller is told once the groups are durable, and
    // told alone. Else stored write by write, as above.
    std::optional<tools::CommitScope> commits;
    if (shareCommits_) commits.emplace();
    std::exception_ptr failure;
    try {
        WorkAndTakeFailures(true);
    } catch (...) {
        failure = std::current_exception();
    }
    std::shared_ptr<TwRequestCompletion> completion = std::move(completion_);
    if (!commits) {
        // Moved: the waiter holds the exception alone (TwRequestCompletion::Wait).
        if (failure) {
            completion->Fail(std::move(failure));
        } else {
            completion->Succeed();
        }
        return;
    }
    if (!completion) {
        commits->Then(ReportLoss(binding::Narrow(GetDescription())));
        return;
    }
    // What runs there holds nothing of the server.
    commits->Then([completion = std::move(completion), failure = std::move(failure),
                   request = binding::Narrow(GetDescription())](
                      uint32_t code, const std::string& why) mutable {
        if (failure) {
            completion->Fail(std::move(failure));
        } else if (code != tools::kStorageOk) {
            ReportRefusal(request, why);
            completion->Fail(std::make_exception_ptr(
                binding::DatabaseException(binding::Wide(kNotStored + WithoutServerPaths(why)))));
        } else {
            completion->Succeed();
        }
    });
}

void TwServerRequest::WorkAndTakeFailures(bool toCaller) {
    try {
        Work();
    } catch (const binding::AccessDeniedException&) {
        // A change the storage could not take is refused beneath the
        // rights: the caller hears the storage's reason, not a missing right.
        TakeStorageFailures(toCaller);
        throw;
    } catch (...) {
        // The work's own exception goes on; the failures are not lost.
        TakeStorageFailures(false);
        throw;
    }
    TakeStorageFailures(toCaller);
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
    for (const std::string& line : own) ReportRefusal(request, line);
    std::string text = kNotStored;
    for (size_t i = 0; i < own.size(); ++i) text += (i == 0 ? "" : "; ") + WithoutServerPaths(own[i]);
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
