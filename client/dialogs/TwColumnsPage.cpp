/*
 * Moves column titles between two list boxes and turns the outcome back into Hidden and Position
 * values. A title is the only link between a list entry and its column: Load fills the boxes with
 * header texts and Store finds each column again by its text, which relies on distinct titles.
 * Bind has to come before Load, because Load fills the boxes that Bind fetched. The button
 * handlers rearrange entries and enable buttons; the configuration stays as it was until Store.
 */
#include "client/dialogs/TwColumnsPage.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/options/TwBrowserConfig.h"
#include "platform/gui/output_device.h"

using binding::Narrow;
using binding::UString;

namespace {

// A missing control gives an empty window, which the destructor recognises by IsEmpty.
gui::Window ColumnsChild(FmxControl* container, const char16_t* name) {
    FmxControl* control = container->FindChild(UString(name));
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

bool HasSelection(const gui::ListBox& list) {
    return list.GetSelectEntryPos() != gui::kListNone;
}

// A column whose title is empty or blanks (the marker column) is no
// choice: the lists leave it out and a store leaves it as it is.
bool IsChoice(const std::string& title) {
    return title.find_first_not_of(" \t") != std::string::npos;
}

}  // namespace

TwColumnsPage::TwColumnsPage(const TwResourcePairTable* names) : names_(names) {}

TwColumnsPage::~TwColumnsPage() {
    // The windows belong to the form and may outlive the page.
    if (!selected_.IsEmpty()) selected_.SetSelectHandler(nullptr);
    for (gui::Window* button : {&add_, &remove_, &up_, &down_}) {
        if (!button->IsEmpty()) button->SetClickHandler(nullptr);
    }
}

void TwColumnsPage::Bind(FmxControl* container) {
    if (container == nullptr) return;
    possible_ = gui::ListBox::From(ColumnsChild(container, u"!PossibleCollumns"));
    selected_ = gui::ListBox::From(ColumnsChild(container, u"!SelectedCollumns"));
    add_ = ColumnsChild(container, u"!AddCollumn");
    remove_ = ColumnsChild(container, u"!RemoveCollumn");
    up_ = ColumnsChild(container, u"!CollumnUp");
    down_ = ColumnsChild(container, u"!CollumnDown");
    autoSize_ = gui::CheckBox::From(ColumnsChild(container, u"!AutomaticCollumnSize"));
    // These handlers capture this, so the destructor has to take them out again.
    selected_.SetSelectHandler([this] { OnSelectedListSelect(); });
    add_.SetClickHandler([this] { OnAddClicked(); });
    remove_.SetClickHandler([this] { OnRemoveClicked(); });
    up_.SetClickHandler([this] { OnUpClicked(); });
    down_.SetClickHandler([this] { OnDownClicked(); });
}

void TwColumnsPage::Load(TwBrowserConfig* config, bool fit, FmxControl* form) {
    // Without a form there are no list controls to resize, so the measuring is dropped as well.
    fit = fit && form != nullptr;
    config_ = config;
    possible_.Clear();
    selected_.Clear();
    int32_t widest = 0;
    if (config_ != nullptr) {
        // The title is kept because MoveBetween and UpdateRemove compare entries with it to hold
        // that column in the right list.
        if (names_ != nullptr) createHeader_ = config_->GetCreateFieldHeader(names_);
        std::unique_ptr<gui::OutputDevice> device;
        if (fit) {
            device = std::make_unique<gui::OutputDevice>(possible_);
            // Text is measured in the list's own font; widths taken in another font would not
            // match what the box draws.
            device->SetFont(possible_.GetFont());
        }
        std::vector<std::pair<uint16_t, std::string>> shown;
        for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
            const TwBrowserColumnConfig& column = *config_->Columns.At(i);
            std::string text = Narrow(config_->GetColumnHeaderText(column, names_));
            if (!IsChoice(text)) continue;
            if (device != nullptr) widest = std::max(widest, device->GetTextSize(text).width);
            if (column.Hidden != 0) {
                (void)possible_.InsertEntry(text);
            } else {
                shown.emplace_back(column.Position, std::move(text));
            }
        }
        // Columns come in configuration order, not display order, so the shown ones are collected
        // and sorted by Position before they are inserted. The stable sort leaves columns with
        // equal positions in configuration order.
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [position, text] : shown) (void)selected_.InsertEntry(text);
    }
    autoSize_.SetChecked(config_ != nullptr && config_->AutoSize != 0);
    // The right list is given a selection only when the left one has no entry to select, so the
    // buttons start out ready for one side.
    possible_.SelectEntryPos(0);
    if (!HasSelection(possible_)) {
        selected_.SelectEntryPos(0);
        add_.Enable(false);
    } else {
        add_.Enable(true);
    }
    UpdateRemove();
    UpdateUpDown();
    if (fit && widest > 0) {
        // Both sides of the list's frame.
        const gui::Size outer = possible_.GetSize();
        const gui::Size inner = possible_.GetOutputSize();
        // The frame is added to the text width, plus 4 more. With a widest title of 120, an outer
        // width of 100 and an inner width of 96 this gives 120 + 4 + 4 = 128. The max keeps a
        // negative difference from narrowing the list.
        const int32_t width = widest + std::max(outer.width - inner.width, 0) + 2 * 2;
        for (const char16_t* name : {u"!PossibleCollumns", u"!SelectedCollumns"}) {
            FmxControl* list = form->FindChild(UString(name));
            if (list != nullptr) {
                // The old minimum is raised if the titles need more, but it is not lowered; the
                // old maximum is passed on unchanged.
                list->SetRecordSizes(false, std::max(width, list->GetRecordMin(false)), list->GetRecordMax(false),
                                     width);
            }
        }
    }
}

