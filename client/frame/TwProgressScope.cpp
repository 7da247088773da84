/*
 * Casts the supplier both to a status indicator and to the desktop's own class, and picks how to
 * open and close the display by which cast succeeds.
 */
#include "client/frame/TwProgressScope.h"

#include "client/frame/TwProgressIndicator.h"
#include "core/values/TwResId.h"

TwProgressScope::TwProgressScope(const binding::Reference<binding::XInterface>& supplier, uint16_t textId)
    : indicator_(dynamic_cast<XStatusIndicator*>(supplier.get())),
      desktop_(dynamic_cast<TwProgressIndicator*>(supplier.get())) {
    // Tested first, since the desktop's object passes both casts and would drop a setText before
    // Start.
    if (desktop_ != nullptr) {
        desktop_->Start(TwResId(textId).LoadUString(), kProgressRange);
        return;
    }
    if (!indicator_) return;
    indicator_->setText(TwResId(textId).LoadUString());
    indicator_->setValue(0);
}

TwProgressScope::~TwProgressScope() {
    if (desktop_ != nullptr) {
        desktop_->End();
    } else if (indicator_) {
        indicator_->setText(binding::UString());
    }
}
