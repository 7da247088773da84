// A list of entries bound to a property: with value strings, entry i stores
// value string i; without them the form's value translator gives the texts
// and maps them to the property's code (or, with the string-values flag,
// to its stored string). The combo box shares the lists and the mapping.
#pragma once

#include <vector>

#include "client/forms/FmxControlControl.h"

class FmxListBoxControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 417;

    FmxListBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                      bool readNow);
    FmxListBoxControl(FmxControl* parent, FmxControlList& list);

    // A drop-down box keeps the height the layout gave it (one line) and
    // opens its list to 80 form units.
    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kListBox; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kListBox || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxListBoxControl"; }
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

    // Puts the entry texts, or the translator's texts, into the window.
    virtual void FillEntries();

    const std::vector<binding::UString>& GetEntryTexts() const { return entryTexts_; }
    const std::vector<binding::UString>& GetValueStrings() const { return valueStrings_; }
    bool IsDropDown() const { return dropDown_; }
    bool GetBoxOption() const { return boxOption_; }

protected:
    // The combo box's constructor: box option on by default.
    FmxListBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                      bool readNow, uint16_t defaultType, bool boxOption);

    int32_t DefaultPrefSize(bool vertical) override;
    int32_t DefaultMinSize(bool vertical) override { return Units(vertical, vertical ? 12 : 30); }
    int32_t DefaultMaxSize(bool vertical) override;

    uint32_t GetStyle() const;
    // The text the user chose, and showing a text as the choice.
    virtual std::string CurrentText();
    virtual void ShowText(const std::string& text);
    // The texts to fill in: the entry texts or the translator's.
    std::vector<binding::UString> FillTexts();

private:
    void ReadOwnPart(FmxRecordReader& reader);

    bool dropDown_ = false;
    std::vector<binding::UString> valueStrings_;
    std::vector<binding::UString> entryTexts_;
    bool stringValues_ = false;
    bool styleOption_ = true;
    bool boxOption_ = false;
};