bool TwColumnsPage::Store() {
    if (config_ == nullptr) return false;
    // The shown columns that are no choice keep their places; the listed
    // ones take the others in list order.
    std::vector<uint16_t> kept;
    for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
        const TwBrowserColumnConfig& column = *config_->Columns.At(i);
        if (column.Hidden == 0 && !IsChoice(Narrow(config_->GetColumnHeaderText(column, names_)))) {
            kept.push_back(column.Position);
        }
    }
    // Turns an index in the right list into a position by counting only those not in kept, so kept
    // must be complete before the first call. With kept holding 0 and 2, index 0 gives 1, index 1
    // gives 3 and index 2 gives 4.
    const auto place = [&kept](uint16_t listed) {
        uint16_t position = 0;
        for (;; ++position) {
            if (std::find(kept.begin(), kept.end(), position) != kept.end()) continue;
            if (listed-- == 0) return position;
        }
    };
    bool changed = false;
    for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
        TwBrowserColumnConfig& column = *config_->Columns.At(i);
        const std::string text = Narrow(config_->GetColumnHeaderText(column, names_));
        if (!IsChoice(text)) continue;
        // Only the right list is asked: a title that is not in it counts as hidden, so the left
        // list need not be read.
        const uint16_t listed = selected_.GetEntryPos(text);
        if (listed != gui::kListNone) {
            const uint16_t pos = place(listed);
            if (column.Hidden != 0) {
                column.Hidden = 0;
                changed = true;
            }
            if (column.Position != pos) {
                column.Position = pos;
                changed = true;
            }
        } else if (column.Hidden == 0) {
            // Position is left alone when a column becomes hidden.
            column.Hidden = 1;
            changed = true;
        }
    }
    const uint8_t autoSize = autoSize_.IsChecked() ? 1 : 0;
    if (config_->AutoSize != autoSize) {
        config_->AutoSize = autoSize;
        changed = true;
    }
    return changed;
}

void TwColumnsPage::OnSelectedListSelect() {
    const uint16_t pos = selected_.GetSelectEntryPos();
    // Without a selection Up and Down keep their state, which does no harm because MoveSelected
    // returns early in that case.
    if (pos != gui::kListNone) {
        down_.Enable(pos + 1 < selected_.GetEntryCount());
        up_.Enable(pos > 0);
    }
    UpdateRemove();
}

void TwColumnsPage::OnAddClicked() {
    MoveBetween(possible_, selected_, true);
}

void TwColumnsPage::OnRemoveClicked() {
    MoveBetween(selected_, possible_, false);
    // MoveBetween enables Remove as soon as anything is selected; this second step disables it
    // again if the selection has landed on the column that must stay.
    UpdateRemove();
}

void TwColumnsPage::MoveBetween(gui::ListBox& from, gui::ListBox& to, bool adding) {
    const uint16_t pos = from.GetSelectEntryPos();
    if (pos == gui::kListNone) return;
    // The fixed column is recognised by its title. An empty createHeader_ means that no column is
    // held back.
    if (!adding && selected_.GetEntry(pos) == Narrow(createHeader_) && !createHeader_.IsEmpty()) return;
    // The entry is copied before it is removed, while pos still refers to it. InsertEntry reports
    // where the entry ended up, and that is the place to select.
    const uint16_t at = to.InsertEntry(from.GetEntry(pos));
    to.SelectEntryPos(at);
    (adding ? remove_ : add_).Enable(true);
    from.RemoveEntry(pos);
    const uint16_t count = from.GetEntryCount();
    // The selection stays at the same index or falls back to the new last entry: removing index 4
    // of 5 entries leaves 4, so index 3 is selected.
    if (count > 0) from.SelectEntryPos(std::min<uint16_t>(pos, static_cast<uint16_t>(count - 1)));
    (adding ? add_ : remove_).Enable(HasSelection(from));
    UpdateUpDown();
}

void TwColumnsPage::MoveSelected(int delta) {
    const uint16_t pos = selected_.GetSelectEntryPos();
    if (pos == gui::kListNone) return;
    // The sum is an int, so moving up from index 0 gives -1 and is turned away below instead of
    // wrapping to a large unsigned value.
    const int target = pos + delta;
    if (target < 0 || target >= selected_.GetEntryCount()) return;
    const std::string text = selected_.GetEntry(pos);
    selected_.RemoveEntry(pos);
    const uint16_t at = selected_.InsertEntry(text, static_cast<uint16_t>(target));
    selected_.SelectEntryPos(at);
    UpdateUpDown();
}

// With three entries, index 0 enables only Down, index 1 enables both and index 2 only Up; without
// a selection both are disabled.
void TwColumnsPage::UpdateUpDown() {
    const uint16_t pos = selected_.GetSelectEntryPos();
    const bool any = pos != gui::kListNone;
    up_.Enable(any && pos > 0);
    down_.Enable(any && pos + 1 < selected_.GetEntryCount());
}

void TwColumnsPage::UpdateRemove() {
    const uint16_t pos = selected_.GetSelectEntryPos();
    // An empty createHeader_ matches no entry here, since Load leaves blank titles out of both
    // lists.
    remove_.Enable(pos != gui::kListNone && selected_.GetEntry(pos) != Narrow(createHeader_));
}
