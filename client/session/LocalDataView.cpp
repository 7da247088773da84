/*
 * Passes data-view operations to a remote server view and repairs the connection underneath them.
 * Most operations wrap their server call in a lambda for Forward, which fetches the current view,
 * runs the call and, when the connection is lost, lets TryReconnect install a new view before the
 * call is repeated. Attach has to come first, then a login, which also opens the user view whose
 * notifications come back through DataViewChanged. The stored credentials, time zone and query
 * table are what a reconnection rebuilds the server's state from. Releasing a query bypasses
 * Forward, since it must not be repeated.
 */
#include "client/session/LocalDataView.h"

#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "client/session/TwCantConnectException.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/property_set.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"
#include "platform/tools/time_stamp.h"

using binding::UString;

namespace {

constexpr const char16_t* kUidName = item_names::kUid;
constexpr const char16_t* kLoginName = u"Login";
constexpr const char16_t* kPasswordName = u"Password";
constexpr const char16_t* kResourcesName = u"Resources";
constexpr const char16_t* kUserViewPath = item_names::kResourcesContainer;
constexpr uint16_t kEqual = 2;

// The process-wide reconnection gate: one attempt at a time, and at most one
// start per interval across every server.
std::atomic<bool> gReconnecting{false};
// Start time of the latest attempt in milliseconds. TryReconnect writes it while it holds
// gReconnecting, so two attempts cannot both pass the interval test on one old value.
std::atomic<uint32_t> gLastAttempt{0};
std::atomic<LocalDataView::Clock> gClock{nullptr};

uint32_t Now() {
    const LocalDataView::Clock clock = gClock.load();
    return clock != nullptr ? clock() : tools::GetRunningTimeStamp();
}

// The container name a path ends with (its last "."-separated token).
std::u16string_view BaseName(const UString& path) {
    // "Rights.Resources" gives "Resources"; a path without a dot is its own base name. The result
    // points into path's text, so path must outlive it.
    const std::u16string_view text = path.View();
    const size_t dot = text.rfind(u'.');
    return dot == std::u16string_view::npos ? text : text.substr(dot + 1);
}

// The names a query sends: over the resources every property but the
// password (an empty list would read them all).
TwPropertyNameList NamesToSend(const UString& path, const TwPropertyNameList& names) {
    if (BaseName(path) != kResourcesName) return names;
    if (names.Count() == 0) return LocalDataView::UserPropertyNames();
    TwPropertyNameList kept = names;
    // Walking down keeps the remaining indices valid after a Remove: with 3 names the loop visits
    // 2, 1 and 0, and a removal shifts just entries it has already seen.
    for (uint16_t i = kept.Count(); i-- > 0;) {
        if (kept.At(i)->PropertyName == UString(kPasswordName)) kept.Remove(i);
    }
    return kept;
}

// Gives the "Uid" value of values a new unique id unless it holds one; the
// uid used.
UString EnsureUidValue(TwPropertyValueList& values) {
    UString uid;
    // A "Uid" value that is present but empty is filled in place below; appending another would
    // leave the list with two values of that name.
    TwValueHolder* held = FindPropertyValueByName(values, UString(kUidName));
    if (held != nullptr) ExtractUString(*held, uid);
    if (!uid.IsEmpty()) return uid;
    MakeUniqueId(uid);
    if (held != nullptr) {
        InsertUString(*held, uid);
    } else {
        TwValueHolder holder;
        InsertUString(holder, uid);
        AppendPropertyValue(values, UString(kUidName), holder);
    }
    return uid;
}

// Closes a user view; one whose server view no longer answers is let go
// without its query (the view took it with it). A lost connection is what a
// reconnection expects of the view it replaces: no warning then.
void CloseUserView(TwClientDataView& view) noexcept {
    try {
        view.Close();
        return;
    } catch (const binding::RbSystemException&) {
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "LocalDataView",
                        std::string("the user view's query could not be released: ") + e.what());
    }
    // Taking the server view away turns the second Close into a purely local one, so the view can
    // be shut although its first Close failed.
    view.Reset(binding::Reference<XRemoteScheduleDataView>(), UString(), UString());
    try {
        view.Close();
    } catch (const binding::Exception&) {
        // Without a query Close does not call the server.
    }
}

