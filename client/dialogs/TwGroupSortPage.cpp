/*
 * Moves grouping or sort levels between a browser configuration and up to four rows of controls.
 * The calls build on each other: Bind creates and chains the rows, FillLists offers the columns,
 * Load shows the stored entries, and Store compares the rows with those entries and writes the
 * differences. Columns are shown by label, so names_ translates from property to label on the way
 * in and back again in Store.
 */
#include "client/dialogs/TwGroupSortPage.h"

#include <algorithm>
#include <string>

#include "client/forms/FmxControl.h"
#include "client/options/TwBrowserConfig.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwResId.h"

using binding::Narrow;
using binding::UString;

TwGroupSortPage::TwGroupSortPage(bool grouping, const TwResourcePairTable* names)
    : sort_(!grouping), names_(names) {}

// The click handler captures the page and has to go with it; each level removes its own select
// handler.
TwGroupSortPage::~TwGroupSortPage() {
    if (!clearAll_.IsEmpty()) clearAll_.SetClickHandler(nullptr);
}

void TwGroupSortPage::Bind(FmxControl* container) {
    if (container == nullptr) return;
    // The old levels must go before new ones are made: their destructors clear the select
    // handlers, which would otherwise wipe those just set on the same lists.
    levels_.clear();
    for (uint16_t n = 1; n <= levelCount_; ++n) {
        // The number is a single character, 1 giving "!group1", so this naming works for at most
        // nine levels.
        FmxControl* box = container->FindChild(UString(u"!group" + std::u16string(1, static_cast<char16_t>(u'0' + n))));
        levels_.push_back(std::make_unique<TwGroupSortLevel>(*this, box));
    }
    for (size_t i = 0; i + 1 < levels_.size(); ++i) levels_[i]->SetNext(levels_[i + 1].get());
    FmxControl* clear = container->FindChild(UString(u"!ClearAll"));
    clearAll_ = clear != nullptr ? clear->GetWindow(true) : gui::Window();
    if (!clearAll_.IsEmpty()) clearAll_.SetClickHandler([this] { OnClearAllClicked(); });
    noneText_ = TwResId(kNoneText).LoadUString();
}

void TwGroupSortPage::FillLists() {
    const std::string none = Narrow(noneText_);
    for (const auto& level : levels_) {
        gui::ListBox& list = level->GetList();
        list.Clear();
        (void)list.InsertEntry(none);
        list.SelectEntryPos(0);
    }
    // Without names or a configuration the lists keep just the none line.
    if (names_ == nullptr || config_ == nullptr) return;
    for (uint16_t i = 0; i < config_->Columns.Count(); ++i) {
        const TwBrowserColumnConfig& column = *config_->Columns.At(i);
        if ((sort_ ? column.Sortable : column.Groupable) == 0) continue;
        UString label;
        names_->FindFirst(label, column.Field);
        for (const auto& level : levels_) (void)level->GetList().InsertEntry(Narrow(label));
    }
}

void TwGroupSortPage::Load() {
    if (names_ == nullptr || config_ == nullptr || levels_.empty()) return;
    const TwSortInfxList& infos = sort_ ? config_->SortInfos : config_->ThreadInfos;
    const uint16_t shown = std::min<uint16_t>(infos.Count(), static_cast<uint16_t>(levels_.size()));
    for (uint16_t i = 0; i < shown; ++i) {
        TwGroupSortLevel& level = *levels_[i];
        UString label;
        names_->FindFirst(label, infos.At(i)->PropertyName);
        level.GetList().SelectEntry(Narrow(label));
        level.GetList().Enable(true);
        level.GetAscending().Enable(true);
        level.GetDescending().Enable(true);
        (infos.At(i)->Ascending != 0 ? level.GetAscending() : level.GetDescending()).SetChecked(true);
    }
    // The first unused level loses its directions and the later ones are cleared. Two stored
    // entries fill levels 0 and 1, level 2 is reset and level 3 cleared; with four or more entries
    // there is nothing to reset.
    if (shown < levels_.size()) levels_[shown]->ResetFrom();
}

bool TwGroupSortPage::Store() {
    if (names_ == nullptr || config_ == nullptr) return false;
    // Copied before any edit, because the open groups are later checked against the old levels.
    const TwSortInfxList before = config_->ThreadInfos;
    TwSortInfxList& infos = sort_ ? config_->SortInfos : config_->ThreadInfos;
    // The length before editing: levels below it overwrite an entry, later ones append. The first
    // empty level below it cuts off the rest, so with three entries and the second level emptied,
    // only the first entry remains.
    const uint16_t count = infos.Count();
    bool changed = false;
    for (uint16_t j = 0; j < levels_.size(); ++j) {
        TwGroupSortLevel& level = *levels_[j];
        const std::string text = level.GetList().GetSelectEntry();
        if (!text.empty() && text != Narrow(noneText_)) {
            UString property;
            names_->FindSecond(property, binding::Wide(text));
            // Ascending also holds when neither button is checked.
            const uint8_t ascending = level.GetDescending().IsChecked() ? 0 : 1;
            if (j < count) {
                TwSortInfx& entry = *infos.At(j);
                if (entry.PropertyName != property) {
                    entry.PropertyName = property;
                    changed = true;
                }
                if (entry.Ascending != ascending) {
                    entry.Ascending = ascending;
                    changed = true;
                }
            } else {
                TwSortInfx entry;
                entry.PropertyName = property;
                entry.Ascending = ascending;
                (void)infos.Append(entry);
                changed = true;
            }
        } else if (j < count) {
            while (infos.Count() > j) infos.Remove(static_cast<uint16_t>(infos.Count() - 1));
            changed = true;
            break;
        }
    }
    if (!sort_) {
        // Opened groups below the first changed level no longer match a group.
        const uint16_t shorter = std::min(before.Count(), infos.Count());
        // Counts the leading levels whose property is unchanged; a new direction alone does not
        // end the run. Going from A, B, C to A, D gives 1, so open groups with a Level of 2 or
        // more are removed.
        uint16_t kept = 0;
        while (kept < shorter && before.At(kept)->PropertyName == infos.At(kept)->PropertyName) ++kept;
        TwOpenGroupInfoList& open = config_->OpenGroups;
        // Runs backwards so that a removal does not shift the entries still to be visited.
        for (uint16_t i = open.Count(); i-- > 0;) {
            if (open.At(i)->Level > kept) open.Remove(i);
        }
    }
    return changed;
}

void TwGroupSortPage::OnClearAllClicked() {
    if (levels_.empty()) return;
    // Only the controls change here; the configuration keeps its entries until Store.
    levels_[0]->GetList().SelectEntry(Narrow(noneText_));
    levels_[0]->ResetFrom();
}
