// A tab control built from form controls: a column (or, stacked, a row) of
// page selectors, a separator line and a stack of pages, laid out by a
// table of three cells. The selectors are radio buttons in a table of
// buttons-per-row columns, or the items of a tool box in tab-bar mode. A
// page-change link hears each pick before the page switches.
//
// A record without pages builds no stack and no selectors: such a control
// shows and selects nothing.
#pragma once

#include <functional>
#include <vector>

#include "client/forms/FmxTableControl.h"

class FmxRadioButtonControl;
class FmxVToolBoxControl;
class FmxZOrderControl;

class FmxHTabControl : public FmxTableControl {
public:
    static constexpr uint16_t kType = 408;
    // A record id without a type names a tab control's record.
    static constexpr uint16_t kDefaultType = 407;
    static constexpr uint16_t kNoPage = 0xFFFF;

    using PageChangeLink = std::function<void(FmxHTabControl&)>;

    FmxHTabControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                   bool readNow);
    ~FmxHTabControl() override;

    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kHTab; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kHTab || FmxTableControl::IsKindOf(tag); }
    binding::UString GetClassName() const override { return u"FmxHTabControl"; }

    // Shows page index and marks its selector; nothing for the current page
    // or an index past the last page.
    void SelectPage(uint16_t index);
    void SetPageChangeLink(PageChangeLink link) { pageChange_ = std::move(link); }

    uint16_t GetCurrentPage() const { return current_; }
    // The page the user picked last, set just before the page switches.
    uint16_t GetChosenPage() const { return chosen_; }
    FmxZOrderControl* GetPageStack() const { return stack_; }
    uint16_t GetPageCount() const;
    bool IsTabBarMode() const { return tabBar_; }
    uint16_t GetButtonsPerRow() const { return perRow_; }
    // The selector table of radio mode (null in tab-bar mode or without pages).
    FmxTableControl* GetButtonTable() const { return buttonTable_; }
    FmxVToolBoxControl* GetToolBox() const { return toolBox_; }
    FmxRadioButtonControl* GetRadioButton(uint16_t index) const;

    // A page title as compared with a selector text: without "~" marks.
    static binding::UString WithoutMarks(const binding::UString& text);

private:
    void ReadOwnPart(FmxRecordReader& reader);
    // Picks every page whose title is text.
    void Pick(const binding::UString& text);
    void GiveHelpIds();

    uint16_t current_ = 0;
    uint16_t perRow_ = 1;
    uint16_t chosen_ = kNoPage;
    bool tabBar_ = false;
    bool helpIdsGiven_ = false;
    PageChangeLink pageChange_;
    // The parts are owned by the table's cells.
    FmxZOrderControl* stack_ = nullptr;
    FmxTableControl* buttonTable_ = nullptr;
    FmxVToolBoxControl* toolBox_ = nullptr;
    std::vector<FmxRadioButtonControl*> radios_;
    std::vector<binding::UString> titles_;
};