// Makes a record independent of the view's item, which the view may change or delete at any time
// after the notification returns.
std::shared_ptr<const TwResource> CopyOf(const TwResource& item) {
    auto record = std::make_shared<TwResource>();
    record->AssignMembers(item);
    return record;
}

}  // namespace

LocalDataView::LocalDataView() = default;

LocalDataView::~LocalDataView() {
    // The last reference may go on another thread (a worker's import) while
    // the GUI thread tells this one of the user view's changes: closing
    // waits for that telling, and no other follows.
    if (userView_) CloseUserView(*userView_);
}

TwPropertyNameList LocalDataView::UserPropertyNames() {
    TwPropertyNameList names;
    GetTwResourceClass()->GetPropertyNames(names);
    for (uint16_t i = names.Count(); i-- > 0;) {
        if (names.At(i)->PropertyName == UString(kPasswordName)) names.Remove(i);
    }
    return names;
}

void LocalDataView::SetClock(Clock clock) {
    gClock.store(clock);
    // A time read from another clock says nothing about this one.
    gLastAttempt.store(0);
}

const binding::ClassRecord* LocalDataView::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"LocalDataView", binding::RemoteObject::StaticClassRecord(), {GetXScheduleDataViewRoxType()}, {}});
    return record.get();
}

bool LocalDataView::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXScheduleDataView() || key == GetRikXRemoteScheduleDataView()) {
        // Both keys must yield the same base part: the class also derives from RemoteObject, so
        // the cast decides which interface pointer the caller receives.
        out.Set(static_cast<XScheduleDataView*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

void LocalDataView::Attach(const binding::Reference<XRemoteScheduleDataView>& serverView,
                           std::weak_ptr<TwServerConnectionLink> connection) {
    std::lock_guard guard(viewLock_);
    primary_ = serverView;
    // Both references start out on the same server view, so hasOtherView is false after Attach.
    forwarding_ = primary_;
    connection_ = std::move(connection);
}

std::shared_ptr<const TwResource> LocalDataView::GetUser() const {
    std::lock_guard guard(userLock_);
    // The caller shares a record that is not modified afterwards: DataViewChanged replaces the
    // pointer with a fresh copy, so a reader may go on using an older record without the lock.
    return userRecord_;
}

binding::UString LocalDataView::ResolveCalendarUid(const binding::UString& calendarUid) const {
    if (!calendarUid.IsEmpty()) return calendarUid;
    const std::shared_ptr<const TwResource> user = GetUser();
    // With an empty uid and a user whose Uid is "u1" the answer is "u1"; with "c7" given, the
    // answer is "c7" whoever is logged in.
    return user != nullptr ? user->Uid : calendarUid;
}

uint32_t LocalDataView::GetUserViewLoads() const {
    std::lock_guard guard(userLock_);
    return userViewLoads_;
}

void LocalDataView::DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    const auto* resource = dynamic_cast<const TwResource*>(item);
    std::lock_guard guard(userLock_);
    // The pointer is compared and not followed. Without this test a late notification from a
    // replaced user view could overwrite or clear the record of the current one.
    if (view != currentUserView_) return;
    // Updates and removals count just for the item whose uid is already kept; an insert needs no
    // match, since it is what first supplies the record.
    const bool same = resource != nullptr && userRecord_ && userRecord_->Uid == resource->Uid;
    switch (kind) {
        case TwClientDataView::kInserted:
            if (resource != nullptr) userRecord_ = CopyOf(*resource);
            break;
        case TwClientDataView::kChanged:
            if (same) userRecord_ = CopyOf(*resource);
            break;
        case TwClientDataView::kRemoving:
            if (same) userRecord_.reset();
            break;
        case TwClientDataView::kResetting:
            userRecord_.reset();
            break;
        case TwClientDataView::kLoaded:
            ++userViewLoads_;
            break;
        default:
            break;
    }
}

bool LocalDataView::GetServerPath(TwCalendarServerPath& out) const {
    // The link is held weakly, so it can go while this view lives on; locking it keeps it alive
    // for the length of the call.
    const std::shared_ptr<TwServerConnectionLink> link = connection_.lock();
    if (!link) return false;
    link->GetServerPath(out);
    return true;
}

UString LocalDataView::GetTimeZoneUid() const {
    std::lock_guard guard(viewLock_);
    return timeZoneUid_;
}

binding::Reference<XRemoteScheduleDataView> LocalDataView::View(bool primary) const {
    std::lock_guard guard(viewLock_);
    // Returns a counted reference, so the server call runs without viewLock_ while a reconnection
    // on another thread may swap the member.
    return primary ? primary_ : forwarding_;
}

UString LocalDataView::ConfiguredTimeZoneUid() const {
    const std::shared_ptr<TwServerConnectionLink> link = connection_.lock();
    return link ? link->GetTimeZoneUid() : UString();
}

// ---- forwarding with recovery ----

template <class Call>
bool LocalDataView::Forward(bool primary, Failure failure, Call&& call) {
    // Each pass fetches the view again, so a repeat reaches the one TryReconnect has installed.
    // The interval keeps this from spinning: if an attempt starts at 5000 ms and the repeated call
    // fails at 5200, 200 is below 1000, the next attempt is refused and the loop ends.
    for (;;) {
        const binding::Reference<XRemoteScheduleDataView> view = View(primary);
        if (!view) {
            if (failure == Failure::Raise) throw TwCantConnectException(UString(u"no server view is attached"));
            return false;
        }
        try {
            // The call may run more than once, so a lambda passed in must tolerate repetition: ids
            // are chosen before Forward, and results are overwritten or cleared inside the lambda.
            call(*view);
            return true;
        } catch (const binding::RbSystemException&) {
            switch (TryReconnect(false)) {
                case Reconnect::Repeat:
                    continue;
                case Reconnect::LoginRefused:
                    // Reads too: a password changed on the server is told to
                    // the user, never shown as an empty calendar.
                    throw binding::AccessDeniedException(UString(u"the server refused the login after reconnecting"));
                case Reconnect::Refused:
                    // Leaves just the switch; the failure mode below then decides between a raise
                    // and false.
                    break;
            }
            if (failure == Failure::Raise) throw TwCantConnectException(UString(u"the server cannot be reached"));
            return false;
        } catch (const binding::ContainerNotExistsException&) {
            // The connection itself works here, so there is no reconnection; the flag is set in
            // both failure modes, which lets a caller of a defaulted read tell a missing container
            // from an empty one.
            containerMissing_.store(true);
            if (failure == Failure::Raise) throw;
            return false;
        }
    }
}

LocalDataView::Reconnect LocalDataView::TryReconnect(bool spaced) {
    bool idle = false;
    // A caller that finds an attempt running does not wait for it; its own call fails as if the
    // server were unreachable.
    if (!gReconnecting.compare_exchange_strong(idle, true)) return Reconnect::Refused;
    // Declared after the flag is won, so the flag is cleared on every way out from here,
    // exceptions included, and not by a caller that lost the exchange.
    struct Gate {
        ~Gate() { gReconnecting.store(false); }
    } gate;
    // The unsigned difference survives the clock's wrap: from 0xFFFFFF00 to 0x00000100 it is 512,
    // still below 1000 and so refused. The refusal leaves the old stamp in place, so frequent
    // failing calls do not push the next attempt further away.
    if (!spaced && Now() - gLastAttempt.load() < kReconnectInterval) return Reconnect::Refused;
    // Stamped before the work starts, so an attempt that fails uses up the interval as well.
    gLastAttempt.store(Now());

    const std::shared_ptr<TwServerConnectionLink> link = connection_.lock();
    if (!link) return Reconnect::Refused;
    link->CheckConnection();

    bool loggingIn = false;
    try {
        const binding::Reference<XRemoteScheduleDataView> view = link->OpenServerDataView();
        if (!view) return Reconnect::Refused;
        UString name, uid, password, zone;
        {
            // The new view and the credentials are exchanged in one locked step; the server calls
            // that follow use the copies, so other threads are not held up by the network.
            std::lock_guard guard(viewLock_);
            primary_ = view;
            forwarding_ = primary_;
            name = loginName_;
            uid = userUid_;
            password = password_;
            zone = timeZoneUid_;
        }
        const bool loggedIn = loggedIn_.load();
        if (loggedIn) {
            // Marks the stretch in which a denied access means the login was refused. The same
            // exception from a later step, such as reopening a query, gives Refused instead.
            loggingIn = true;
            // By uid as the user was found; by name when the record never came.
            if (!uid.IsEmpty()) view->loginByUid(uid, password);
            else view->login(name, password);
            loggingIn = false;
        }
        // The zone set through this view takes precedence; the connection's configured one stands
        // in while none has been set.
        view->setTimeZone(zone.IsEmpty() ? link->GetTimeZoneUid() : zone);
        if (loggedIn) {
            if (!uid.IsEmpty()) OpenUserView(view, UString(kUidName), uid);
            else OpenUserView(view, UString(kLoginName), name);
        }

        // No old view is passed: its connection is lost, so there is nothing to release there.
        // This comes after the login and the time zone, so the queries open in the restored
        // session.
        ReopenQueries(nullptr, *view);
        reconnections_.fetch_add(1);
        return Reconnect::Repeat;
    } catch (const TwCantConnectException&) {
        return Reconnect::Refused;
    } catch (const binding::RbSystemException&) {
        // The new connection was lost as well: the reconnection failed.
        return Reconnect::Refused;
    } catch (const binding::AccessDeniedException&) {
        return loggingIn ? Reconnect::LoginRefused : Reconnect::Refused;
    }
}

bool LocalDataView::ReconnectNow() {
    return TryReconnect(true) == Reconnect::Repeat;
}

void LocalDataView::ReopenQueries(XRemoteScheduleDataView* oldView, XRemoteScheduleDataView& view) {
    TwPropertySetUpdateList reset;
    // One reset record serves all listeners. Each gets it before its new query is opened, so that
    // records of the new query are not wiped by a reset arriving after them.
    reset.Append()->Type = TwPropertySetUpdate::kReset;
    // Held across the server calls so that no slot is released or filled midway; the lock is
    // re-entrant, so a call back into the table on this thread does not block itself.
    std::lock_guard table(tableLock_);
    for (size_t i = queries_.size(); i-- > 0;) {
        LocalDataViewQueryEntry* entry = queries_[i].get();
        // An empty slot is a released handle waiting for reuse.
        if (entry == nullptr) continue;
        if (oldView != nullptr) {
            try {
                oldView->coreReleaseQuery(static_cast<int32_t>(entry->serverHandle));
            } catch (const binding::RbSystemException&) {
                // The old connection took the query with it.
            }
        }
        try {
            entry->listener->updateQuery(reset);
        } catch (const binding::RbSystemException&) {
            // A listener that has gone away gets the new query's records no
            // more than the reset.
        }
        const int32_t handle = view.createQuery(entry->path, entry->uid, entry->filter, entry->names, entry->listener);
        // Just the server handle changes; the entry keeps its index, so the handle the client
        // holds goes on naming this query.
        entry->serverHandle = static_cast<uint16_t>(static_cast<uint32_t>(handle) & 0xFFFFu);
    }
}

void LocalDataView::TransferQueries(const binding::Reference<XRemoteScheduleDataView>& oldView,
                                    const binding::Reference<XRemoteScheduleDataView>& newView) {
    if (!newView) return;
    UString uid, password, zone;
    binding::Reference<XRemoteScheduleDataView> forwarding;
    {
        // Copies first, so that neither the login nor the reopening below runs under viewLock_.
        std::lock_guard guard(viewLock_);
        uid = userUid_;
        password = password_;
        zone = timeZoneUid_;
        forwarding = forwarding_;
    }
    if (forwarding) {
        forwarding->loginByUid(uid, password);
        if (!zone.IsEmpty()) forwarding->setTimeZone(zone);
    }
    ReopenQueries(oldView.get(), *newView);
}

// ---- login ----

void LocalDataView::login(const UString& login, const UString& password) { DoLogin(false, login, password); }

void LocalDataView::loginByUid(const UString& uid, const UString& password) { DoLogin(true, uid, password); }

// Stores the credentials, logs in on the primary view, then sets the connection's time zone and
// opens the user view. A refused or failed login leaves through Forward's exception, before
// loggedIn_ is set and before any user view is opened.
void LocalDataView::DoLogin(bool byUid, const UString& argument, const UString& password) {
    UString name, secret;
    {
        std::lock_guard guard(viewLock_);
        if (!loggedIn_.load()) {
            if (!byUid) loginName_ = argument;
            password_ = password;
        }
        if (byUid) userUid_ = argument;
        name = byUid ? argument : loginName_;
        secret = password_;
    }
    // During a first login loggedIn_ is still false, so a reconnection in here opens the new view
    // without logging in, and the repeated lambda does that itself.
    Forward(true, Failure::Raise, [&](XRemoteScheduleDataView& view) {
        if (byUid) view.loginByUid(name, secret);
        else view.login(name, secret);
    });
    loggedIn_.store(true);
    // A time zone that cannot be sent does not raise, so the login stands; the uid is kept for the
    // next reconnection.
    setTimeZone(ConfiguredTimeZoneUid());
    OpenUserView(View(true), UString(byUid ? kUidName : kLoginName), name);
}

// Reads the user's record through a filtered view and makes that view the current one. Property is
// "Uid" or "Login", depending on how the user was named. The filter and the listener are in place
// before the first Refresh, because the insert it reports is what fills userRecord_.
void LocalDataView::OpenUserView(const binding::Reference<XRemoteScheduleDataView>& view, const UString& property,
                                 const UString& value) {
    const binding::Reference<TwClientDataView> user = tools::Make<TwClientDataView>(
        view, UString(kUserViewPath), UString(), GetTwResourceClass(), UserPropertyNames());
    TwValueHolder term;
    InsertUString(term, value);
    user->AddFilter(property, kEqual, term);
    user->SetListener(this);
    {
        std::lock_guard guard(userLock_);
        // Has to precede Refresh: DataViewChanged drops notifications of a view that is not
        // current, and the first insert would be lost. Clearing the record here also keeps the
        // former user from showing through if the read fails.
        currentUserView_ = user.get();
        userRecord_.reset();
        userViewLoads_ = 0;
    }
    UString found;
    try {
        // The insert of the user's record sets the record.
        user->Refresh(true);
        if (const auto* first = dynamic_cast<const TwResource*>(user->GetItem(0))) {
            // Learns the half of the identity the login did not give: a login by name finds the
            // uid, which TryReconnect prefers, and a login by uid finds the name, which clone logs
            // in with.
            found = property == UString(kUidName) ? first->Login : first->Uid;
        }
        // Later changes follow live.
        user->Refresh(false);
    } catch (const binding::Exception& e) {
        // Failing to read the record costs GetUser its answer but not the login; the view is still
        // kept and replaces the earlier one.
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "LocalDataView",
                        std::string("the user's record could not be read: ") + e.what());
    }
    binding::Reference<TwClientDataView> earlier;
    {
        std::lock_guard guard(viewLock_);
        earlier = std::exchange(userView_, user);
        if (!found.IsEmpty()) {
            if (property == UString(kUidName)) loginName_ = found;
            else userUid_ = found;
        }
    }
    // Closed after viewLock_ is released, since closing can call the server and wait for a
    // notification in progress.
    if (earlier) CloseUserView(*earlier);
}

