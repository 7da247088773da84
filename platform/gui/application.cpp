#include "platform/gui/application.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QObject>
#include <QThread>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/gui/message_box.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

// Qt's event queue hands a posted event to the GUI thread through locks of
// its own, which ThreadSanitizer does not see: without telling it, our code
// reading an event another thread made would count as a race.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TW_TELL_THREAD_SANITIZER 1
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif
#endif

namespace gui {

namespace {

// The event is handed over from the posting thread to the GUI thread.
void HandingOver([[maybe_unused]] QEvent* event) {
#ifdef TW_TELL_THREAD_SANITIZER
    __tsan_release(event);
#endif
}
void HandedOver([[maybe_unused]] QEvent* event) {
#ifdef TW_TELL_THREAD_SANITIZER
    __tsan_acquire(event);
#endif
}

constexpr char kEscapedFailureText[] = "What you asked for could not be done";

const QEvent::Type kUserEventType = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type kWakeEventType = static_cast<QEvent::Type>(QEvent::User + 2);

class PostedEvent : public QEvent {
public:
    PostedEvent(QEvent::Type type, uint32_t id) : QEvent(type), id_(id) {}
    uint32_t id() const { return id_; }

private:
    uint32_t id_;
};

struct Pending {
    UserEventHandler handler;
    uint32_t datum;
};

// Pending user events by id. Posting and removing may come from any thread.
struct EventTable {
    std::mutex lock;
    std::unordered_map<uint32_t, Pending> pending;  // guarded by lock
    uint32_t nextId = 1;                            // guarded by lock
    bool quit = false;                              // guarded by lock
    bool gone = false;  // guarded by lock: the dispatcher is destroyed (the process ends)
};

// Built once in static storage and never destroyed, as the global lock
// below: a thread of the client (a data view's notification thread, a
// runtime thread) may still post or take the lock while the program's
// statics are destroyed at its end.
template <class T>
T& Lasting() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = ::new (static_cast<void*>(storage)) T();
    return *object;
}

EventTable& Events() { return Lasting<EventTable>(); }

osl::Mutex& GlobalLock() { return Lasting<osl::Mutex>(); }

// Runs each user event it receives; lives on the GUI thread.
class Dispatcher : public QObject {
public:
    // Dies among the statics at the process's end, while another thread may
    // still post: posts stop under the lock first, which also orders the
    // making of the events still queued before Qt deletes them.
    ~Dispatcher() override {
        std::lock_guard<std::mutex> guard(Events().lock);
        Events().gone = true;
        Events().pending.clear();
    }

    bool event(QEvent* e) override {
        // Events made on other threads reach here through Qt's queue, whose
        // locking the race checker cannot see; they are posted under this
        // lock, so taking it orders their making before these reads.
        { std::lock_guard<std::mutex> seen(Events().lock); }
        if (e->type() == kWakeEventType) return true;
        if (e->type() != kUserEventType) return QObject::event(e);
        const uint32_t id = static_cast<PostedEvent*>(e)->id();
        Pending work;
        {
            std::lock_guard<std::mutex> guard(Events().lock);
            const auto it = Events().pending.find(id);
            if (it == Events().pending.end()) return true;  // removed
            work = std::move(it->second);
            Events().pending.erase(it);
        }
        if (work.handler) work.handler(work.datum);
        return true;
    }
};

// Says on stderr and, posted, in a box what a handler let escape.
void TellEscapedFailure(std::string reason) {
    std::string text = kEscapedFailureText;
    if (!reason.empty()) text += ": " + reason;
    tools::Diagnose(tools::DiagnosticLevel::kError, "gui", text);
    (void)Application::PostUserEvent([text](uint32_t) {
        MessageBox box(Window(), kMessageOk | kMessageError, text);
        (void)box.Execute();
    });
}

// Holds the global lock around every dispatch of the GUI thread.
class LockingApplication : public QApplication {
public:
    LockingApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* e) override {
        // Only the GUI thread's dispatch holds the lock. Qt's own threads
        // (the sound loader's) deliver to their own objects, and the GUI
        // thread may wait for one of them while it holds the lock.
        if (QThread::currentThread() != thread()) return Dispatch(receiver, e);
        HandedOver(e);
        osl::Mutex& lock = GlobalLock();
        if (!lock.TryAcquire()) {
            test::detail::CountGlobalLockWait();
            lock.Acquire();
        }
        const bool result = Dispatch(receiver, e);
        lock.Release();
        return result;
    }

private:
    bool Dispatch(QObject* receiver, QEvent* e) {
        bool result = false;
        // A handler's failure ends its own work, never the event loop: what
        // it says goes to the user in a box.
        try {
            result = QApplication::notify(receiver, e);
        } catch (const std::exception& failure) {
            TellEscapedFailure(failure.what());
        } catch (...) {
            TellEscapedFailure({});
        }
        return result;
    }
};

void ForwardQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    const tools::DiagnosticLevel level = type == QtDebugMsg || type == QtInfoMsg ? tools::DiagnosticLevel::kInfo
                                         : type == QtWarningMsg                  ? tools::DiagnosticLevel::kWarning
                                                                                 : tools::DiagnosticLevel::kError;
    tools::Diagnose(level, "gui", text.toStdString());
}

std::atomic<bool> g_started{false};
std::thread::id g_guiThread;  // written once, before g_started is set
Dispatcher* g_dispatcher = nullptr;

