/*
 * Runs a local program as a peer and talks to it over a socket pair. The constructor turns the URL
 * into command_ and sets valid_ only when every part is accepted. Resolve starts the program on
 * demand through StartLocked, which joins process, transport and engine, and then asks the peer
 * for the name. startLock_ covers starting and ending, so one program at most is held in process_.
 */
#include "rox/RoxExeConnection.h"

#include "platform/os2/handed_socket.h"
#include "platform/tools/diagnostics.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxPipeStream.h"
#include "rox/RoxProgram.h"
#include "rox/RoxTransport.h"

#include <csignal>

namespace {

constexpr const char* kComponent = "RoxExeConnection";

}  // namespace

RoxExeConnection::RoxExeConnection(RoxEnvironment& environment, std::string url, std::string logonUser)
    : RoxConnection(environment, std::move(url)),
      identifier_(RoxEnvironment::NewIdentifier()),
      logonUser_(std::move(logonUser)) {
    std::string_view rest = GetUrl();
    if (const size_t mark = rest.find("://"); mark != std::string_view::npos) rest.remove_prefix(mark + 3);
    const size_t bar = rest.find('|');
    const std::vector<std::string> words = RoxProgram::SplitWords(rest.substr(0, bar));
    if (words.empty()) return;
    const std::optional<std::string> program = RoxProgram::Locate(words.front());
    if (!program) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "program " + words.front() + " is not in the bin folder " + RoxProgram::GetFolder());
        return;
    }
    command_.program = *program;
    command_.arguments.assign(words.begin() + 1, words.end());
    command_.user = logonUser_;
    // In that example the first round has at 6 and next 10, so the item is the 3 characters from
    // 7. Without a bar the loop does not run; the last item takes the rest.
    for (size_t at = bar; at != std::string_view::npos;) {
        const size_t next = rest.find('|', at + 1);
        const std::string_view item = rest.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        if (!os2::IsValidEnvironmentEntry(item)) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "environment entry refused");
            return;
        }
        command_.environment.emplace_back(item);
        at = next;
    }
    valid_ = true;
}

RoxExeConnection::~RoxExeConnection() {
    // The engines end while the connection still answers them as itself.
    EndEngines();
    RoxExeConnection::Destroy();
}

bool RoxExeConnection::Open() { return valid_; }

void RoxExeConnection::Destroy() {
    RoxConnection::Destroy();
    // Waits for a start under way in Resolve, so process_ is not replaced while it is being ended.
    std::lock_guard<std::mutex> hold(startLock_);
    EndProgramLocked();
}

// The caller holds startLock_. A program that has already exited is not signalled, and resetting
// process_ lets a later call return at once.
void RoxExeConnection::EndProgramLocked() {
    if (!process_.IsValid()) return;
    // It served only this connection, which is gone.
    if (!process_.TryWait()) {
        (void)process_.Signal(SIGTERM);
        (void)process_.Wait();
    }
    process_ = os2::Process();
}

bool RoxExeConnection::StartLocked() {
    if (IsOpen()) return true;
    EndProgramLocked();
    osl::StreamSocket mine;
    os2::HandedSocket theirs;
    if (os2::HandedSocket::CreatePair(mine, theirs) != 0) return false;
    // A copy, so the descriptor of this start does not stay in command_, which serves later starts
    // too.
    os2::ProgramStart start = command_;
    start.handedSocket = theirs.Descriptor();
    if (const std::error_code error = os2::StartProgram(start, process_)) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        "cannot start " + command_.program + ": " + error.message());
        return false;
    }
    // The program has its own copy of this end. Were ours kept open, its exit would not show as
    // the end of the stream.
    theirs.Close();
    auto transport = std::make_unique<RoxTransport>();
    RoxConnectionEngine* engine = MakeEngine(std::move(transport), &GetEnvironment().GetRequestSemaphore());
    if (!engine->GetTransport()->Handshake(std::make_unique<RoxPipeStream>(std::move(mine)))) {
        EndProgramLocked();
        return false;
    }
    engine->StartDispatch(true);
    return true;
}

int RoxExeConnection::Resolve(const char* name, const Rik& key, RoxIfc* out) {
    if (!valid_) return kNotFound;
    {
        std::lock_guard<std::mutex> hold(startLock_);
        if (!StartLocked()) return kNotFound;
    }
    // Asked outside startLock_, so a slow answer holds up neither other callers nor Destroy.
    return ResolveOnPeer(name, key, out);
}