// ---- forwarded operations ----

void LocalDataView::reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) {
    Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) { view.reflectType(path, uid, out); });
}

void LocalDataView::setTimeZone(const UString& timeZoneUid) {
    {
        std::lock_guard guard(viewLock_);
        // Stored before it is sent, so a reconnection caused by this very call already restores
        // the new zone.
        timeZoneUid_ = timeZoneUid;
    }
    Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) { view.setTimeZone(timeZoneUid); });
}

tools::DateTime LocalDataView::convertFromTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) {
    // Without a server result the caller gets this current time, not the dateTime it passed in.
    tools::DateTime result = tools::DateTime::Now();
    Forward(false, Failure::Default,
            [&](XRemoteScheduleDataView& view) { result = view.convertFromTimeZone(timeZoneUid, dateTime); });
    return result;
}

tools::DateTime LocalDataView::convertToTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) {
    tools::DateTime result = tools::DateTime::Now();
    Forward(false, Failure::Default,
            [&](XRemoteScheduleDataView& view) { result = view.convertToTimeZone(timeZoneUid, dateTime); });
    return result;
}

bool LocalDataView::lockObject(const UString& path, const UString& uid, const UString& objectUid) {
    bool granted = false;
    Forward(false, Failure::Default,
            [&](XRemoteScheduleDataView& view) { granted = view.lockObject(path, uid, objectUid); });
    // Counts granted locks; false means either that the server declined or that no result came.
    if (granted) lockCount_.fetch_add(1);
    return granted;
}

