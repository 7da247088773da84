// Construction keeps the scheduler paused, so no request of an early data
// view runs on a half-built server. The destructor runs on whichever thread
// lets go last, a scheduler worker included; the scheduler's own destructor
// lets such a worker finish by itself.
#include "core/dataview/TwScheduleServer.h"

#include "core/dataview/TwStorageProblem.h"
#include "platform/tools/string.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dataview/IsOwnItem.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwStorageStream.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwGroup.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/items/TwScheduleItem.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/remote/TwCurrentServerOptions.h"
#include "core/remote/TwPropertySet.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/service_manager.h"
#include "platform/osl/socket_address.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/url.h"

namespace {

using binding::Narrow;
using binding::UString;
using binding::Wide;

// Options are passed on by value, so no one holds a reference into them.
constexpr uint8_t kByValue = 1;
// The bytes of each "Options" stream that could not be read are kept, before
// the stream is written anew, under this prefix and the next free number.
constexpr std::string_view kUnreadableOptionsPrefix = "Options.unreadable.";
// Larger numbers (not ours) are passed over, so the next one cannot overflow.
constexpr uint64_t kMaxUnreadableOptions = uint64_t{1} << 32;

// The address of a numeric host text or of "localhost"; invalid for any
// other name, which is never looked up (a dead resolver would stall us).
osl::SocketAddress LiteralAddress(const UString& host) {
    const bool local = tools::EqualsIgnoreAsciiCase(host.View(), u"localhost");
    return osl::SocketAddress::FromNumericHost(local ? std::string("127.0.0.1") : Narrow(host));
}

// One send-protocol service and the options struct it is configured with.
struct SendProtocolBinding {
    const char16_t* service;
    TwObject& (*select)(TwServerOptions&);
};
constexpr SendProtocolBinding kSendProtocols[] = {
    {TwScheduleServer::kScheduleSendService, [](TwServerOptions& o) -> TwObject& { return o.CoreSendOptions; }},
    {TwScheduleServer::kMailSendService, [](TwServerOptions& o) -> TwObject& { return o.EMailSendOptions; }},
};

// One line per failed write or removal: the container's storage, the stream.
std::string DescribeFailure(const UString& storageName, const TwStorageProblem& problem) {
    return Narrow(storageName) + ": stream \"" + problem.element + "\": " + problem.text;
}

// Items of a calendar just opened whose Owner names nobody (imported without
// an organiser by earlier versions) become its user's, as a new item of his
// is: with no owner nobody could change them. Their time stamps stay. The
// count given a new owner.
size_t GiveOwnerlessItemsTheirUser(const TwScheduleServer& server, TwStoredContainer& items, const TwResource& user) {
    std::vector<TwScheduleItem*> ownerless;
    const std::unique_ptr<TwContainerCursor> cursor = items.Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        auto* item = dynamic_cast<TwScheduleItem*>(cursor->Next());
        if (item != nullptr && item->removed == 0 && NamesNoOwner(item->Owner)) ownerless.push_back(item);
    }
    if (ownerless.empty()) return 0;
    TwParticipant owner;
    MakeOwnerParticipant(server, user, owner);
    TwValueHolder ownerValue;
    InsertParticipant(ownerValue, owner);
    for (TwScheduleItem* item : ownerless) {
        TwPropertyValueList values;
        AppendPropertyValue(values, UString(u"Owner"), ownerValue);
        TwValueHolder stamp;
        InsertDateTime(stamp, item->LastModified);
        AppendPropertyValue(values, UString(u"LastModified"), stamp);
        items.ResolveValueHandles(values);
        // A failed write is among the container's failures, which the
        // request that opened it reports; the owner holds in memory.
        (void)items.UpdateObject(item, values);
    }
    return ownerless.size();
}

}  // namespace

// ---- construction and destruction ----

