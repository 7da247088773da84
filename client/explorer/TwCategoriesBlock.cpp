/*
 * Lets the user edit a list of category names in place: Bind finds the controls and hooks them up,
 * Load fills the list, the click handlers change it and Store reads it back. The block keeps no
 * copy of the names beside the list box, so edits live there until Store. On a page that lacks the
 * list, Load and Store do nothing.
 */
#include "client/explorer/TwCategoriesBlock.h"

#include "client/explorer/TwNewCategoryDialog.h"
#include "client/forms/FmxControl.h"
#include "core/values/TwResId.h"
#include "platform/gui/message_box.h"

namespace {

using binding::UString;

gui::Window WindowOf(FmxControl* page, const char16_t* name) {
    FmxControl* control = page != nullptr ? page->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

}  // namespace

TwCategoriesBlock::~TwCategoriesBlock() {
    // The windows outlive the block on their form.
    if (!list_.IsEmpty()) list_.SetSelectHandler(nullptr);
    if (!delete_.IsEmpty()) delete_.SetClickHandler(nullptr);
    if (!add_.IsEmpty()) add_.SetClickHandler(nullptr);
}

void TwCategoriesBlock::Bind(FmxControl* page, bool readOnly, const gui::Window& owner) {
    owner_ = owner;
    list_ = gui::ListBox::From(WindowOf(page, u"!EXPL_COMP_PROP_PROP_Categories"));
    delete_ = WindowOf(page, u"!EXPL_COMP_PROP_PROP_DeleteCat");
    add_ = WindowOf(page, u"!EXPL_COMP_PROP_PROP_Add");
    if (!delete_.IsEmpty()) delete_.Enable(false);
    if (!add_.IsEmpty()) add_.Enable(!readOnly);
    if (readOnly) return;
    // The handlers capture this, which is why the block must not be copied and the destructor
    // takes them off again.
    if (!list_.IsEmpty()) list_.SetSelectHandler([this] { SelectionChanged(); });
    if (!delete_.IsEmpty()) delete_.SetClickHandler([this] { DeleteClicked(); });
    if (!add_.IsEmpty()) add_.SetClickHandler([this] { AddClicked(); });
}

void TwCategoriesBlock::Load(const TwValueList& categories) {
    if (list_.IsEmpty()) return;
    for (uint16_t i = 0; i < categories.Count(); ++i) {
        (void)list_.InsertEntry(binding::Narrow(*static_cast<const UString*>(categories.GetObject(i))));
    }
}

void TwCategoriesBlock::Store(TwValueList& categories) const {
    if (list_.IsEmpty()) return;
    // In list order: stored reversed, every OK would change them.
    for (uint16_t pos = 0; pos < list_.GetEntryCount(); ++pos) {
        const UString name = binding::Wide(list_.GetEntry(pos));
        (void)categories.Insert(categories.Count(), &name);
    }
}

void TwCategoriesBlock::SelectionChanged() {
    if (!delete_.IsEmpty()) delete_.Enable(list_.GetSelectEntryCount() != 0);
}

void TwCategoriesBlock::DeleteClicked() {
    const uint16_t pos = list_.GetSelectEntryPos();
    if (pos != gui::kListNone) {
        list_.RemoveEntry(pos);
        // The entry before takes over the selection: removing position 2 selects 1, and removing 0
        // selects the new first entry.
        if (list_.GetEntryCount() != 0) list_.SelectEntryPos(pos == 0 ? 0 : pos - 1);
    }
    // Called directly, so that the delete button is disabled when the last entry is gone.
    SelectionChanged();
}

void TwCategoriesBlock::AddClicked() {
    TwNewCategoryDialog dialog(owner_);
    gui::Window field = dialog.GetNameField();
    if (field.IsEmpty() || dialog.Execute() != 1) return;
    std::string name = field.GetText();
    // The same dialog is run again until it ends with a name or without OK, so an empty name never
    // reaches the list.
    while (name.empty()) {
        (void)gui::MessageBox(owner_, gui::kMessageOk | gui::kMessageInfo,
                              binding::Narrow(TwResId(kEmptyNameText).LoadUString()), kEmptyNameText)
            .Execute();
        field.GrabFocus();
        if (dialog.Execute() != 1) return;
        name = field.GetText();
    }
    const uint16_t pos = list_.InsertEntry(name);
    if (pos == gui::kListNone) return;
    // The list reports where the entry went, so the new name is selected whatever that position
    // is.
    list_.SelectEntryPos(pos);
    if (!delete_.IsEmpty()) delete_.Enable(true);
}
