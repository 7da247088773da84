// One container a data view has opened: the server's stored container of a
// base name and uid, and the filter levels built over it for the view's
// user (class filter, rights filter, client filter and, for events, the
// occurrence container), each listening to the one beneath. Queries read
// the levels a path prefix selects; updates go through the write container
// of the prefix.
//
// The record owns its filters and their handlers; the stored containers and
// the server belong to the server and outlive it. The filters are destroyed
// from the top down, so each unregisters from a level that still exists.
#pragma once

#include <memory>
#include <string>

#include "core/dataview/TwContainerLevels.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/ustring.h"

class TwClassFilterContainer;
class TwClientTaskHandler;
class TwContainer;
class TwItemClassHandler;
class TwObject;
class TwOccurrenceContainer;
class TwRightsFilterContainer;
class TwRightsHandler;
class TwScheduleServer;
class TwStoredContainer;
struct TwTimeZone;

class TwOpenContainer {
public:
    // Builds the levels of baseName over base for viewerUid. For
    // "BusyRanges" containerUid is a calendar URL, replaced by its user's
    // Uid (ContainerNotExistsException when it names none of the server's
    // users).
    TwOpenContainer(bool interoperation, TwScheduleServer* server, const TwTimeZone* viewTimeZone,
                    TwStoredContainer* timeZones, const binding::UString& viewerUid,
                    const binding::UString& containerUid, TwStoredContainer* base, const binding::UString& baseName);
    ~TwOpenContainer();
    TwOpenContainer(const TwOpenContainer&) = delete;
    TwOpenContainer& operator=(const TwOpenContainer&) = delete;

    // The container updates of that prefix go through; null when the prefix
    // gives none to this viewer.
    TwContainer* GetWriteContainer(const binding::UString& prefix) const;
    // Hands the zone to the client handler and keeps it for the levels.
    void SetTimeZone(const TwTimeZone* zone);
    // The levels for the query layers, with the current view zone.
    TwContainerLevels GetLevels() const;
    // Whether the rights filter lets this viewer insert (full rights).
    bool MayInsert() const;

    bool IsTechnicalAccount() const { return technicalAccount_; }
    // The address a peer server that delivers through this record logged in
    // from; only its own users may organise what it delivers.
    void SetDeliveringPeer(const std::string& host);
    // Why a delivered cancel (values: the item it names, handles resolved)
    // may not remove object; empty when it may, or when this record takes
    // no deliveries.
    binding::UString CancelRefusal(const TwObject* object, const TwPropertyValueList& values) const;
    // The user the container belongs to (for busy ranges the one the URL
    // names).
    const binding::UString& GetContainerUid() const { return containerUid_; }
    // The uid the container was opened with; the view's cache is keyed by it,
    // so a plain uid never finds what a busy-range URL opened.
    const binding::UString& GetOpenedUid() const { return openedUid_; }
    const binding::UString& GetBaseName() const { return baseName_; }

private:
    TwStoredContainer* base_;
    TwStoredContainer* timeZones_;
    TwScheduleServer* server_;
    const TwTimeZone* viewTimeZone_ = nullptr;
    bool technicalAccount_ = false;
    // The viewer is the account other calendars deliver as: it reads the
    // users (to find a recipient) but writes none of them.
    bool deliveryAccount_ = false;
    bool interoperation_;
    binding::UString containerUid_;
    binding::UString openedUid_;
    binding::UString baseName_;

    // Handlers first: they are destroyed after the filters that use them.
    std::unique_ptr<TwItemClassHandler> classHandler_;
    std::unique_ptr<TwRightsHandler> rightsHandler_;
    std::unique_ptr<TwClientTaskHandler> clientHandler_;
    std::unique_ptr<TwClassFilterContainer> classFilter_;
    std::unique_ptr<TwRightsFilterContainer> rightsFilter_;
    std::unique_ptr<TwClassFilterContainer> clientFilter_;
    std::unique_ptr<TwOccurrenceContainer> occurrence_;
};
