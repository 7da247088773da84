#include "client/frame/TwFrameComponent.h"

#include "client/frame/TwFrame.h"

TwFrameComponent::TwFrameComponent(TwFrame& frame) : selfLink_(tools::Make<SelfLink>(this)), frame_(frame) {}

TwFrameComponent::~TwFrameComponent() {
    selfLink_->Clear();
}

binding::UString TwFrameComponent::GetURL() const {
    return frame_.GetCurrentURL();
}
