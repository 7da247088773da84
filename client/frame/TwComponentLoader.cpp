/*
 * Turns a component URL into a task window inside a desktop frame. The public load takes the
 * global lock and reports to the listener; the private Load does the work in a fixed order. It
 * reads the URL, picks an environment, looks up the server connection, checks the calendar for
 * view loads, makes the window, executes the URL in it, and hands the window to the desktop frame.
 * The checks that can end a load early come before the window is made, except the search for a
 * dispatcher, which needs the window.
 */
#include "client/frame/TwComponentLoader.h"

#include <memory>

#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwRoxController.h"
#include "client/frame/TwStandardFrameSet.h"
#include "client/frame/TwTaskWindow.h"
#include "client/options/TwOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwKeyValueList.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwResId.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/osl/mutex.h"
#include "platform/tools/url.h"

using binding::Reference;
using binding::UString;

namespace {

constexpr char16_t kStandard[] = u"standard";
constexpr char kFileScheme[] = "file";

void ShowMessage(uint16_t resId) {
    (void)gui::MessageBox(gui::Window(), gui::kMessageInfo, binding::Narrow(TwResId(resId).LoadUString()), resId)
        .Execute();
}

}  // namespace

bool TwComponentLoader::queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) {
    if (key == desktop::LoaderKey()) {
        out = Reference<binding::XInterface>(static_cast<desktop::XFrameLoader*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void TwComponentLoader::load(const Reference<desktop::XFrame>& frame, const UString& url, const binding::Sequence&,
                             const Reference<desktop::XLoadListener>& listener) {
    const osl::Guard lock(gui::Application::GetGlobalLock());
    // The same interface pointer queryInterface gives for the loader key, so the listener sees one
    // source in both notices.
    const Reference<binding::XInterface> self(static_cast<desktop::XFrameLoader*>(this));
    bool finished = false;
    try {
        // Handed down as a callback because the notice belongs in the middle of Load, between
        // setting the component and changing the bars. Without a listener the load runs the same
        // way, unreported.
        finished = Load(frame, url, [&] {
            if (listener) listener->loadFinished(self);
        });
    } catch (const binding::AccessDeniedException&) {
        finished = false;
    } catch (const binding::ContainerNotExistsException&) {
        finished = false;
    }
    // The two exceptions caught above count as a cancelled load; others pass on to the caller.
    if (listener && !finished) listener->loadCancelled(self);
}

bool TwComponentLoader::Load(const Reference<desktop::XFrame>& frame, const UString& passed,
                             const std::function<void()>& finished) {
    if (!frame) return false;
    // A URL the address reader refuses (a control character, say) loads
    // nothing; an accepted one is worked on as the reader gives it back.
    tools::Url address(binding::Narrow(passed));
    if (!address.IsValid()) return false;
    // A file URL's path is read as it names the file: decoded.
    if (address.GetScheme() == kFileScheme && !address.DecodePath()) return false;
    const UString url = binding::Wide(address.GetText());
    const gui::Window parent = frame->getContainerWindow();
    const TwKeyValueList arguments(url);
    TwOptions& options = TwClientSession::Get().GetOptions();

    // A URL without cfg gets "standard", which builds a passing environment below; another value
    // is taken as the uid of a configured one.
    UString cfg = arguments.GetValue(u"cfg", UString(kStandard));
    // The comparison is with the URL as passed, so this holds for the bare combined view address;
    // one with arguments after it goes by its cfg.
    if (passed == UString(kCombinedView)) cfg = options.DefaultEnvironmentUid;
    std::unique_ptr<TwEnvironmentOptions> transient;
    TwEnvironmentOptions* environment = nullptr;
    if (cfg == UString(kStandard)) {
        // Works on a copy of the default environment, so the title and uids taken from the URL do
        // not change the configured one.
        transient = std::make_unique<TwEnvironmentOptions>();
        (void)transient->AssignMembers(options.DefaultEnvironment);
        transient->Name = arguments.GetValue(u"title");
        transient->CalendarServerUid = arguments.GetValue(u"serveruid");
        transient->CalendarUid = arguments.GetValue(u"calendaruid");
        environment = transient.get();
    } else {
        environment = options.FindEnvironment(cfg);
    }
    // An unknown uid ends here, and so does the initialize URL: it is reported as cancelled and no
    // window is made.
    if (environment == nullptr || url == UString(kInitialize)) return false;

    // A view load needs a server and an existing calendar, gets the frame set, and switches the
    // bars. Other loads do none of this and accept a null connection.
    const bool isView = url.Find(UString(u"cmbview")) != UString::kNotFound ||
                        url.Find(UString(u"formular")) != UString::kNotFound;
    // Every task window's root frame takes its data view from the
    // connection, so loads that are no view load look it up too.
    std::shared_ptr<TwServerConnection> connection;
    if (const TwCalendarServerPath* server = options.FindCalendarServer(environment->CalendarServerUid))
        connection = TwClientSession::Get().GetServerConnection(*server);
    if (isView) {
        if (connection == nullptr) {
            ShowMessage(kNoServer);
            return false;
        }
        const LocalDataViewRef view = connection->GetDataView(true);
        if (view.object == nullptr) return false;
        // The access mode itself is not used; the call is made for the missing flag it leaves on
        // the view. The flag is cleared first so that an earlier result is not read, and again
        // after a hit so that it does not linger.
        view.object->SetContainerMissing(false);
        (void)view.object->getAccessMode(UString(kRightsContainer), environment->CalendarUid);
        if (view.object->IsContainerMissing()) {
            view.object->SetContainerMissing(false);
            ShowMessage(kNoCalendar);
            return false;
        }
    }

    // A passing environment is handed over with its ownership, while a configured one stays in the
    // options and is passed by reference. The local environment pointer is not used after this.
    TwTaskWindow& window = transient != nullptr
                               ? TwTaskWindow::Make(parent, std::move(transient), connection, frame)
                               : TwTaskWindow::Make(parent, *environment, connection, frame);
    // The frame set goes into the task window itself, not a desktop frame.
    if (isView) window.TwFrame::OpenComponent(TwStandardFrameSet::kURL, TwRootFrame::kTaskName, false);
    const Reference<TwRoxController> controller(new TwRoxController(frame, window));

    TwDispatchRequest request(url);
    // A view leaves the target empty, as the frame set is already in the window; other components
    // are aimed at the task window's root frame by name.
    request.Target = isView ? UString() : UString(TwRootFrame::kTaskName);
    TwCommandDispatcher* dispatcher = window.GetWindowProvider().QueryDispatch(request);
    if (dispatcher == nullptr) {
        // Nobody shows the component: the window is not left behind.
        TwTaskWindow::Delete(&window);
        return false;
    }
    // Executed before setComponent, so the desktop frame receives a window that has already been
    // given its URL.
    dispatcher->Execute(url);
    frame->setComponent(window.GetWindow(), Reference<desktop::XController>(controller.get()));
    // The listener hears of the component before the bars change, so what
    // it does on hearing sees the desktop's bars still.
    finished();

    if (isView) {
        // With type=task the menu bar is 303 and the object bar 304; with another type, or none,
        // they are 304 and 305.
        const bool tasks = arguments.GetValue(u"type") == UString(u"task");
        window.EnableObjectBar();
        window.SetObjectBar(tasks ? kTaskObjectBar : kEventObjectBar);
        const desktop::Url menuBar{TwTaskWindow::GetBarURL(tasks ? kTaskMenuBar : kEventMenuBar)};
        // The menu bar is switched through the desktop's own dispatch. If the frame offers none,
        // that bar is left alone and the load still counts as finished.
        if (const Reference<desktop::XDispatch> dispatch =
                frame->queryDispatch(menuBar, UString(desktop::Frame::kMenuBar), 1))
            dispatch->dispatch(menuBar, binding::Sequence());
    }
    return true;
}
