/*
 * Builds a paged control from a record and keeps its selectors and its shown page in step. A
 * user's selection reaches Pick as a text, which is matched against the page titles and handed to
 * SelectPage, and that shows the page and marks its selector. The titles, the radio buttons and
 * the children of the stack share the page index, so they must be filled together. The first
 * placement also hands out the selectors' help ids.
 */
#include "client/forms/FmxHTabControl.h"

#include <algorithm>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxFixedLineControl.h"
#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxRadioButtonControl.h"
#include "client/forms/FmxRecordReader.h"
#include "client/forms/FmxTabPageControl.h"
#include "client/forms/FmxVToolBoxControl.h"
#include "client/forms/FmxZOrderControl.h"
#include "platform/gui/radio_button.h"
#include "platform/gui/tool_box.h"

namespace {

// Gap between selectors, line and pages, in form units.
constexpr int32_t kGap = 3;

}  // namespace

FmxHTabControl::FmxHTabControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                               const TwResId& id, bool readNow)
    : FmxTableControl(parent, list, handler, id, false, kDefaultType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            ReadOwnPart(r);
        });
    }
}

FmxHTabControl::~FmxHTabControl() = default;

binding::UString FmxHTabControl::WithoutMarks(const binding::UString& text) {
    std::u16string out;
    for (int32_t i = 0; i < text.Length(); ++i) {
        // The mark is dropped wherever it stands, so "~General" and "Gen~eral" both compare as
        // "General".
        if (text.At(i) != u'~') out.push_back(text.At(i));
    }
    return binding::UString(std::move(out));
}

void FmxHTabControl::ReadOwnPart(FmxRecordReader& r) {
    const uint16_t flags = r.Flags();
    if (flags & 0x0001) perRow_ = r.Word();
    if (flags & 0x0002) tabBar_ = r.Flag();
    bool stacked = false;
    if (flags & 0x0004) stacked = r.Flag();
    // The row length serves below as a divisor and as a column count, so 0 is refused here in both
    // selector modes.
    if (perRow_ == 0) {
        r.Fail("a horizontal tab control has 0 buttons per row");
        return;
    }
    // Stacked, the three cells stand one below the other in a single column; otherwise they stand
    // side by side.
    const uint16_t columns = stacked ? 1 : 3;
    std::string why;
    if ((flags & 0x0008) == 0) {
        (void)SetUpGrid(columns, why);  // no pages: an empty control
        return;
    }
    const uint16_t n = r.Count(FmxRecordReader::kHeaderSize);
    // A failed count leaves before any part is made, so stack_ stays null and the control behaves
    // like one without pages.
    if (r.Failed()) return;
    FmxControlList& list = GetControlList();
    auto stack = std::make_unique<FmxZOrderControl>(this, list, GetHandler(), TwResId(0), false);
    stack_ = stack.get();
    std::unique_ptr<FmxVToolBoxControl> toolBox;
    std::unique_ptr<FmxTableControl> buttons;
    if (tabBar_) {
        toolBox = std::make_unique<FmxVToolBoxControl>(this, list);
        toolBox_ = toolBox.get();
        // The handler runs later, when the local pointer has been moved away, so it reaches the
        // box through the member. It passes the item's text rather than its id, so that both
        // selector modes share the matching in Pick.
        toolBox->SetSelectHandler([this] {
            const gui::ToolBox box = gui::ToolBox::From(toolBox_->PeekWindow());
            Pick(binding::UString::FromBytes(box.GetItemText(box.GetCurItemId()), binding::UString::kCharsetUtf8));
        });
    } else {
        buttons = std::make_unique<FmxTableControl>(this, list, GetHandler(), TwResId(0), false);
        buttonTable_ = buttons.get();
    }
    for (uint16_t i = 0; i < n; ++i) {
        std::unique_ptr<FmxControl> page = r.Child(stack_, list, GetHandler());
        if (r.Failed()) return;
        if (page == nullptr) continue;  // a type without a creator gives no page
        // A page of another type gets an empty title instead of none, which keeps the index in
        // titles_ equal to the one in the stack.
        binding::UString title;
        if (page->IsKindOf(FmxTypeTag::kTabPage)) title = static_cast<FmxTabPageControl&>(*page).GetTitle();
        stack_->AddChild(std::move(page));
        titles_.push_back(title);
        if (!tabBar_) {
            auto radio = std::make_unique<FmxRadioButtonControl>(buttonTable_, list);
            radio->SetLabel(title);
            radios_.push_back(radio.get());
            buttonTable_->AddCell(std::move(radio));
        }
    }
    if (tabBar_) {
        toolBox->SetItems(titles_);
        AddCell(std::move(toolBox));
    } else {
        // Fills the last row with empty cells: 5 buttons at 3 per row get one filler. The fillers
        // are not entered in radios_, so an index there is still a page index.
        while (buttonTable_->GetChildCount() % perRow_ != 0)
            buttonTable_->AddCell(std::make_unique<FmxCellControl>(buttonTable_, list));
        if (!buttonTable_->SetUpGrid(perRow_, why)) {
            r.Fail(why);
            return;
        }
        AddCell(std::move(buttons));
    }
    // The casts here and below rely on the order of the AddCell calls: the selectors are child 0
    // and the line is child 1.
    auto* selectors = static_cast<FmxCellControl*>(GetChild(0));
    selectors->SetGrowth(false, 100);
    selectors->SetGrowth(true, 0);
    selectors->SetLimit(false, false);
    selectors->SetLimit(true, false);
    selectors->SetAlignment(false, FmxCellControl::kAlignStart);
    selectors->SetAlignment(true, FmxCellControl::kAlignStart);
    AddCell(std::make_unique<FmxFixedLineControl>(this, list, !stacked));
    auto* line = static_cast<FmxCellControl*>(GetChild(1));
    line->SetAlignment(false, FmxCellControl::kAlignCentre);
    line->SetAlignment(true, FmxCellControl::kAlignStart);
    AddCell(std::move(stack));
    if (!SetUpGrid(columns, why)) {
        r.Fail(why);
        return;
    }
    // The page stack takes all extra room.
    const gui::Point gap = FmxLogicToPixel({kGap, kGap});
    SetSpacing(stacked, stacked ? gap.y : gap.x);
    // Weight 0 goes to the selectors and the line along the axis on which the three parts follow
    // each other; across it, the single row or column gets weight 1.
    SetWeight(stacked, 0, 0);
    SetWeight(stacked, 1, 0);
    SetWeight(!stacked, 0, 1);
    for (FmxRadioButtonControl* radio : radios_) {
        radio->SetSelectLink([this](FmxRadioButtonControl& button) {
            Pick(binding::UString::FromBytes(button.PeekWindow().GetText(), binding::UString::kCharsetUtf8));
        });
    }
    // This agrees with current_ starting at 0. SelectPage ignores a call for the current page, so
    // it would not mark the first button.
    if (!radios_.empty()) radios_.front()->SetCheckedMember(true);
}

