/*
 * Stacks filter levels over one stored container according to its base name, and picks the level
 * that a write under a path prefix goes to. The constructor settles what kind of account the
 * viewer is, then builds from the bottom up, each filter taking the one beneath and its own
 * handler. A level that a base name does not call for stays null, and GetLevels passes that null
 * on. GetWriteContainer weighs the account flags first, then the prefix, and for an empty prefix
 * also the viewer's rights; null means no write is possible there.
 */
#include "core/dataview/TwOpenContainer.h"

#include "core/dataview/TwBusyRangeRightsHandler.h"
#include "core/dataview/TwClassFilterContainer.h"
#include "core/dataview/TwClientEventHandler.h"
#include "core/dataview/TwClientTaskHandler.h"
#include "core/dataview/TwEventClassHandler.h"
#include "core/dataview/TwItemRightsHandler.h"
#include "core/dataview/TwOccurrenceContainer.h"
#include "core/dataview/TwResourceClassHandler.h"
#include "core/dataview/TwResourceRightsHandler.h"
#include "core/dataview/TwRightsFilterContainer.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwTaskClassHandler.h"
#include "core/dataview/TwTimeZoneRightsHandler.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "platform/binding/exceptions.h"

using binding::UString;

namespace {

constexpr const char16_t* kInteropPrefix = u"Interop";
constexpr const char16_t* kRightsPrefix = u"Rights";
constexpr const char16_t* kClientPrefix = u"Client.Rights";
constexpr const char16_t* kRecurringPrefix = u"Recurring.Client.Rights";
constexpr const char16_t* kBusyRangesPrefix = u"BusyRanges.Client.Rights";

}  // namespace

TwOpenContainer::TwOpenContainer(bool interoperation, TwScheduleServer* server, const TwTimeZone* viewTimeZone,
                                 TwStoredContainer* timeZones, const UString& viewerUid, const UString& containerUid,
                                 TwStoredContainer* base, const UString& baseName)
    : base_(base),
      timeZones_(timeZones),
      server_(server),
      interoperation_(interoperation),
      containerUid_(containerUid),
      openedUid_(containerUid),
      baseName_(baseName) {
    TwStoredContainer* resources = server->GetBaseContainer(UString(TwScheduleServer::kResourcesName), UString());
    {
        // The lock covers the lookup and the reading of the flag, since the viewer is an object
        // the server shares. A viewer that is not found does not count as a technical account.
        osl::Guard guard(server->GetLock());
        const auto* viewer =
            dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(viewerUid) : nullptr);
        technicalAccount_ = viewer != nullptr && viewer->IsScheduleableResource == 0;
    }
    deliveryAccount_ = viewerUid == UString(TwScheduleServer::kInteroperabilityUid);

    const std::u16string_view name = baseName.View();
    if (name == TwScheduleServer::kResourcesName) {
        // In this container a technical account is treated as an ordinary viewer by
        // GetWriteContainer, which would otherwise refuse it every prefix but one.
        technicalAccount_ = false;
        classHandler_ = std::make_unique<TwResourceClassHandler>(server);
        classFilter_ = std::make_unique<TwClassFilterContainer>(base, classHandler_.get());
        rightsHandler_ = std::make_unique<TwResourceRightsHandler>(resources, viewerUid);
        rightsFilter_ = std::make_unique<TwRightsFilterContainer>(classFilter_.get(), rightsHandler_.get());
    } else if (name == TwScheduleServer::kTimeZonesName) {
        // Time zones have no class filter; the rights filter sits directly on the stored
        // container.
        rightsHandler_ = std::make_unique<TwTimeZoneRightsHandler>(resources, viewerUid);
        rightsFilter_ = std::make_unique<TwRightsFilterContainer>(base, rightsHandler_.get());
    } else if (name == TwScheduleServer::kEventsName || name == TwScheduleServer::kTasksName ||
               name == TwScheduleServer::kBusyRangesName) {
        // Busy ranges take the event handlers for the class and client levels and differ in their
        // rights; only events get the occurrence level on top.
        const bool tasks = name == TwScheduleServer::kTasksName;
        const bool busy = name == TwScheduleServer::kBusyRangesName;
        if (busy) {
            UString resolved;
            // Resolved before any level is built, because the handlers below take containerUid_.
            // openedUid_ keeps the URL.
            if (!ResolveLocalUserUrl(server, containerUid, resolved)) throw binding::ContainerNotExistsException();
            containerUid_ = resolved;
        }
        if (tasks) {
            classHandler_ = std::make_unique<TwTaskClassHandler>(server, resources, containerUid_);
        } else {
            classHandler_ = std::make_unique<TwEventClassHandler>(server, resources, containerUid_);
        }
        classFilter_ = std::make_unique<TwClassFilterContainer>(base, classHandler_.get());
        if (busy) {
            rightsHandler_ = std::make_unique<TwBusyRangeRightsHandler>();
        } else {
            auto items = std::make_unique<TwItemRightsHandler>(server, resources, baseName, containerUid_, viewerUid);
            // Set while the pointer still has its own type; the peer's address comes later through
            // SetDeliveringPeer.
            items->SetDeliverer(interoperation, std::string());
            rightsHandler_ = std::move(items);
        }
        rightsFilter_ = std::make_unique<TwRightsFilterContainer>(classFilter_.get(), rightsHandler_.get());
        if (tasks) {
            clientHandler_ = std::make_unique<TwClientTaskHandler>(server, rightsFilter_.get(), timeZones, containerUid_);
        } else {
            clientHandler_ =
                std::make_unique<TwClientEventHandler>(server, rightsFilter_.get(), timeZones, containerUid_);
        }
        clientFilter_ = std::make_unique<TwClassFilterContainer>(rightsFilter_.get(), clientHandler_.get());
        if (name == TwScheduleServer::kEventsName) {
            occurrence_ = std::make_unique<TwOccurrenceContainer>(clientFilter_.get());
        }
    }
    // Comes last because the zone is handed to the client handler, which must exist by then.
    SetTimeZone(viewTimeZone);
}

