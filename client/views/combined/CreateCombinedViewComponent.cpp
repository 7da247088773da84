/*
 * Registers a creator under the combined view's address pattern, so the view can be made and
 * handed over as a plain TwFrameComponent.
 */
#include "client/views/combined/CreateCombinedViewComponent.h"

#include "client/frame/TwComponentFactory.h"
#include "client/views/combined/TwCombinedView.h"

std::unique_ptr<TwFrameComponent> CreateCombinedViewComponent(TwFrame& frame, const binding::UString& url) {
    return std::make_unique<TwCombinedView>(frame, url);
}

void RegisterCombinedView() {
    RegisterComponentFactory(TwCombinedView::kPattern, &CreateCombinedViewComponent);
}