TwScheduleServer::TwScheduleServer(tools::Ref<tools::Storage> storage, std::unique_ptr<TwDefaultDataProvider> provider,
                                   const UString& port, const TwServerSettings& settings, Role role)
    : storage_(std::move(storage)),
      provider_(std::move(provider)),
      port_(port),
      served_(role == Role::kServed || !port.IsEmpty()),
      settings_(settings),
      loginThrottle_(std::chrono::milliseconds(settings.GetLoginFailureDelayMs()),
                     std::chrono::milliseconds(TwServerSettings::kMaxLoginFailureDelayMs)),
      scheduler_(std::make_unique<TwRequestScheduler>(kInitialMaximum)) {
    scheduler_->Pause();
    try {
        // The port as calendar URLs carry it, so that "0" or "080" still
        // names this server.
        UString probe;
        MakeScheduleUrl(probe, UString(kLocalHostName), port_, UString(u"x"), UString());
        UString host, user, path;
        ParseScheduleUrl(probe, host, urlPort_, user, path);

        SetCurrentServerOptions(GetServerOptions());
        ApplyServerOptions();

        // With a port, the host peers list and reach this server by; URLs
        // naming the machine still name this server too.
        if (port_.IsEmpty()) {
            hostName_ = UString(kLocalHostName);
        } else {
            hostName_ = Wide(settings_.GetHostName());
            char name[osl::kHostNameBufferSize] = {};
            if (osl::GetLocalHostName(name, sizeof name) == 0) machineName_ = Wide(name);
        }

        tools::Ref<tools::Storage> sub;
        OpenSubStorage(sub, UString(kResourcesName), UString());
        resources_ = std::make_unique<TwStoredContainer>(UString(kResourcesName), sub, GetTwResourceClass(),
                                                         GetStoredContainerLoadMode());
        if (resources_->GetLoadError() != 0) {
            AddProblem("the users could not be loaded: " + resources_->GetLoadErrorText());
        } else {
            ReportUnread(*resources_, UString(kResourcesName));
            const TwFormatManager* manager = GetFormatManager();
            const bool fresh = resources_->GetObjectCount() == 0;
            const bool unversioned = manager != nullptr && manager->GetHighestStoredFormatVersion() == 0;
            // A served storage made port-less before, or whose account was
            // removed, has none, and its invitations would never arrive.
            const bool accountMissing =
                unversioned || (served_ && resources_->FindByUid(UString(kInteroperabilityUid)) == nullptr);
            if (!resources_->GetUnreadStreams().empty()) {
                // A record that could not be read may be the very account.
                if (fresh || accountMissing) {
                    AddProblem(std::string("warning: the ") +
                               (fresh ? "anonymous user" : "interoperability account") +
                               " is not made while user records cannot be read");
                }
            } else if (fresh) {
                CreateAnonymousUser();
                // A served storage delivers its own invitations, and takes
                // those of other servers, as this account.
                if (served_) CreateInteroperabilityUser();
            } else {
                if (accountMissing) {
                    CreateInteroperabilityUser();
                } else if (served_) {
                    FollowInteroperabilityPassword();
                }
                KeepAnonymousRights();
            }
            WarnOfOpenInteroperabilityAccount();
        }

        OpenSubStorage(sub, UString(kTimeZonesName), UString());
        timeZones_ = std::make_unique<TwStoredContainer>(UString(kTimeZonesName), sub, GetTwTimeZoneClass(),
                                                         GetStoredContainerLoadMode());
        if (timeZones_->GetLoadError() != 0) {
            AddProblem("the time zones could not be loaded: " + timeZones_->GetLoadErrorText());
        } else {
            ReportUnread(*timeZones_, UString(kTimeZonesName));
        }
    } catch (...) {
        if (GetCurrentServerOptions() == options_.get()) SetCurrentServerOptions(nullptr);
        throw;
    }
    started_.store(true, std::memory_order_release);
    scheduler_->Resume();
}

TwScheduleServer::~TwScheduleServer() {
    try {
        ApplyServerOptions();
        scheduler_.reset();
        // Groups still committing may yet put objects among the unsaved.
        if (storage_) storage_->WaitForCommits();
        // Objects whose streams fell behind get one more try before they go.
        const auto save = [this](TwStoredContainer* container, const UString& storageName) {
            if (container != nullptr && !container->SaveUnsaved()) CollectFailures(*container, storageName);
        };
        for (const auto& [list, name] : {std::pair{&userEvents_, kEventsName}, std::pair{&userTasks_, kTasksName}}) {
            for (auto& entry : *list) save(entry.container.get(), entry.uid + UString(name));
        }
        save(groups_.get(), UString(kGroupsName));
        save(timeZones_.get(), UString(kTimeZonesName));
        save(resources_.get(), UString(kResourcesName));
    } catch (const std::exception& e) {
        AddProblem(std::string("closing the server failed: ") + e.what());
    }
    // Nobody is left to hear of these.
    for (const std::string& problem : TakeProblems()) ReportProblem(problem);

    // No request runs any more; purged objects go before their classes.
    purged_.clear();
    userTasks_.clear();
    userEvents_.clear();
    groups_.reset();
    timeZones_.reset();
    resources_.reset();
    // The mail code reads the current options after this server may be gone;
    // a pointer left behind would name freed memory.
    if (GetCurrentServerOptions() == options_.get()) SetCurrentServerOptions(nullptr);
    options_.reset();
    provider_.reset();
    storage_.Clear();
}