void LocalDataView::unlockObject(const UString& path, const UString& uid, const UString& objectUid) {
    // The count goes down just when the server call returned, so an unlock that never got through
    // leaves the lock counted.
    if (Forward(false, Failure::Default,
                [&](XRemoteScheduleDataView& view) { view.unlockObject(path, uid, objectUid); })) {
        lockCount_.fetch_sub(1);
    }
}

bool LocalDataView::lockContainer(const UString& path, const UString& uid) {
    bool granted = false;
    Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) { granted = view.lockContainer(path, uid); });
    if (granted) lockCount_.fetch_add(1);
    return granted;
}

void LocalDataView::unlockContainer(const UString& path, const UString& uid) {
    if (Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) { view.unlockContainer(path, uid); })) {
        lockCount_.fetch_sub(1);
    }
}

uint16_t LocalDataView::getAccessMode(const UString& path, const UString& uid) {
    uint16_t mode = 0;
    Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) { mode = view.getAccessMode(path, uid); });
    return mode;
}

void LocalDataView::updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) {
    // Works on a copy, since the caller's list is const, and fills in the ids once before Forward,
    // so that each repeat sends the same ones.
    TwPropertySetUpdateList sent = changes;
    for (uint16_t i = 0; i < sent.Count(); ++i) {
        TwPropertySetUpdate* change = sent.At(i);
        // The record and its values must agree on the id: if Values already holds "Uid" with "a1",
        // the record takes "a1"; otherwise both get the same new id.
        if (change->Type == TwPropertySetUpdate::kInsert && change->Uid.IsEmpty()) change->Uid = EnsureUidValue(change->Values);
    }
    Forward(false, Failure::Raise, [&](XRemoteScheduleDataView& view) { view.updateContainer(path, uid, sent); });
}

