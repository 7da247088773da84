/*
 * Chooses between a leaf control's record sizes and its class defaults, converts units and texts,
 * and destroys the window the control made.
 */
#include "client/forms/FmxControlControl.h"

#include "client/forms/FmxLogicToPixel.h"

FmxControlControl::FmxControlControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                     const TwResId& id, uint16_t defaultType)
    : FmxControl(parent, list, handler, id, defaultType) {
    // Set before a concrete class reads its record, so a help flag in the record still overrides
    // it.
    SetWantsHelpId(true);
}

FmxControlControl::FmxControlControl(FmxControl* parent, FmxControlList& list) : FmxControl(parent, list) {
    SetWantsHelpId(true);
}

FmxControlControl::~FmxControlControl() {
    // Must not create here: the derived part, with its CreateControlWindow, is already gone.
    GetWindow(false).Destroy();
}

// The choice is made per direction, and a recorded 0 counts as given.
int32_t FmxControlControl::CalcPrefSize(bool vertical) {
    return GetRecordPref(vertical) != kUnset ? GetRecordPref(vertical) : DefaultPrefSize(vertical);
}

int32_t FmxControlControl::CalcMinSize(bool vertical) {
    return GetRecordMin(vertical) != kUnset ? GetRecordMin(vertical) : DefaultMinSize(vertical);
}

int32_t FmxControlControl::CalcMaxSize(bool vertical) {
    return GetRecordMax(vertical) != kUnset ? GetRecordMax(vertical) : DefaultMaxSize(vertical);
}

int32_t FmxControlControl::Units(bool vertical, int32_t units) {
    // Conversion would turn the marker into an ordinary pixel count, and a maximum would no longer
    // read as unlimited.
    if (units == kUnset) return kUnset;
    return vertical ? FmxLogicToPixel({0, units}).y : FmxLogicToPixel({units, 0}).x;
}

std::string FmxControlControl::ToWindowText(const binding::UString& text) {
    return text.ToBytes(binding::UString::kCharsetUtf8);
}

binding::UString FmxControlControl::FromWindowText(const std::string& text) {
    return binding::UString::FromBytes(text, binding::UString::kCharsetUtf8);
}

binding::UString FmxControlControl::TextOf(const TwValueHolder& value) {
    binding::UString text;
    (void)ExtractUString(value, text);  // another kind shows as empty, never reinterpreted
    return text;
}
