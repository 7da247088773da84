/*
 * Ties a component to its frame and gives outside holders a self link that is emptied when the
 * component dies. Also turns the exceptions of a last store into an outcome and a reason.
 */
#include "client/frame/TwFrameComponent.h"

#include <exception>

#include "client/frame/TwFrame.h"
#include "client/session/TwCantConnectException.h"
#include "platform/binding/exceptions.h"

TwFrameComponent::TwFrameComponent(TwFrame& frame) : selfLink_(tools::Make<SelfLink>(this)), frame_(frame) {}

TwFrameComponent::~TwFrameComponent() {
    selfLink_->Clear();
}

binding::UString TwFrameComponent::GetURL() const {
    return frame_.GetCurrentURL();
}

TwFrameComponent::StoreOutcome TwFrameComponent::StoreForQuit(const std::function<void()>& store,
                                                              std::string& reason) {
    try {
        store();
        return StoreOutcome::kStored;
    } catch (const TwCantConnectException& e) {
        reason = e.what();
    } catch (const binding::RbSystemException& e) {
        reason = e.what();
    } catch (const std::exception& e) {
        reason = e.what();
        return StoreOutcome::kRefused;
    }
    // Reached from the first two handlers only, the general one having returned kRefused itself.
    // An exception outside all three types passes on to the caller.
    return StoreOutcome::kUnreachable;
}