void LocalDataView::createFromTemplate(const UString& targetPath, const UString& targetUid,
                                       const UString& templatePath, const UString& templateUid,
                                       const UString& templateObjectUid, const TwPropertyValueList& values) {
    TwPropertyValueList sent = values;
    // The new object's id is fixed before the first send, in a copy of the caller's values.
    EnsureUidValue(sent);
    Forward(false, Failure::Raise, [&](XRemoteScheduleDataView& view) {
        view.createFromTemplate(targetPath, targetUid, templatePath, templateUid, templateObjectUid, sent);
    });
}

int32_t LocalDataView::createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                                   const TwPropertyNameList& names,
                                   const binding::Reference<XQueryListener>& listener) {
    const TwPropertyNameList sent = NamesToSend(path, names);
    int32_t handle = -1;
    if (!Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) {
            handle = view.createQuery(path, uid, query, sent, listener);
        })) {
        return -1;
    }
    if (handle < 0) return -1;

    auto entry = std::make_unique<LocalDataViewQueryEntry>();
    entry->path = path;
    entry->uid = uid;
    entry->filter.Type = query.Type;
    entry->filter.Query = query.Query;
    entry->listener = listener;
    // Keeps the list actually sent, not the caller's, so a reopened query leaves out the password
    // as well.
    entry->names = sent;
    entry->serverHandle = static_cast<uint16_t>(static_cast<uint32_t>(handle) & 0xFFFFu);

    std::lock_guard table(tableLock_);
    // The lowest free slot is taken: with handles 0, 1 and 2 open and 1 released, the next query
    // gets 1. The table grows when no slot is free.
    for (size_t i = 0; i < queries_.size(); ++i) {
        if (!queries_[i]) {
            queries_[i] = std::move(entry);
            return static_cast<int32_t>(i);
        }
    }
    // Limits the table to 65535 slots, handles 0 to 65534. The entry has not been moved at this
    // point, so its server handle can still be used to close the query.
    if (queries_.size() >= std::numeric_limits<uint16_t>::max()) {
        // No handle is left: the query is closed again.
        const binding::Reference<XRemoteScheduleDataView> view = View(false);
        try {
            if (view) view->coreReleaseQuery(entry->serverHandle);
        } catch (const binding::Exception&) {
        }
        return -1;
    }
    queries_.push_back(std::move(entry));
    return static_cast<int32_t>(queries_.size() - 1);
}