void TwScheduleServer::CreateAnonymousUser() {
    TwPropertyValueList values;
    AppendUStringValue(values, u"Uid", UString());
    // Written, unlike the class defaults: the local calendar acts as this
    // user and keeps its rights after the storage is opened again.
    AppendBoolValue(values, u"IsAdministrator", true);
    AppendBoolValue(values, u"MayRemoveForeignItems", true);
    resources_->ResolveValueHandles(values);
    resources_->InsertObject(values);
    CollectFailures(*resources_, UString(kResourcesName));
    // In memory only: the stream keeps the class default until the record is
    // next written.
    if (auto* anonymous = dynamic_cast<TwResource*>(resources_->FindByUid(UString()))) {
        anonymous->IsSuperAdministrator = 1;
    }
}

void TwScheduleServer::KeepAnonymousRights() {
    auto* anonymous = dynamic_cast<TwResource*>(resources_->FindByUid(UString()));
    if (anonymous == nullptr || anonymous->removed != 0) return;
    if (anonymous->IsAdministrator != 0 && anonymous->MayRemoveForeignItems != 0) return;
    // Records written while both flags were true by default left them out.
    TwPropertyValueList values;
    AppendBoolValue(values, u"IsAdministrator", true);
    AppendBoolValue(values, u"MayRemoveForeignItems", true);
    resources_->ResolveValueHandles(values);
    // A failed write is among the container's failures, collected here; the
    // flags hold in memory all the same.
    (void)resources_->UpdateObject(anonymous, values);
    CollectFailures(*resources_, UString(kResourcesName));
}

void TwScheduleServer::CreateInteroperabilityUser() {
    TwPropertyValueList values;
    AppendUStringValue(values, u"Uid", UString(kInteroperabilityUid));
    AppendUStringValue(values, u"Name", UString(kInteroperabilityName));
    AppendUStringValue(values, u"Login", UString(kInteroperabilityLogin));
    AppendBoolValue(values, u"IsSuperAdministrator", true);
    AppendBoolValue(values, u"IsScheduleableResource", false);
    if (!settings_.GetInteroperabilityPassword().IsEmpty()) {
        TwResource hashed;
        if (!SetResourcePassword(hashed, settings_.GetInteroperabilityPassword())) {
            // Made without it, the account would take the empty password.
            AddProblem("the interoperability account was not made: its password could not be hashed", true);
            return;
        }
        AppendUStringValue(values, u"Password", hashed.Password);
    }
    resources_->ResolveValueHandles(values);
    resources_->InsertObject(values);
    CollectFailures(*resources_, UString(kResourcesName));
}

void TwScheduleServer::FollowInteroperabilityPassword() {
    auto* account = dynamic_cast<TwResource*>(resources_->FindByUid(UString(kInteroperabilityUid)));
    if (account == nullptr || account->removed != 0) return;
    const UString& wanted = settings_.GetInteroperabilityPassword();
    // One verification at each start; the record is written only when the
    // setting changed, so a password that leaked is withdrawn by a restart.
    if (wanted.IsEmpty() ? account->Password.IsEmpty() : VerifyResourcePassword(*account, wanted)) return;
    TwResource hashed;
    if (!wanted.IsEmpty() && !SetResourcePassword(hashed, wanted)) {
        // Kept, the former password would still let its holders in.
        AddProblem(std::string("the interoperability account's password could not be changed to the one ") +
                       TwServerSettings::kInteroperabilityPasswordKey + " sets: it could not be hashed",
                   true);
        return;
    }
    TwPropertyValueList values;
    AppendUStringValue(values, u"Password", hashed.Password);
    resources_->ResolveValueHandles(values);
    const bool written = resources_->UpdateObject(account, values);
    CollectFailures(*resources_, UString(kResourcesName));
    if (!written) return;
    AddProblem(std::string("info: the interoperability account's password is now the one ") +
               TwServerSettings::kInteroperabilityPasswordKey + " in " + TwServerSettings::kFileName +
               " sets; servers that log in with the one before are refused");
}

