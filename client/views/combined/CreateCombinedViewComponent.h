// The creator the component registry holds for ".component:tw/cmbview*":
// a new combined view in frame, as the frame's component.
#pragma once

#include <memory>

#include "platform/binding/ustring.h"

class TwFrame;
class TwFrameComponent;

std::unique_ptr<TwFrameComponent> CreateCombinedViewComponent(TwFrame& frame, const binding::UString& url);
// Registers the creator; the library's start calls it.
void RegisterCombinedView();