void LocalDataView::coreReleaseQuery(int32_t handle) {
    std::unique_ptr<LocalDataViewQueryEntry> entry;
    {
        std::lock_guard table(tableLock_);
        if (handle < 0 || static_cast<size_t>(handle) >= queries_.size()) return;
        // Moving the entry out empties the slot without shifting the others, whose indices are
        // handles in use. A second release of the same handle finds null and does nothing.
        entry = std::move(queries_[static_cast<size_t>(handle)]);
    }
    if (!entry) return;
    // The server is called after tableLock_ is released and directly on the view, without
    // Forward's recovery.
    const binding::Reference<XRemoteScheduleDataView> view = View(false);
    if (!view) return;
    try {
        view->coreReleaseQuery(static_cast<int32_t>(entry->serverHandle));
    } catch (const binding::RbSystemException&) {
        // The query went with the lost connection. It is not repeated after
        // a reconnection: its server handle would name another query there.
    } catch (const binding::ContainerNotExistsException&) {
        containerMissing_.store(true);
    }
}

void LocalDataView::query(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                          const TwPropertySetQuery& query, const TwPropertyNameList& names) {
    const TwPropertyNameList sent = NamesToSend(path, names);
    TwPropertySetUpdateList found;
    if (!Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) {
            // Cleared on every pass, so a repeat does not add to records left by a call that broke
            // off midway.
            found.Clear();
            view.query(found, path, uid, query, sent);
        })) {
        found.Clear();
    }
    out = found;
}

