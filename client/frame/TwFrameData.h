// What a frame keeps beside its fields: the delayed open, the client data
// views its components connected, copies of its filter and search options
// (to see changes), its kind flags, the chain shared with the whole window,
// its data view and its online dispatcher. Owned by the frame.
#pragma once

#include <cstdint>
#include <memory>

#include "client/frame/TwClientQueryWeaks.h"
#include "client/frame/TwDispatchChain.h"
#include "client/frame/TwOnlineDispatcher.h"
#include "client/session/LocalDataView.h"
#include "core/values/TwObject.h"
#include "platform/binding/ustring.h"
#include "platform/gui/timer.h"

class TwFrameData {
public:
    // Kind flag: the frame is activated transiently (the beamer).
    static constexpr uint16_t kTransient = 1;

    // sharedChainOwner hears the shared chain's status update requests.
    TwFrameData(TwStatusUpdateRequester* sharedChainOwner, LocalDataViewRef dataView)
        : sharedChain(sharedChainOwner), dataView(std::move(dataView)), online(this->dataView) {}
    TwFrameData(const TwFrameData&) = delete;
    TwFrameData& operator=(const TwFrameData&) = delete;

    std::unique_ptr<gui::Timer> openTimer;  // made by the first delayed open
    binding::UString pendingURL;
    binding::UString pendingTarget;
    TwClientQueryWeaks dataViews;  // weak references to connected client data views
    TwObject::Ptr searchCopy;
    TwObject::Ptr filterCopy;
    uint16_t kindFlags = 0;
    TwDispatchChain sharedChain;
    LocalDataViewRef dataView;
    TwOnlineDispatcher online;
};
