/*
 * Lets the user give categories a colour from a set of sixteen standard colours. Bind connects the
 * two controls and fills the set, ShowList puts the categories into the list box, and picking a
 * colour recolours the selected entry. Until StoreList runs, such changes exist in the list box
 * alone. The list box holds the category as the entry's text, which is also how an entry is found
 * again.
 */
#include "client/dialogs/TwCategoryColorsChooser.h"

#include <array>
#include <string>

#include "client/forms/FmxControl.h"
#include "client/options/TwViewCategoryColorList.h"

using binding::Narrow;
using binding::UString;

namespace {

// The id names the cell in the colour set and must be unique, since OnColorSelected reads the
// colour back by the selected id.
struct StandardColor {
    uint16_t id;
    gui::Color value;
};

// In the order the cells are appended.
constexpr std::array<StandardColor, 16> kStandardColors = {{{5, 0x800000},
                                                            {13, 0xFF0000},
                                                            {6, 0x800080},
                                                            {14, 0xFF00FF},
                                                            {2, 0x000080},
                                                            {10, 0x0000FF},
                                                            {4, 0x008080},
                                                            {12, 0x00FFFF},
                                                            {3, 0x008000},
                                                            {11, 0x00FF00},
                                                            {7, 0x808000},
                                                            {15, 0xFFFF00},
                                                            {8, 0x808080},
                                                            {9, 0xC0C0C0},
                                                            {1, 0x000000},
                                                            {16, 0xFFFFFF}}};

}  // namespace

TwCategoryColorsChooser::~TwCategoryColorsChooser() {
    // The set belongs to the form and may outlive the chooser.
    if (!colorSet_.IsEmpty()) colorSet_.SetSelectHandler(nullptr);
}

gui::Window TwCategoryColorsChooser::CreateColorListWindow(const gui::Window& parent, uintptr_t /*argument*/) {
    return gui::ColorListBox::Create(parent, kColorListStyle);
}

gui::Window TwCategoryColorsChooser::CreateColorSetWindow(const gui::Window& parent, uintptr_t /*argument*/) {
    return gui::ColorValueSet::Create(parent, kColorSetStyle);
}

void TwCategoryColorsChooser::Bind(FmxControl* container) {
    if (container == nullptr) return;
    FmxControl* set = container->FindChild(UString(u"!StandardColorSet"));
    colorSet_ = gui::ColorValueSet::From(set != nullptr ? set->GetWindow(true) : gui::Window());
    // Filled before the handler is set, so that filling cannot count as the user's choice.
    FillStandardColors();
    if (!colorSet_.IsEmpty()) colorSet_.SetSelectHandler([this] { (void)OnColorSelected(); });
    // The list is bound after the set's handler is in place; OnColorSelected returns early while
    // the list is still empty of a window.
    FmxControl* list = container->FindChild(UString(u"!CategoryColors"));
    colorList_ = gui::ColorListBox::From(list != nullptr ? list->GetWindow(true) : gui::Window());
}

void TwCategoryColorsChooser::FillStandardColors() {
    // 8 columns by 2 lines give the 16 cells of kStandardColors; a change to the table's size
    // needs a change here.
    colorSet_.SetColCount(8);
    colorSet_.SetLineCount(2);
    for (const StandardColor& color : kStandardColors) (void)colorSet_.InsertItem(color.id, color.value);
}

void TwCategoryColorsChooser::ShowList(const TwViewCategoryColorList& list) {
    gui::ListBox box = colorList_.AsList();
    box.Clear();
    const TwViewCategoryColorObjectList& colors = list.CategoriesAndColors;
    // Runs from the last entry to the first; the test comes before the decrement, so the unsigned
    // index ends at 0 and a count of 0 skips the loop. StoreList also walks backwards: if entries
    // are added at the end, A, B, C shows as C, B, A and is stored as A, B, C again.
    for (uint16_t i = colors.Count(); i-- > 0;) {
        (void)colorList_.InsertEntry(colors.At(i)->Color, Narrow(colors.At(i)->Category));
    }
    // Selects the entry inserted first. Without the test, a count of 0 would give the index 65535.
    if (colors.Count() > 0) box.SelectEntry(Narrow(colors.At(static_cast<uint16_t>(colors.Count() - 1))->Category));
}

int TwCategoryColorsChooser::StoreList(TwViewCategoryColorList& list) {
    TwViewCategoryColorObjectList& colors = list.CategoriesAndColors;
    // The list is rebuilt in full from the box, so whatever it held before is dropped.
    colors.Clear();
    const gui::ListBox box = colorList_.AsList();
    for (uint16_t i = box.GetEntryCount(); i-- > 0;) {
        TwViewCategoryColorObject entry;
        entry.Category = binding::Wide(box.GetEntry(i));
        entry.Color = colorList_.GetEntryColor(i);
        (void)colors.Append(entry);
    }
    return 1;
}

int TwCategoryColorsChooser::OnColorSelected() {
    if (colorList_.IsEmpty()) return 0;
    gui::ListBox box = colorList_.AsList();
    const std::string text = box.GetSelectEntry();
    if (text.empty()) return 0;
    // The colour, the text and the position are all read before the entry is removed.
    const gui::Color color = colorSet_.GetItemColor(colorSet_.GetSelectItemId());
    const uint16_t pos = box.GetEntryPos(text);
    // An entry is recoloured by replacing it: the one at position 2, say, is removed and inserted
    // again at 2 with the same text and the new colour.
    box.RemoveEntry(pos);
    (void)colorList_.InsertEntry(color, text, pos);
    // The new entry is selected again, so that the next colour picked applies to the same
    // category.
    box.SelectEntry(text);
    return 0;
}