bool IsSet(const char* name) {
    const char* value = ::getenv(name);
    return value != nullptr && *value != '\0';
}

bool IsMainThread() {
    return ::gettid() == ::getpid();
}

}  // namespace

void Application::Start() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt would abort the process; page sizes, fonts and layout work offscreen.
        if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "gui", "no display: windows are drawn offscreen and not shown");
        }
        static int argc = 1;
        static char name[] = "tidewell";
        static char* argv[] = {name, nullptr};
        qInstallMessageHandler(ForwardQtMessage);
        // Kept to the end of the process: destroyed among the statics it
        // would outlive Qt's own.
        static LockingApplication* app = new LockingApplication(argc, argv);
        (void)app;
        if (test::IsEnabled()) {
            QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
            Settings::ApplyFixed();
        }
        static Dispatcher dispatcher;
        g_dispatcher = &dispatcher;
        g_guiThread = std::this_thread::get_id();
        g_started.store(true, std::memory_order_release);
    });
    if (!IsGuiThread()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "gui",
                        "the application was started on another thread; it stays there");
    }
}

bool Application::IsStarted() {
    return g_started.load(std::memory_order_acquire);
}

bool Application::IsGuiThread() {
    return IsStarted() && std::this_thread::get_id() == g_guiThread;
}

bool Application::CheckThread(std::string_view what) {
    const bool started = IsStarted();
    if (started ? IsGuiThread() : IsMainThread()) return true;
    tools::Diagnose(tools::DiagnosticLevel::kError, "gui",
                    std::string(what) + (started ? " used on a thread that is not the GUI thread"
                                                 : " used on a worker thread before the application started"));
    return false;
}

bool Application::CheckGuiThread(std::string_view what) {
    if (IsGuiThread()) return true;
    tools::Diagnose(tools::DiagnosticLevel::kError, "gui",
                    std::string(what) + (IsStarted() ? " used on a thread that is not the GUI thread"
                                                     : " used before the application started"));
    return false;
}

uint32_t Application::PostUserEvent(UserEventHandler handler, uint32_t datum) {
    if (!IsStarted()) return 0;
    EventTable& events = Events();
    uint32_t id = 0;
    {
        std::lock_guard<std::mutex> guard(events.lock);
        if (events.quit || events.gone) return 0;
        do {
            id = events.nextId++;
        } while (id == 0 || events.pending.count(id) != 0);
        events.pending.emplace(id, Pending{std::move(handler), datum});
        // Posted under the lock, so the queue holds each thread's events in
        // the order their ids were given.
        auto* event = new PostedEvent(kUserEventType, id);
        HandingOver(event);
        QCoreApplication::postEvent(g_dispatcher, event);
    }
    return id;
}

bool Application::RemoveUserEvent(uint32_t id) {
    std::lock_guard<std::mutex> guard(Events().lock);
    return Events().pending.erase(id) != 0;
}

void Application::Run() {
    if (!IsGuiThread() || HasQuit()) return;
    const GlobalLockRelease letGo;
    QApplication::exec();
}

void Application::RunUntil(const std::function<bool()>& done) {
    if (!IsGuiThread()) return;
    const GlobalLockRelease letGo;  // each event takes the lock again (notify)
    while (!done() && !HasQuit()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Application::Wake() {
    if (!IsStarted()) return;
    std::lock_guard<std::mutex> guard(Events().lock);
    if (Events().gone) return;
    auto* event = new PostedEvent(kWakeEventType, 0);
    HandingOver(event);
    QCoreApplication::postEvent(g_dispatcher, event);
}

void Application::Quit() {
    {
        std::lock_guard<std::mutex> guard(Events().lock);
        Events().quit = true;
        Events().pending.clear();
    }
    if (IsStarted()) {
        QMetaObject::invokeMethod(g_dispatcher, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        Wake();
    }
}

bool Application::HasQuit() {
    std::lock_guard<std::mutex> guard(Events().lock);
    return Events().quit;
}

osl::Mutex& Application::GetGlobalLock() {
    return GlobalLock();
}

GlobalLockRelease::GlobalLockRelease() {
    osl::Mutex& lock = GlobalLock();
    while (lock.IsHeldByCurrentThread() && lock.Release()) ++depth_;
}

GlobalLockRelease::~GlobalLockRelease() {
    osl::Mutex& lock = GlobalLock();
    for (; depth_ > 0; --depth_) lock.Acquire();
}

namespace {
std::atomic<uint32_t> g_busyDepth{0};  // modal loops and popups running
}  // namespace

bool Application::IsBusy() {
    return g_busyDepth.load() != 0 || test::detail::IsBusyHeld();
}

BusyScope::BusyScope() {
    g_busyDepth.fetch_add(1);
}

BusyScope::~BusyScope() {
    g_busyDepth.fetch_sub(1);
}

void Application::Beep() {
    if (test::IsEnabled()) {
        test::detail::CountBeep();
    } else if (IsStarted()) {
        QApplication::beep();
    }
}

}  // namespace gui

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_GUI_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TW_GUI_ADDRESS_SANITIZER)
// Fontconfig keeps its caches to the end of the process, and the application
// (which would free them) is kept too. Under X, Qt's D-Bus thread leaves
// a read buffer inside libdbus, whose connections Qt never shuts down.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
#endif