void TwScheduleServer::WarnOfOpenInteroperabilityAccount() {
    // Peers log in as the account, never with an empty password; this
    // server's own deliveries need none.
    if (settings_.GetPeerServers().empty()) return;
    const auto* account = dynamic_cast<const TwResource*>(resources_->FindByUid(UString(kInteroperabilityUid)));
    if (account == nullptr || account->removed != 0 || !account->Password.IsEmpty()) return;
    AddProblem(std::string("warning: the interoperability account has an empty password, so the servers of ") +
               TwServerSettings::kPeerServersKey + " cannot deliver here; give it a password with " +
               TwServerSettings::kInteroperabilityPasswordKey + " in " + TwServerSettings::kFileName);
}

void TwScheduleServer::ReportUnread(const TwStoredContainer& container, const UString& storageName) {
    std::string text = DescribeUnread(container, storageName);
    if (text.empty()) return;
    if (started_.load(std::memory_order_acquire)) {
        ReportProblem(text);
    } else {
        AddProblem(std::move(text));
    }
}

std::string TwScheduleServer::DescribeUnread(const TwStoredContainer& container, const UString& storageName) const {
    const std::vector<TwStorageProblem>& unread = container.GetUnreadStreams();
    if (unread.empty()) return {};
    const bool one = unread.size() == 1;
    std::string text;
    if (&container == resources_.get()) {
        // Those users are locked out, the interoperability account among them.
        text = "error: " + std::to_string(unread.size()) + (one ? " user record" : " user records");
    } else {
        text = "warning: " + std::to_string(unread.size()) + (one ? " stored object" : " stored objects");
    }
    text += " in \"" + Narrow(storageName) + "\" could not be read and " + (one ? "is" : "are") +
            " kept untouched, out of service until " + (one ? "it reads" : "they read") + " again (stream " +
            unread.front().element + ": " + unread.front().text;
    if (!one) text += "; and " + std::to_string(unread.size() - 1) + " more";
    text += ")";
    if (&container == resources_.get()) {
        text += std::string("; a record with a password reads only under the ") +
                TwServerSettings::kProtectionKeyKey + " it was written with";
    }
    return text;
}

// ---- options ----

void TwScheduleServer::WaitForRequests() {
    if (scheduler_) scheduler_->WaitUntilIdle();
    TwRequestScheduler::WaitForFinishedRequests();
}

TwServerOptions* TwScheduleServer::GetServerOptions() {
    osl::Guard guard(lock_);
    if (options_) return options_.get();
    options_ = std::make_unique<TwServerOptions>();

    bool read = false;
    if (storage_ && storage_->IsOpen()) {
        std::string failure;
        tools::Ref<tools::StorageStream> stream;
        const uint32_t code = storage_->OpenStream(kOptionsStreamName, tools::kStorageRead, stream);
        if (code == tools::kStorageOk) {
            TwStorageStream in(stream, tools::kStorageRead);
            // A failed read leaves the defaults in place.
            read = TwObjectStream::Read(*options_, in);
            if (!read) failure = TwObjectStream::StatusText(TwObjectStream::LastReadStatus());
        } else if (code != tools::kErrorNotFound) {
            failure = tools::StorageErrorText(code);
        }
        if (!failure.empty()) {
            const std::string unread = "the stored options could not be read (" + failure + "); the defaults stand";
            std::string why;
            const std::string kept = KeepUnreadableOptions(why);
            if (!kept.empty()) {
                AddProblem(unread + " and the old bytes are kept as \"" + kept + "\"");
            } else {
                // Written over, they would be lost.
                optionsNotKept_ = true;
                AddProblem(unread + "; the old bytes could not be kept aside (" + why +
                               "), so no options are stored over them",
                           true);
            }
        }
    }
    // A local calendar neither sends to nor accepts from other servers until
    // its options say so.
    if (!read && !served_) {
        options_->CoreSendOptions.Enable = 0;
        options_->CoreReceiveOptions.Enable = 0;
    }
    return options_.get();
}

