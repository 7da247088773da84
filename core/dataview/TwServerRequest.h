// The base of the data view's requests: one operation of a data view (or the
// server's clean-up) to run under the server's scheduler. It knows the view
// and the server, sets the container keys the admission rules compare, and
// after the work takes the write failures of the server's containers: a
// Synchronous request raises DatabaseException to its caller for those of
// its own container (no request writing that container runs beside it);
// everything else is reported at once through the server's diagnostics
// (with the file names, which the caller does not hear). The objects whose
// streams failed stay ahead of their storage until the next save, or until
// the writer's data view takes them back (TwRevertUnsavedRequest).
//
// A queued request may be awaited (AwaitBy): its caller then hears how it
// ended through a TwRequestCompletion, as a synchronous caller would (the
// failures of its own container included), once its changes are stored;
// nothing of it is reported through the diagnostics. A caller that writes
// under a commit scope of its own (AwaitInScope) hears once the work is
// done, and its scope hears once the changes are stored.
//
// Keys: the container name is GetBaseContainerName of the path; the uid is
// the user's Uid also when the operation names the calendar by its URL, so
// both forms of one calendar serialise alike.
#pragma once

#include <cstdint>
#include <memory>

#include "core/dataview/TwRequest.h"
#include "platform/binding/ustring.h"
#include "platform/tools/commit_scope.h"
#include "platform/tools/ref.h"

class TwDataView;
class TwRequestCompletion;
class TwScheduleServer;

class TwServerRequest : public TwRequest {
public:
    ~TwServerRequest() override;

    // The work, then the storage check. An exception of the work passes on
    // (to the completion of an awaited request); failures met before it are
    // reported through the diagnostics then.
    void Run() final;

    // Makes the request awaited: completion hears its outcome. Before it is
    // posted. A request destroyed unrun fails the completion. With
    // shareCommits its writes join their storage's commit group, and a live
    // query may hear of a change before the group is durable; without, each
    // write is stored before the work goes on.
    void AwaitBy(std::shared_ptr<TwRequestCompletion> completion, bool shareCommits = true);
    // Makes the request awaited by a caller with a commit scope: its writes
    // join their storage's commit groups, completion hears once the work is
    // done, and scopeShare (a member of the caller's scope) once the groups
    // are settled, or that the request did not run.
    void AwaitInScope(std::shared_ptr<TwRequestCompletion> completion, tools::CommitScope::Done scopeShare);
    bool IsAwaited() const { return completion_ != nullptr; }

    // The view that issued it; null for the clean-up.
    TwDataView* GetView() const { return view_; }
    TwScheduleServer* GetServer() const { return server_.get(); }

protected:
    // A request of view, on the scheduler of the server it is attached to
    // (none for an unattached view: posting then fails).
    TwServerRequest(const char16_t* name, TwDataView& view, uint32_t flags);
    // A request of no view, on server's scheduler; it holds the server.
    TwServerRequest(const char16_t* name, tools::Ref<TwScheduleServer> server, uint32_t flags);

    // The data view's work for the operation.
    virtual void Work() = 0;

    // Sets the container keys for the container path and uid (see above).
    void SetContainerKeys(const binding::UString& path, const binding::UString& uid);
    // Lets the server go now rather than with the request.
    void ReleaseServer();

private:
    TwServerRequest(const char16_t* name, TwDataView* view, tools::Ref<TwScheduleServer> server, uint32_t flags);

    // Runs the work, then takes the storage failures (toCaller as below);
    // the work's own exception goes on.
    void WorkAndTakeFailures(bool toCaller);
    // Takes the failures; raises those of its own container when toCaller,
    // reports the rest.
    void TakeStorageFailures(bool toCaller);

    TwDataView* view_ = nullptr;  // kept alive by the owner reference
    tools::Ref<TwScheduleServer> server_;
    // Set while a caller waits; cleared once told.
    std::shared_ptr<TwRequestCompletion> completion_;
    bool shareCommits_ = true;
    tools::CommitScope::Done scopeShare_;  // set with completion_ by AwaitInScope
};

// The key name of a container path: its last "."-separated token, "Events"
// for "BusyRanges" (busy ranges are read from the events).
binding::UString GetBaseContainerName(const binding::UString& path);
