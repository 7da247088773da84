// The category colours of a view: a list of the categories with their
// colours ("!CategoryColors") and a set of 16 standard colours
// ("!StandardColorSet"); picking a colour gives it to the selected category.
// Categories are neither added nor removed here.
#pragma once

#include <cstdint>

#include "platform/gui/color_list_box.h"
#include "platform/gui/color_value_set.h"

class FmxControl;
struct TwViewCategoryColorList;

class TwCategoryColorsChooser {
public:
    // The window styles of the two controls' windows.
    static constexpr uint32_t kColorListStyle = 8;
    static constexpr uint32_t kColorSetStyle = 0x10000;

    TwCategoryColorsChooser() = default;
    virtual ~TwCategoryColorsChooser();
    TwCategoryColorsChooser(const TwCategoryColorsChooser&) = delete;
    TwCategoryColorsChooser& operator=(const TwCategoryColorsChooser&) = delete;

    // The window creators the form's two generic controls take.
    static gui::Window CreateColorListWindow(const gui::Window& parent, uintptr_t argument);
    static gui::Window CreateColorSetWindow(const gui::Window& parent, uintptr_t argument);

    // Finds the two controls below container; nothing without one.
    void Bind(FmxControl* container);
    // Two lines of eight cells, each dark colour above its bright partner.
    void FillStandardColors();
    // The list shows the sequence last element first, that one selected.
    void ShowList(const TwViewCategoryColorList& list);
    // Rewrites the sequence from the box, in its order before ShowList.
    int StoreList(TwViewCategoryColorList& list);
    // Gives the set's selected colour to the selected category.
    int OnColorSelected();

    gui::ColorListBox& GetColorList() { return colorList_; }
    gui::ColorValueSet& GetColorSet() { return colorSet_; }

private:
    gui::ColorListBox colorList_;
    gui::ColorValueSet colorSet_;
};