TwOpenContainer::~TwOpenContainer() {
    // From the top down; the handlers go after their filters (members).
    occurrence_.reset();
    clientFilter_.reset();
    rightsFilter_.reset();
    classFilter_.reset();
}

void TwOpenContainer::SetTimeZone(const TwTimeZone* zone) {
    if (clientHandler_) clientHandler_->SetViewTimeZone(zone);
    viewTimeZone_ = zone;
}

TwContainerLevels TwOpenContainer::GetLevels() const {
    TwContainerLevels levels;
    levels.storedContainer = base_;
    levels.classFilter = classFilter_.get();
    levels.rightsFilter = rightsFilter_.get();
    levels.clientFilter = clientFilter_.get();
    levels.occurrenceContainer = occurrence_.get();
    levels.timeZoneContainer = timeZones_;
    levels.viewTimeZone = viewTimeZone_;
    return levels;
}

void TwOpenContainer::SetDeliveringPeer(const std::string& host) {
    // Does nothing unless the rights handler is an item handler, which events and tasks have.
    if (auto* items = dynamic_cast<TwItemRightsHandler*>(rightsHandler_.get())) items->SetDeliverer(interoperation_, host);
}

UString TwOpenContainer::CancelRefusal(const TwObject* object, const TwPropertyValueList& values) const {
    const auto* items = dynamic_cast<const TwItemRightsHandler*>(rightsHandler_.get());
    if (items == nullptr || !items->GetRights().delivery) return UString();
    return items->DeliveryRefusal(object, values, TwItemRightsHandler::DeliveryKind::kCancel);
}

bool TwOpenContainer::MayInsert() const { return rightsHandler_ && rightsHandler_->MayInsert(); }

TwContainer* TwOpenContainer::GetWriteContainer(const UString& prefix) const {
    const std::u16string_view p = prefix.View();
    // Tested first: the constructor clears technicalAccount_ for this container, so the checks
    // below would let the delivery account through to the rights filter.
    if (deliveryAccount_ && baseName_.View() == TwScheduleServer::kResourcesName) return nullptr;
    if (technicalAccount_) {
        if (p != kInteropPrefix) return nullptr;
        // A record not opened for interoperation still receives when the server's option allows
        // it; the lock is held just for reading that option.
        bool receive = interoperation_;
        if (!receive) {
            osl::Guard guard(server_->GetLock());
            receive = server_->GetServerOptions()->CoreReceiveOptions.Enable != 0;
        }
        return receive ? clientFilter_.get() : nullptr;
    }
    if (p == kRightsPrefix) return rightsFilter_.get();
    if (p == kClientPrefix) {
        // Resources and time zones have no client level, so their rights filter takes these
        // writes.
        if (clientFilter_) return clientFilter_.get();
        return rightsFilter_.get();
    }
    if (p == kRecurringPrefix) return occurrence_.get();
    if (p == kBusyRangesPrefix) return clientFilter_.get();
    if (p.empty()) {
        // Without a prefix a write needs an event or task container and full access; a viewer with
        // lesser rights has to name a level by its prefix.
        TwObjectClass* cls = base_->GetObjectClass();
        if (cls != GetTwEventClass() && cls != GetTwTaskClass()) return nullptr;
        const auto* rights = dynamic_cast<const TwItemRightsHandler*>(rightsHandler_.get());
        return rights != nullptr && rights->GetRights().fullAccess ? clientFilter_.get() : nullptr;
    }
    return nullptr;
}