void LocalDataView::removeRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                                     const UString& newUid) {
    UString sentUid = newUid;
    // Chosen before Forward, so a repeated call names the same new object.
    if (sentUid.IsEmpty()) MakeUniqueId(sentUid);
    Forward(false, Failure::Raise,
            [&](XRemoteScheduleDataView& view) { view.removeRecurrency(path, uid, occurrenceId, sentUid); });
}

binding::Reference<XRemoteScheduleDataView> LocalDataView::clone() {
    binding::Reference<XRemoteScheduleDataView> cloned;
    Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) { cloned = view.clone(); });
    if (!cloned) return {};
    const binding::Reference<LocalDataView> copy = tools::Make<LocalDataView>();
    UString name, password, zone;
    {
        std::lock_guard guard(viewLock_);
        // Attach locks the copy's own viewLock_, not the one held here, and no other thread knows
        // the copy yet. The copy shares the connection link, so it can reconnect by itself.
        copy->Attach(cloned, connection_);
        name = loginName_;
        password = password_;
        zone = timeZoneUid_;
    }
    // Unlike the clone call above, a failed login raises here, and the half-made copy is freed
    // with its reference.
    copy->login(name, password);
    // The login has just set the connection's configured zone on the copy; this puts the zone of
    // the original view in its place.
    if (!zone.IsEmpty()) copy->setTimeZone(zone);
    return binding::Reference<XRemoteScheduleDataView>(static_cast<XScheduleDataView*>(copy.get()));
}

binding::Sequence LocalDataView::getOptions() {
    // Without a result the caller receives this empty sequence, which already has the
    // property-value element type.
    binding::Sequence options(binding::PropertyValueType());
    Forward(false, Failure::Default, [&](XRemoteScheduleDataView& view) { options = view.getOptions(); });
    return options;
}

void LocalDataView::setOptions(const binding::Sequence& options) {
    Forward(false, Failure::Raise, [&](XRemoteScheduleDataView& view) { view.setOptions(options); });
}

bool LocalDataView::hasOtherView() {
    std::lock_guard guard(viewLock_);
    // Attach and TryReconnect set both references to one view, so this is false after either.
    return primary_.get() != forwarding_.get();
}

void CloneLocalDataView(LocalDataView& view, LocalDataViewRef& out) {
    // Emptied first, so the early return leaves an empty pair and not the caller's former view.
    out = LocalDataViewRef{};
    const binding::Reference<XRemoteScheduleDataView> cloned = view.clone();
    auto* object = binding::CastTo<LocalDataView>(cloned.get());
    if (object == nullptr) return;
    // The local reference keeps the object alive until out.ref holds it; out.object is a plain
    // pointer, valid as long as that reference is kept.
    out.ref = binding::Reference<XScheduleDataView>(static_cast<XScheduleDataView*>(object));
    out.object = object;
}