std::string TwScheduleServer::KeepUnreadableOptions(std::string& why) {
    // A fresh name each time: an earlier copy is never written over.
    std::vector<tools::StorageElement> elements;
    uint32_t code = storage_->GetElements(elements);
    if (code != tools::kStorageOk) {
        why = tools::StorageErrorText(code);
        return {};
    }
    uint64_t highest = 0;
    for (const tools::StorageElement& element : elements) {
        const std::string_view name = element.name;
        if (!name.starts_with(kUnreadableOptionsPrefix)) continue;
        const std::string_view digits = name.substr(kUnreadableOptionsPrefix.size());
        uint64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && number < kMaxUnreadableOptions) {
            highest = std::max(highest, number);
        }
    }
    const std::string name = std::string(kUnreadableOptionsPrefix) + std::to_string(highest + 1);

    tools::Ref<tools::StorageStream> from;
    code = storage_->OpenStream(kOptionsStreamName, tools::kStorageRead, from);
    if (code != tools::kStorageOk) {
        why = tools::StorageErrorText(code);
        return {};
    }
    std::string bytes(from->GetSize(), '\0');
    if (!bytes.empty() && from->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size()) {
        why = "they could not be read whole";
        return {};
    }
    tools::Ref<tools::StorageStream> to;
    code = storage_->OpenStream(name, tools::kStorageWrite, to);
    if (code != tools::kStorageOk) {
        why = tools::StorageErrorText(code);
        return {};
    }
    if (!bytes.empty()) to->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!to->Close()) {
        why = to->GetFailureText();
        return {};
    }
    return name;
}

bool TwScheduleServer::ApplyServerOptions() {
    uint16_t threads = 0;
    {
        osl::Guard guard(lock_);
        if (!options_) return true;
        threads = options_->NumberCoreThreads;
    }
    scheduler_->SetMaximum(threads);
    const bool stored = WriteOptions();
    ConfigureSendProtocols();
    return stored;
}

bool TwScheduleServer::WriteOptions() {
    osl::Guard guard(lock_);
    const std::string failed = "the options could not be stored: ";
    if (!storage_ || !storage_->IsOpen()) {
        AddProblem(failed + tools::StorageErrorText(storage_ ? storage_->GetError() : tools::kErrorNotOpen), true);
        return false;
    }
    if (optionsNotKept_) {
        AddProblem(failed + "the unreadable stored options could not be kept aside", true);
        return false;
    }
    tools::Ref<tools::StorageStream> stream;
    const uint32_t code = storage_->OpenStream(kOptionsStreamName, tools::kStorageWrite, stream);
    if (code != tools::kStorageOk) {
        AddProblem(failed + tools::StorageErrorText(code), true);
        return false;
    }
    TwStorageStream out(stream, tools::kStorageWrite);
    const bool written = out.SetSize(0) && TwObjectStream::Write(*options_, out);
    // Close stores nothing of a stream whose write failed.
    const bool closed = out.Close();
    if (!written || !closed) {
        AddProblem(failed + (out.GetFailureText().empty() ? std::string("the write failed") : out.GetFailureText()),
                   true);
        return false;
    }
    return true;
}

void TwScheduleServer::ConfigureSendProtocols() {
    for (const SendProtocolBinding& protocol : kSendProtocols) {
        binding::Reference<binding::XInterface> service;
        try {
            service = binding::ServiceManager::Instance().CreateInstance(UString(protocol.service));
        } catch (const std::exception& e) {
            AddProblem("the service " + Narrow(UString(protocol.service)) + " could not be made: " + e.what());
            continue;
        }
        if (!service) continue;
        const binding::Reference<binding::XPropertyBatch> batch = binding::QueryMultiPropertySet(service.get());
        if (!batch) continue;

        binding::Sequence values;
        {
            binding::Reference<binding::XPropertyAccessor> wrapper;
            TwPropertySet::GetWrapper(wrapper, lock_, &protocol.select(*GetServerOptions()));
            TwPropertySet* set = TwPropertySet::CastTo(wrapper.get());
            if (set == nullptr) continue;
            set->GetPropertyValues(values, kByValue);
        }
        // Outside the server lock: the service may call anywhere.
        try {
            batch->SetValues(values);
        } catch (const std::exception& e) {
            AddProblem("the service " + Narrow(UString(protocol.service)) + " refused its options: " + e.what());
        }
    }
}

void TwScheduleServer::GetOptionValues(binding::Sequence& out) {
    binding::Reference<binding::XPropertyAccessor> wrapper;
    TwPropertySet::GetWrapper(wrapper, lock_, GetServerOptions());
    TwPropertySet* set = TwPropertySet::CastTo(wrapper.get());
    if (set == nullptr) {
        out = binding::Sequence(binding::PropertyValueType());
        return;
    }
    set->GetPropertyValues(out, kByValue);
}

