/*
 * Offers a choice of texts and translates between the chosen text and the property's value. The
 * texts come from the record or, failing that, from the translator. SetValue turns a value into a
 * text and selects it through ShowText; GetValue takes CurrentText and maps it back. Those two
 * text methods are virtual, so a derived control with another kind of window can reuse the
 * mapping.
 */
#include "client/forms/FmxListBoxControl.h"

#include "client/forms/FmxControlList.h"
#include "client/forms/FmxRecordReader.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/list_box.h"

namespace {

constexpr uint32_t kStyle = 0x80000008;
constexpr uint32_t kDropDownStyle = 0x88000008;
constexpr uint32_t kStyleOption = 0x04000000;
// How tall a drop-down box is while its list is open, field included.
constexpr int32_t kOpenHeight = 80;

}  // namespace

FmxListBoxControl::FmxListBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                     const TwResId& id, bool readNow)
    : FmxListBoxControl(parent, list, handler, id, readNow, kType, false) {}

// The box option gets its default before the record is read, so a record that carries the option
// replaces it and one that does not leaves it alone.
FmxListBoxControl::FmxListBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                     const TwResId& id, bool readNow, uint16_t defaultType, bool boxOption)
    : FmxControlControl(parent, list, handler, id, defaultType), boxOption_(boxOption) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            ReadOwnPart(r);
        });
    }
}

FmxListBoxControl::FmxListBoxControl(FmxControl* parent, FmxControlList& list) : FmxControlControl(parent, list) {}

void FmxListBoxControl::ReadOwnPart(FmxRecordReader& r) {
    const uint16_t flags = r.Flags();
    // The fields are read one after another without offsets, so these tests must keep their order;
    // a swapped or dropped read would shift everything after it.
    if (flags & 0x0001) entryTexts_ = r.TextList();
    if (flags & 0x0002) valueStrings_ = r.TextList();
    if (flags & 0x0004) dropDown_ = r.Flag();
    if (flags & 0x0008) stringValues_ = r.Flag();
    if (flags & 0x0010) styleOption_ = r.Flag();
    if (flags & 0x0020) boxOption_ = r.Flag();
}

int32_t FmxListBoxControl::DefaultPrefSize(bool vertical) {
    return vertical ? Units(true, dropDown_ ? 12 : 50) : Units(false, 50);
}

int32_t FmxListBoxControl::DefaultMaxSize(bool vertical) {
    // A drop-down's default minimum, preferred and maximum heights are all 12 units, which fixes
    // the closed box at one line. A plain list prefers 50 and sets no maximum.
    return vertical && dropDown_ ? Units(true, 12) : kUnset;
}

void FmxListBoxControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    FmxControlControl::PlaceWindow(vertical, pos, size);
    if (!vertical || !dropDown_) return;
    // The open height sizes the list that drops down; the closed box keeps
    // the one line the layout gave it, so it never covers the controls below.
    const gui::Window window = PeekWindow();
    // The combo box control inherits this method, so the window is tried as either kind; if
    // neither fits, no height is set.
    if (gui::ListBox list = gui::ListBox::From(window); !list.IsEmpty()) {
        list.SetDropDownHeight(Units(true, kOpenHeight));
    } else if (gui::ComboBox combo = gui::ComboBox::From(window); !combo.IsEmpty()) {
        combo.SetDropDownHeight(Units(true, kOpenHeight));
    }
}

uint32_t FmxListBoxControl::GetStyle() const {
    return (dropDown_ ? kDropDownStyle : kStyle) | (styleOption_ ? kStyleOption : 0);
}

gui::Window FmxListBoxControl::CreateControlWindow() {
    gui::ListBox box = gui::ListBox::Create(GetParentWindow(), GetStyle());
    if (box.GetEntryCount() == 0) {
        for (const auto& text : FillTexts()) box.InsertEntry(ToWindowText(text));
    }
    if (boxOption_) box.SetOption(true);
    return box;
}

std::vector<binding::UString> FmxListBoxControl::FillTexts() {
    if (!entryTexts_.empty()) return entryTexts_;
    std::vector<binding::UString> texts;
    GetControlList().GetTranslator().GetValueTexts(texts, GetName());
    return texts;
}

void FmxListBoxControl::FillEntries() {
    gui::ListBox box = gui::ListBox::From(GetWindow(true));
    // Clearing first lets this be called again without doubling the entries.
    box.Clear();
    for (const auto& text : FillTexts()) box.InsertEntry(ToWindowText(text));
}

std::string FmxListBoxControl::CurrentText() {
    return gui::ListBox::From(GetWindow(true)).GetSelectEntry(0);
}

void FmxListBoxControl::ShowText(const std::string& text) {
    gui::ListBox::From(GetWindow(true)).SelectEntry(text, true);
}

void FmxListBoxControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    FmxValueTranslator& translator = GetControlList().GetTranslator();
    // With value strings the translator is not asked. For the strings "a", "b", "a" and the value
    // "a", entry 2 is selected and then entry 0, which stays. A value that matches nothing leaves
    // the choice as it was.
    if (!valueStrings_.empty()) {
        const binding::UString held = TextOf(value);
        // Last to first, so the lowest matching position is left showing.
        for (size_t i = valueStrings_.size(); i-- > 0;) {
            if (valueStrings_[i] == held && i < entryTexts_.size()) ShowText(ToWindowText(entryTexts_[i]));
        }
        return;
    }
    binding::UString text;
    if (stringValues_) {
        translator.ValueToText(text, GetName(), value);
    } else {
        uint16_t code = 0;
        if (!ExtractUInt16(value, code)) return;  // another kind keeps the choice
        translator.CodeToText(text, GetName(), code);
    }
    ShowText(ToWindowText(text));
}

TwValueHolder FmxListBoxControl::GetValue(FmxValueBinding& /*binding*/) {
    const binding::UString current = FromWindowText(CurrentText());
    TwValueHolder out;
    if (!entryTexts_.empty()) {
        // The search runs from the end, so among equal entry texts the last one decides. A text
        // that is not found, or an entry without a value string at its index, gives an empty
        // holder.
        for (size_t i = entryTexts_.size(); i-- > 0;) {
            if (entryTexts_[i] == current) {
                if (i < valueStrings_.size()) InsertUString(out, valueStrings_[i]);
                break;
            }
        }
        return out;
    }
    FmxValueTranslator& translator = GetControlList().GetTranslator();
    // This choice must mirror the one in SetValue: TextToValue undoes ValueToText, and TextToCode
    // undoes CodeToText.
    if (stringValues_) {
        translator.TextToValue(out, GetName(), current);
    } else {
        InsertUInt16(out, translator.TextToCode(GetName(), current));
    }
    return out;
}
