/*
 * Runs a daemon on two threads: the main thread serves the manager's pipe, and a control thread
 * carries out queued commands. Control only queues a number; RunCommands takes it out and Carry
 * turns it into Start, Stop, Pause or Continue, which move state_ and act on the listed workers.
 * Property requests arrive on the pipe's side and hold accessorLock_, the lock under which Start
 * and Stop replace the accessor. Main ties this together and needs its order: register, start the
 * control thread, serve, let the queue run dry, then stop and clean up.
 */
#include "daemons/skeleton/DaemonSkeleton.h"

#include "platform/tools/diagnostics.h"


namespace {

constexpr std::string_view kVerifyWord = "verify";
constexpr std::string_view kProbeName = "pingpong";

}  // namespace

DaemonSkeleton::DaemonSkeleton(std::string name, std::string description, std::string vendor)
    : name_(std::move(name)), description_(std::move(description)), vendor_(std::move(vendor)) {}

DaemonSkeleton::~DaemonSkeleton() = default;

// Treats the first value as the request word and the rest as properties. All of them are handled
// even after a failure, so in a storing request with a bad property followed by a good one, the
// good one is still stored while the answer is false.
bool DaemonSkeleton::HandleRequest(const std::vector<DaemonPropertyValue>& values, uint32_t& code,
                                   std::string& message) {
    code = 0;
    if (values.empty()) return false;
    const bool verifying = values[0].name == kVerifyWord;
    // A request word with no property after it is answered false, as is an empty request above.
    bool result = values.size() > 1;
    for (size_t i = 1; i < values.size(); ++i) {
        const DaemonPropertyValue& value = values[i];
        bool ok = true;
        // In a verify request the probe name passes without VerifyProperty, so a derived daemon
        // need not know it. A request of "verify" and "pingpong" alone thus returns true with code
        // 0. Under any other word the name is checked like a normal property.
        if (!(verifying && value.name == kProbeName)) ok = VerifyProperty(value, 1, code, message);
        if (ok && !verifying) {
            DaemonPropertyAccessor* accessor = DaemonPropertyAccessor::GetCurrent();
            // Without an accessor this begins false, and the && in each case then keeps the null
            // pointer from being used.
            bool stored = accessor != nullptr;
            switch (value.type) {
                case DaemonProperty::kBoolean:
                    stored = stored && accessor->SetInteger(value.name, value.GetBoolean() ? 1 : 0);
                    break;
                case DaemonProperty::kInteger:
                    stored = stored && accessor->SetNumber(value.name, value.number);
                    break;
                case DaemonProperty::kText:
                    stored = stored && accessor->SetString(value.name, value.text);
                    break;
                default:
                    break;
            }
            // A value that passed but could not be written must not count as set.
            if (!stored && value.type <= DaemonProperty::kText) {
                ok = false;
                message = "The property could not be stored";
            }
        }
        result = result && ok;
    }
    return result;
}

std::vector<DaemonProperty> DaemonSkeleton::GetProperties(uint32_t capacity) {
    std::vector<DaemonPropertyValue> values;
    // Held across the derived class's GetProperties. The mutex is not recursive, so an override
    // must not take it again or call back into this overload.
    std::lock_guard<std::mutex> hold(accessorLock_);
    const uint32_t count = GetProperties(values, capacity);
    std::vector<DaemonProperty> properties(count);
    // Bounded by both numbers, so a count larger than the filled list cannot read past its end.
    for (uint32_t i = 0; i < count && i < values.size(); ++i) (void)values[i].ToProperty(properties[i]);
    return properties;
}

bool DaemonSkeleton::HandleProperties(const std::vector<DaemonProperty>& request, uint32_t& code,
                                      std::string& message) {
    std::vector<DaemonPropertyValue> values;
    values.reserve(request.size());
    // Converted before the lock is taken, which keeps the time short for which a request can hold
    // up a start or stop.
    for (const DaemonProperty& property : request) values.push_back(DaemonPropertyValue::FromProperty(property));
    std::lock_guard<std::mutex> hold(accessorLock_);
    return HandleRequest(values, code, message);
}

void DaemonSkeleton::Start() {
    // A start counts only from the stopped state; a repeated one is ignored without an error.
    if (state_ != kStateStopped) return;
    SetState(kStateStartPending);
    {
        // The lock covers just the swap of the accessor. Initialize runs later without it, so
        // property requests may come in while the daemon is still starting.
        std::lock_guard<std::mutex> hold(accessorLock_);
        accessor_ = std::make_unique<DaemonPropertyAccessor>(name_);
        if (!accessor_->IsValid()) accessor_.reset();
    }
    if (GetAccessor() == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kError, name_, "the daemon profile has no entry for this daemon");
        SetState(kStateStopped);
        return;
    }
    if (!Initialize()) {
        // Nothing was started: the workers it listed never ran.
        threads_.clear();
        // A derived ReleaseResources must bear a second call, because Main's Cleanup runs it again
        // at the end. Here the accessor still exists; after a Stop it is gone by then.
        ReleaseResources();
        std::lock_guard<std::mutex> hold(accessorLock_);
        accessor_.reset();
        SetState(kStateStopped);
        return;
    }
    StartThreads();
    SetState(kStateRunning);
}

