// A user's categories on the user's settings page: the list, a delete
// button for the selected one and an add button that asks for a new name.
// Stored, the list goes back last entry first.
#pragma once

#include <cstdint>

#include "core/values/TwValueList.h"
#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

class FmxControl;

class TwCategoriesBlock {
public:
    // Asks for a name.
    static constexpr uint16_t kEmptyNameText = 516;

    TwCategoriesBlock() = default;
    ~TwCategoriesBlock();
    TwCategoriesBlock(const TwCategoriesBlock&) = delete;
    TwCategoriesBlock& operator=(const TwCategoriesBlock&) = delete;

    // Takes the list and buttons below page; read-only binds no handler and
    // leaves both buttons disabled. The new-name dialog opens over owner.
    void Bind(FmxControl* page, bool readOnly, const gui::Window& owner);
    // Appends every category ([]UString), in order.
    void Load(const TwValueList& categories);
    // Appends the entries to categories, last entry first.
    void Store(TwValueList& categories) const;

    void SelectionChanged();
    void DeleteClicked();
    void AddClicked();

    gui::ListBox GetList() const { return list_; }
    gui::Window GetDeleteButton() const { return delete_; }
    gui::Window GetAddButton() const { return add_; }

private:
    gui::ListBox list_;
    gui::Window delete_;
    gui::Window add_;
    gui::Window owner_;
};