void TwScheduleServer::SetOptionValues(const TwResource& caller, const binding::Sequence& values) {
    // The options steer the whole server (its threads, delivery to and from
    // other servers), so only a super administrator changes them.
    if (caller.IsSuperAdministrator == 0 || caller.removed != 0) throw binding::AccessDeniedException();

    // The values go into a copy first: the live options change only once the
    // whole result has been checked.
    TwServerOptions candidate;
    {
        osl::Guard guard(lock_);
        candidate.AssignMembers(*GetServerOptions());
    }
    {
        binding::Reference<binding::XPropertyAccessor> wrapper;
        TwPropertySet::GetWrapper(wrapper, lock_, &candidate);
        if (TwPropertySet* set = TwPropertySet::CastTo(wrapper.get())) set->SetPropertyValues(values, kByValue);
    }
    std::string why;
    if (!ValidateServerOptions(candidate, &why)) throw binding::InvalidValueException(Wide(why));
    {
        osl::Guard guard(lock_);
        TwServerOptions* live = GetServerOptions();
        if (live->Equals(candidate)) return;
        live->AssignMembers(candidate);
    }
    if (!ApplyServerOptions()) throw binding::DatabaseException(UString(u"the options could not be stored"));
}

// ---- storages and containers ----

void TwScheduleServer::OpenSubStorage(tools::Ref<tools::Storage>& out, const UString& name, const UString& prefix) {
    out.Clear();
    if (!storage_ || !storage_->IsOpen()) return;
    out = storage_->OpenSubStorage(Narrow(prefix) + Narrow(name), std::string_view(), tools::kStorageReadWrite);
}

TwStoredContainer* TwScheduleServer::GetBaseContainer(const UString& baseName, const UString& uid) {
    osl::Guard guard(lock_);
    const std::u16string_view name = baseName.View();
    if (uid.IsEmpty()) {
        if (name == kResourcesName) return resources_.get();
        if (name == kTimeZonesName) return timeZones_.get();
        if (name == kGroupsName) {
            if (!groups_) {
                tools::Ref<tools::Storage> sub;
                OpenSubStorage(sub, UString(kGroupsName), UString());
                // Not kept when the storage refused it, so a later call tries again.
                if (!sub) return nullptr;
                groups_ = std::make_unique<TwStoredContainer>(UString(kGroupsName), sub, GetTwGroupClass(),
                                                               GetStoredContainerLoadMode());
                ReportUnread(*groups_, UString(kGroupsName));
            }
            return groups_.get();
        }
    }
    if (name == kBusyRangesName) {
        UString resolved;
        if (!ResolveLocalUserUrl(this, uid, resolved)) throw binding::ContainerNotExistsException();
        return GetBaseContainer(UString(kEventsName), resolved);
    }
    if (name == kEventsName) return GetUserContainer(uid, userEvents_, kEventsName, GetTwEventClass());
    if (name == kTasksName) return GetUserContainer(uid, userTasks_, kTasksName, GetTwTaskClass());
    return nullptr;
}

TwStoredContainer* TwScheduleServer::GetUserContainer(const UString& uid, TwUserContainerList& list,
                                                      const char16_t* name, TwObjectClass* cls) {
    osl::Guard guard(lock_);
    std::unique_ptr<TwStoredContainer>* slot = FindUserContainerSlot(uid, list);
    if (slot == nullptr) return nullptr;
    if (*slot) return slot->get();
    if (!resources_ || resources_->FindByUid(uid) == nullptr) return nullptr;
    tools::Ref<tools::Storage> sub;
    OpenSubStorage(sub, UString(name), uid);
    if (!sub) return nullptr;
    {
        // Items of older versions find this server's users while they load.
        TwUserDirectoryScope directory(this);
        *slot = std::make_unique<TwStoredContainer>(UString(name), sub, cls, GetStoredContainerLoadMode());
    }
    ReportUnread(**slot, uid + UString(name));
    const auto* user = dynamic_cast<const TwResource*>(resources_->FindByUid(uid));
    if ((*slot)->GetLoadError() == 0 && user != nullptr && user->removed == 0) {
        if (const size_t given = GiveOwnerlessItemsTheirUser(*this, **slot, *user)) {
            ReportProblem("info: " + std::to_string(given) + " stored item" + (given == 1 ? "" : "s") + " in \"" +
                          Narrow(uid + UString(name)) + "\" named no owner and now belong to the calendar's user");
        }
    }
    return slot->get();
}