// Ends the workers first and drops the accessor last, so no listed worker is still running when it
// goes. Resources are not released here, so the next Initialize may find those of the earlier
// start still held.
void DaemonSkeleton::Stop() {
    if (state_ != kStateRunning && state_ != kStatePaused) return;
    SetState(kStateStopPending);
    // All workers are asked to end before the first is joined, so they wind down side by side: two
    // that need 2 and 3 seconds take about 3, not 5.
    StopThreads();
    // A later start runs Initialize again, which lists that start's workers.
    JoinThreads();
    threads_.clear();
    std::lock_guard<std::mutex> hold(accessorLock_);
    accessor_.reset();
    SetState(kStateStopped);
}

void DaemonSkeleton::Pause() {
    if (state_ != kStateRunning) return;
    SetState(kStatePausePending);
    PauseThreads();
    // Paused means that the workers were told to pause; one in the middle of its work holds only
    // at its next Wait.
    SetState(kStatePaused);
}

void DaemonSkeleton::Continue() {
    if (state_ != kStatePaused) return;
    ContinueThreads();
    SetState(kStateRunning);
}

void DaemonSkeleton::AddThread(DaemonWorker* worker) { threads_.push_back(worker); }

void DaemonSkeleton::StartThreads() {
    for (DaemonWorker* worker : threads_) (void)worker->Start();
}

void DaemonSkeleton::JoinThreads() {
    // Joins from a copy, so the loop stays valid if threads_ changes while a join blocks.
    const std::vector<DaemonWorker*> copy = threads_;
    for (DaemonWorker* worker : copy) worker->Join();
}

void DaemonSkeleton::PauseThreads() {
    for (DaemonWorker* worker : threads_) worker->Pause();
}

void DaemonSkeleton::ContinueThreads() {
    for (DaemonWorker* worker : threads_) worker->Continue();
}

void DaemonSkeleton::StopThreads() {
    for (DaemonWorker* worker : threads_) worker->Terminate();
}

// Done here means queued, not carried out: a state read straight afterwards may still be the old
// one. Numbers above the shut down command are refused before they reach the queue.
uint32_t DaemonSkeleton::Control(uint32_t command) {
    if (command > kCommandShutDown) return kResultMalformed;
    std::lock_guard<std::mutex> hold(commandLock_);
    commands_.push_back(command);
    commandAdded_.notify_all();
    return kResultDone;
}

void DaemonSkeleton::Carry(uint32_t command) {
    switch (command) {
        case kCommandStart:
            Start();
            break;
        case kCommandStop:
            Stop();
            break;
        case kCommandPause:
            Pause();
            break;
        case kCommandContinue:
            Continue();
            break;
        case kCommandShutDown:
            Shutdown();
            // Stops the registration only after the daemon has stopped, so that Serve in Main can
            // return. The pointer is null when the daemon is not run through Main.
            if (registration_ != nullptr) registration_->Stop();
            break;
        default:
            break;
    }
}

void DaemonSkeleton::RunCommands() {
    for (;;) {
        uint32_t command;
        {
            std::unique_lock<std::mutex> hold(commandLock_);
            commandAdded_.wait(hold, [this] { return commandsEnd_ || !commands_.empty(); });
            // The end flag alone does not end the loop: commands still queued when Main sets it
            // are carried out first.
            if (commands_.empty()) return;
            command = commands_.front();
            commands_.pop_front();
        }
        // Called with commandLock_ released, so Control can go on queueing while a slow stop runs.
        Carry(command);
    }
}

int DaemonSkeleton::Main(DaemonSkeleton& daemon, int argc, char** argv) {
    if (argc > 1) {
        (void)argv;
        tools::Diagnose(tools::DiagnosticLevel::kError, daemon.name_,
                        "takes no arguments: the daemon manager qdaemon starts it");
        return 2;
    }
    DaemonRegistration registration;
    const uint32_t registered = registration.Register(daemon.name_, 0);
    if (registered != kResultDone) {
        tools::Diagnose(tools::DiagnosticLevel::kError, daemon.name_,
                        registered == kResultPipeFailed
                            ? std::string("no daemon manager answers")
                            : "the daemon manager refused the registration (result " + std::to_string(registered) +
                                  ")");
        return 1;
    }
    // Set before the control thread exists, since Carry reads it there without a lock.
    daemon.registration_ = &registration;
    std::thread control([&daemon] { daemon.RunCommands(); });
    (void)registration.Serve(daemon);
    {
        std::lock_guard<std::mutex> hold(daemon.commandLock_);
        daemon.commandsEnd_ = true;
        daemon.commandAdded_.notify_all();
    }
    // After the join no other thread runs control operations, so the pointer can be cleared and
    // Stop called from here. Stop does nothing if a shut down command already stopped the daemon.
    control.join();
    daemon.registration_ = nullptr;
    daemon.Stop();
    daemon.JoinThreads();
    daemon.Cleanup();
    return 0;
}
