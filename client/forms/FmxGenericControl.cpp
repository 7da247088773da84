/*
 * Hosts a window made by a caller-supplied function pointer: the constructors set default sizes
 * that a record may then replace, and window creation calls the stored creator with the parent
 * window and the stored argument, or yields an empty window if none is set.
 */
#include "client/forms/FmxGenericControl.h"

#include <string>

#include "client/forms/FmxRecordReader.h"
#include "platform/tools/diagnostics.h"

FmxGenericControl::FmxGenericControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                     const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kDefaultType) {
    SetRecordSizes(false, 0, kUnset, kDefaultPixels);
    SetRecordSizes(true, 0, kUnset, kDefaultPixels);
    if (readNow) ReadRecord([this](FmxRecordReader& r) { ReadControlPart(r); });
}

FmxGenericControl::FmxGenericControl(FmxControl* parent, FmxControlList& list) : FmxControlControl(parent, list) {
    SetRecordSizes(false, 0, kUnset, kDefaultPixels);
    SetRecordSizes(true, 0, kUnset, kDefaultPixels);
}

gui::Window FmxGenericControl::CreateControlWindow() {
    if (creator_ == nullptr) {
        // The warning is given once per control; later calls without a creator return the empty
        // window silently.
        if (reported_) return gui::Window();
        reported_ = true;
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "forms",
                        "generic control '" + ToWindowText(GetName()) + "' has no window creator; it stays empty");
        return gui::Window();
    }
    return creator_(GetParentWindow(), argument_);
}