std::unique_ptr<TwStoredContainer>* TwScheduleServer::FindUserContainerSlot(const UString& uid,
                                                                            TwUserContainerList& list) {
    osl::Guard guard(lock_);
    if (TwUserContainerEntry* entry = list.Find(uid)) return &entry->container;
    if (list.size() < kMaxUserContainerEntries) return &list.Append(uid).container;
    TwUserContainerEntry* reused = list.ReuseEmpty(uid);
    return reused != nullptr ? &reused->container : nullptr;
}

void TwScheduleServer::Cleanup() {
    Purged purged;
    // Requests that start from now on never meet what is taken out below.
    purged.serial = scheduler_ ? scheduler_->GetSerial() : 0;
    {
        osl::Guard guard(lock_);
        if (resources_) resources_->PurgeRemoved(&purged.objects);
        for (auto* list : {&userEvents_, &userTasks_}) {
            for (auto it = list->rbegin(); it != list->rend(); ++it) {
                if (it->container) it->container->PurgeRemoved(&purged.objects);
            }
        }
    }
    Bury(std::move(purged));
}

void TwScheduleServer::PurgeRemovedFrom(TwStoredContainer& container) {
    const size_t marked = container.GetMarkedCount();
    if (marked < kMarkedBeforePurge || marked < container.GetObjectCount() / kMarkedPartBeforePurge) return;
    Purged purged;
    purged.serial = scheduler_ ? scheduler_->GetSerial() : 0;
    container.PurgeRemoved(&purged.objects);
    Bury(std::move(purged));
}

void TwScheduleServer::Bury(Purged purged) {
    if (!purged.objects.empty()) {
        std::lock_guard guard(purgedLock_);
        purged_.push_back(std::move(purged));
        hasPurged_.store(true, std::memory_order_release);
    }
    FreeSettledRemovals();
}

void TwScheduleServer::FreeSettledRemovals() {
    if (!hasPurged_.load(std::memory_order_acquire)) return;
    std::vector<Purged> settled;
    {
        std::lock_guard guard(purgedLock_);
        // Read under the lock: a purge listed now took its serial before, so
        // a request that started since has a larger one. (The scheduler's
        // mutex is taken inside this lock, never the other way round.)
        const uint64_t oldest = scheduler_ ? scheduler_->GetOldestRunningStart() : UINT64_MAX;
        for (auto it = purged_.begin(); it != purged_.end();) {
            if (it->serial < oldest) {
                settled.push_back(std::move(*it));
                it = purged_.erase(it);
            } else {
                ++it;
            }
        }
        hasPurged_.store(!purged_.empty(), std::memory_order_release);
    }
    // Deleted outside the lock.
}

void TwScheduleServer::RevertUnsaved() {
    // Gathered under the lock, taken back outside it: the listeners hear of
    // it. Nothing closes a container while this request runs alone.
    std::vector<TwStoredContainer*> containers;
    {
        osl::Guard guard(lock_);
        for (TwStoredContainer* container : {resources_.get(), timeZones_.get(), groups_.get()}) {
            if (container != nullptr) containers.push_back(container);
        }
        for (auto* list : {&userEvents_, &userTasks_}) {
            for (auto& entry : *list) {
                if (entry.container) containers.push_back(entry.container.get());
            }
        }
    }
    for (TwStoredContainer* container : containers) (void)container->RevertUnsaved();
}

// ---- calendar URLs ----

void TwScheduleServer::GetUserCalendarUrl(TwOptionalUString& out, const UString& uid) {
    out.Reset();
    UString login;
    {
        osl::Guard guard(lock_);
        auto* record = dynamic_cast<TwResource*>(resources_ ? resources_->FindByUid(uid) : nullptr);
        if (record == nullptr) return;
        login = record->Login;
    }
    UString url;
    MakeScheduleUrl(url, hostName_, port_, login, UString());
    out.Set(url);
}

bool TwScheduleServer::FindUserCalendarUrl(const UString& uid, UString& url) {
    TwOptionalUString found;
    GetUserCalendarUrl(found, uid);
    if (found.Get() == nullptr) return false;
    url = *found.Get();
    return true;
}

bool TwScheduleServer::FindUserName(const UString& uid, UString& name) {
    osl::Guard guard(lock_);
    const auto* record = dynamic_cast<const TwResource*>(resources_ ? resources_->FindByUid(uid) : nullptr);
    if (record == nullptr) return false;
    name = record->Name;
    return true;
}

