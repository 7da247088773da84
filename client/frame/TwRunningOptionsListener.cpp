/*
 * Registers with a state and leaves it again, unless that state died first and nulled state_.
 */
#include "client/frame/TwRunningOptionsListener.h"

#include "client/frame/TwRunningOptionsState.h"

TwRunningOptionsListener::TwRunningOptionsListener(TwRunningOptionsState* state) : state_(state) {
    if (state_ != nullptr) state_->AddListener(this);
}

TwRunningOptionsListener::~TwRunningOptionsListener() {
    if (state_ != nullptr) state_->RemoveListener(this);
}
