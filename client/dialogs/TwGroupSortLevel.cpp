/*
 * Keeps a chain of levels consistent as columns are chosen: a chosen column opens the next level's
 * list, and the none line closes everything after it. The none line is recognised by its text, so
 * the lists must hold exactly the page's none text.
 */
#include "client/dialogs/TwGroupSortLevel.h"

#include "client/dialogs/TwGroupSortPage.h"
#include "client/forms/FmxControl.h"

using binding::Narrow;
using binding::UString;

namespace {

gui::Window LevelChild(FmxControl* box, const char16_t* name) {
    FmxControl* control = box != nullptr ? box->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

}  // namespace

TwGroupSortLevel::TwGroupSortLevel(TwGroupSortPage& page, FmxControl* box)
    : page_(page),
      list_(gui::ListBox::From(LevelChild(box, u"!UIName"))),
      ascending_(gui::RadioButton::From(LevelChild(box, u"!Ascending"))),
      descending_(gui::RadioButton::From(LevelChild(box, u"!Descending"))) {
    ascending_.SetChecked(true);
    list_.SetSelectHandler([this] { OnSelect(); });
}

TwGroupSortLevel::~TwGroupSortLevel() {
    // The list belongs to the form and may outlive the level.
    if (!list_.IsEmpty()) list_.SetSelectHandler(nullptr);
}

void TwGroupSortLevel::OnSelect() {
    if (list_.GetSelectEntry() == Narrow(page_.GetNoneText())) {
        ResetFrom();
        return;
    }
    ascending_.Enable(true);
    descending_.Enable(true);
    // Only the next list opens; its direction buttons wait until a column is chosen there.
    if (next_ != nullptr) next_->list_.Enable(true);
}

// This level's own list stays enabled so that a column can be chosen again. With four levels, a
// reset at the second clears the third and fourth.
void TwGroupSortLevel::ResetFrom() {
    ascending_.SetChecked(true);
    ascending_.Enable(false);
    descending_.Enable(false);
    for (TwGroupSortLevel* later = next_; later != nullptr; later = later->next_) later->Clear();
}

// Handles one level only; the loop in ResetFrom walks the chain.
void TwGroupSortLevel::Clear() {
    list_.SelectEntry(Narrow(page_.GetNoneText()));
    ascending_.SetChecked(true);
    ascending_.Enable(false);
    descending_.Enable(false);
    list_.Enable(false);
}
