/*
 * Passes text and values on to the wrapped desktop indicator only between Start and End; outside
 * them, or with no indicator given, the calls do nothing.
 */
#include "client/frame/TwProgressIndicator.h"

#include <utility>

TwProgressIndicator::TwProgressIndicator(binding::Reference<desktop::XProgressIndicator> indicator)
    : indicator_(std::move(indicator)) {}

TwProgressIndicator::~TwProgressIndicator() { End(); }

void TwProgressIndicator::Start(const binding::UString& text, int32_t range) {
    if (!indicator_) return;
    indicator_->start(text, range);
    running_ = true;
}

void TwProgressIndicator::End() {
    if (!indicator_ || !running_) return;
    // Cleared before the call, so the destructor's End after an explicit one does nothing.
    running_ = false;
    indicator_->end();
}

void TwProgressIndicator::setText(const binding::UString& text) {
    if (indicator_ && running_ && !text.IsEmpty()) indicator_->setText(text);
}

void TwProgressIndicator::setValue(int32_t value) {
    if (indicator_ && running_) indicator_->setValue(value);
}
