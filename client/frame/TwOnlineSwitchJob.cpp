/*
 * Gives the data view a new callback as its reference, which switches it over, then has the online
 * command's state asked for again.
 */
#include "client/frame/TwOnlineSwitchJob.h"

#include "client/frame/TwSynchronizeCallback.h"
#include "core/remote/XSynchronizeCallback.h"

TwOnlineSwitchJob::TwOnlineSwitchJob(LocalDataViewRef dataView, tools::Ref<TwOnlineDispatcher::SelfLink> dispatcher)
    : dataView_(std::move(dataView)), dispatcher_(std::move(dispatcher)) {}

TwOnlineSwitchJob::~TwOnlineSwitchJob() = default;

void TwOnlineSwitchJob::Run() {
    // Held in a member, not a local, so the job keeps its hold after Run returns.
    callback_ = tools::Make<TwSynchronizeCallback>();
    if (dataView_.object != nullptr) {
        binding::Reference<XSynchronizeCallback> callback;
        QueryXSynchronizeCallback(callback, static_cast<XSynchronizeCallback*>(callback_.get()));
        dataView_.object->setReference(binding::Reference<binding::XInterface>(callback.get()));
    }
    // The dispatcher may have died between posting and running.
    if (dispatcher_ && dispatcher_->Get() != nullptr) dispatcher_->Get()->Invalidate(TwOnlineDispatcher::kOnline);
}