bool TwScheduleServer::IsOwnHost(const UString& host) const {
    if (!hostName_.IsEmpty() && tools::EqualsIgnoreAsciiCase(host.View(), hostName_.View())) return true;
    if (!machineName_.IsEmpty() && tools::EqualsIgnoreAsciiCase(host.View(), machineName_.View())) return true;
    const osl::SocketAddress address = LiteralAddress(host);
    if (!address.IsValid()) return false;
    if (address.IsLoopback()) return true;
    const osl::SocketAddress own = LiteralAddress(hostName_);
    if (own.IsValid() && own.SameHost(address)) return true;
    return address.IsInterfaceAddress();
}

bool TwScheduleServer::NamesThisServer(const UString& host, const UString& port) const {
    if (port != urlPort_) return false;
    return port.IsEmpty() ? host == hostName_ : IsOwnHost(host);
}

bool ResolveLocalUserUrl(TwScheduleServer* server, const UString& url, UString& uid) {
    if (server == nullptr) return false;
    UString host, port, user, path;
    if (!ParseScheduleUrl(url, host, port, user, path)) return false;
    if (!server->NamesThisServer(host, port)) return false;

    osl::Guard guard(server->GetLock());
    TwStoredContainer* resources = server->GetBaseContainer(UString(TwScheduleServer::kResourcesName), UString());
    if (resources == nullptr) return false;
    const auto* record = dynamic_cast<const TwContainerObject*>(resources->FindByName(user));
    if (record == nullptr) return false;
    uid = record->Uid;
    return true;
}

void NormalizeLocalUrl(TwScheduleServer* server, UString& url) {
    UString uid;
    if (!ResolveLocalUserUrl(server, url, uid)) return;
    // The URL layer reads the calendar scheme as it is, so only the port changes.
    tools::Url parsed(Narrow(url));
    if (!parsed.IsValid() || !parsed.SetPort(0)) return;
    url = Wide(parsed.GetText());
}

// ---- problems ----

void TwScheduleServer::AddProblem(std::string text, bool writeFailed) {
    std::lock_guard<std::mutex> hold(problemLock_);
    problems_.push_back(std::move(text));
    if (writeFailed) ++writeFailures_;
}

uint32_t TwScheduleServer::GetWriteFailureCount() const {
    std::lock_guard<std::mutex> hold(problemLock_);
    return writeFailures_;
}

void TwScheduleServer::CollectFailures(TwStoredContainer& container, const UString& storageName) {
    for (const TwStorageProblem& p : container.TakeStorageFailures()) AddProblem(DescribeFailure(storageName, p), true);
}

void TwScheduleServer::TakeStorageFailures(const UString& keyName, const UString& keyUid, std::vector<std::string>& own,
                                           std::vector<std::string>& others) {
    size_t taken = 0;
    {
        osl::Guard guard(lock_);
        const auto take = [&](TwStoredContainer* container, const char16_t* name, const UString& uid) {
            if (container == nullptr || !container->HasStorageFailures()) return;
            const bool keyed = !keyName.IsEmpty() && keyName == UString(name) && keyUid == uid;
            std::vector<std::string>& lines = keyed ? own : others;
            for (const TwStorageProblem& p : container->TakeStorageFailures()) {
                lines.push_back(DescribeFailure(uid + UString(name), p));
                ++taken;
            }
        };
        take(resources_.get(), kResourcesName, UString());
        take(timeZones_.get(), kTimeZonesName, UString());
        take(groups_.get(), kGroupsName, UString());
        for (const auto& [list, name] : {std::pair{&userEvents_, kEventsName}, std::pair{&userTasks_, kTasksName}}) {
            for (auto& entry : *list) take(entry.container.get(), name, entry.uid);
        }
    }
    if (taken != 0) {
        std::lock_guard<std::mutex> hold(problemLock_);
        writeFailures_ += static_cast<uint32_t>(taken);
    }
}

void TwScheduleServer::ReportProblem(std::string_view line) const {
    const tools::DiagnosticLevel level = tools::TakeDiagnosticLevel(line, tools::DiagnosticLevel::kError);
    tools::Diagnose(level, "TwScheduleServer", line);
}

std::vector<std::string> TwScheduleServer::TakeProblems() {
    std::lock_guard<std::mutex> hold(problemLock_);
    return std::exchange(problems_, {});
}
