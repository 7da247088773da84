/*
 * Builds a dialog's root cell by setting its flags and margins, then reading its record if asked
 * to; layout is left to the base cell.
 */
#include "client/forms/FmxTopWindowControl.h"

#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxRecordReader.h"

FmxTopWindowControl::FmxTopWindowControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                         const TwResId& id, bool readNow)
    : FmxCellControl(parent, list, handler, id, kType) {
    SetWantsHelpId(true);
    SetReserved(true);
    const gui::Point margin = FmxLogicToPixel({6, 6});
    SetMargins(false, margin.x, margin.x);
    SetMargins(true, margin.y, margin.y);
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            // The shared parts precede the title flags in the record, so these reads must keep
            // their order.
            ReadControlPart(r);
            ReadCellPart(r);
            if (r.Flags() & 0x0001) title_ = r.Text();
        });
    }
}

FmxTopWindowControl::~FmxTopWindowControl() = default;