uint16_t FmxHTabControl::GetPageCount() const {
    return stack_ != nullptr ? static_cast<uint16_t>(stack_->GetChildCount()) : 0;
}

FmxRadioButtonControl* FmxHTabControl::GetRadioButton(uint16_t index) const {
    return index < radios_.size() ? radios_[index] : nullptr;
}

void FmxHTabControl::Pick(const binding::UString& text) {
    // The marks come off both texts, so a title matches whether or not the selector's text carries
    // them.
    const binding::UString wanted = WithoutMarks(text);
    // Every page of that title is visited; the last one stays shown.
    for (uint16_t i = 0; i < titles_.size(); ++i) {
        if (WithoutMarks(titles_[i]) != wanted) continue;
        // Set before the link runs, so that the link can read the new page from GetChosenPage
        // while GetCurrentPage still gives the old one. The link is called even if the picked page
        // is already shown, because only SelectPage tests for that.
        chosen_ = i;
        if (pageChange_) pageChange_(*this);
        SelectPage(i);
    }
}

void FmxHTabControl::SelectPage(uint16_t index) {
    if (index == current_ || stack_ == nullptr || index >= GetPageCount()) return;
    stack_->ShowChild(stack_->GetChild(index));
    if (tabBar_) {
        gui::ToolBox box = gui::ToolBox::From(toolBox_->GetWindow(true));
        // Item ids are page indexes plus one: going from page 0 to page 2 checks item 3 and clears
        // item 1. The old index is needed here, so current_ changes last, and the early return for
        // an unchanged index keeps the second call from clearing the item just checked.
        box.CheckItem(static_cast<uint16_t>(index + 1), true);
        box.CheckItem(static_cast<uint16_t>(current_ + 1), false);
    } else if (FmxRadioButtonControl* radio = GetRadioButton(index)) {
        gui::RadioButton::From(radio->GetWindow(true)).SetChecked(true);
    }
    current_ = index;
}

void FmxHTabControl::GiveHelpIds() {
    FmxFormServices* services = FmxFormServices::Get();
    const uint16_t pages = GetPageCount();
    if (tabBar_) {
        gui::ToolBox box = gui::ToolBox::From(toolBox_->GetWindow(true));
        const uint16_t items = std::min(box.GetItemCount(), pages);
        // The test comes before the decrement, so the unsigned index runs from the last item down
        // to 0 without wrapping, and a count of 0 skips the loop.
        for (uint16_t i = items; i-- > 0;) {
            const binding::UString path = stack_->GetChild(i)->GetHelpPath();
            box.SetItemHelpId(static_cast<uint16_t>(i + 1), services != nullptr ? services->LookupHelpId(path) : 0);
        }
        return;
    }
    for (uint16_t i = pages; i-- > 0;) {
        FmxRadioButtonControl* radio = GetRadioButton(i);
        if (radio == nullptr) continue;
        const binding::UString path = stack_->GetChild(i)->GetHelpPath();
        radio->GetWindow(true).SetHelpId(services != nullptr ? services->LookupHelpId(path) : 0);
    }
}

void FmxHTabControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    if (!helpIdsGiven_ && stack_ != nullptr) GiveHelpIds();
    // Set even without a stack: only the constructor's read makes one, so none can appear later.
    helpIdsGiven_ = true;
    FmxTableControl::PlaceWindow(vertical, pos, size);
}
