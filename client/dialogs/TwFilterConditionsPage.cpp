/*
 * Moves a filter's category, title, date and priority conditions between the record and the
 * controls of a form page. Bind finds the windows, fills the lists from the code and property
 * tables and sets handlers that call back into this object. The lists hold texts, so Load turns
 * codes and names into texts to select them, and Store turns the selected texts back through the
 * same tables. Describe goes from the filter straight to text and touches none of the bound
 * windows.
 */
#include "client/dialogs/TwFilterConditionsPage.h"

#include "client/dialogs/TwFilterCodeTable.h"
#include "client/dialogs/TwFilterPropertyTable.h"
#include "client/forms/FmxControl.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwResId.h"
#include "platform/gui/modify_handler.h"

using binding::Narrow;
using binding::UString;

namespace {

UString Wide(const std::string& text) {
    return UString::FromBytes(text, UString::kCharsetUtf8);
}

// Types are compared by address, against the built-in date and date-time objects; a property
// without a type counts as no date.
bool IsDateType(const TwNamedObject* type) {
    return type != nullptr && (type == GetDateType() || type == GetDateTimeType());
}

}  // namespace

TwFilterConditionsPage::TwFilterConditionsPage(const TwFilterPropertyTable& table)
    : propertyTable_(table),
      conjunction_(Text(kConjunctionText)),
      specialDateOperatorTable_(std::make_unique<TwFilterCodeTable>(TwFilterCodeTable::kSpecialDateOperators)) {}

TwFilterConditionsPage::~TwFilterConditionsPage() {
    // The windows are the form's; only the handlers set here go.
    if (!categoriesEdit_.IsEmpty()) gui::SetModifyHandler(categoriesEdit_, nullptr);
    if (!dateMembers_.IsEmpty()) dateMembers_.SetSelectHandler(nullptr);
}

std::string TwFilterConditionsPage::Text(uint16_t id) {
    return Narrow(TwResId(id).LoadUString());
}

std::vector<UString> TwFilterConditionsPage::ValueTexts(const UString& property) {
    std::vector<UString> texts;
    TwPropertyValueTexts::GetPropertyValueTexts(texts, TwPropertyValueTexts::DataView(), UString(), property, UString());
    return texts;
}

std::string TwFilterConditionsPage::CodeText(const UString& property, uint16_t code) {
    UString text;
    TwPropertyValueTexts::GetPropertyCodeText(text, UString(), property, code);
    return Narrow(text);
}

uint16_t TwFilterConditionsPage::CodeFromText(const UString& property, const std::string& text) {
    return TwPropertyValueTexts::GetPropertyCodeFromText(UString(), property, Wide(text));
}

// A missing page or control gives an empty window instead of an error, which is how an optional
// control such as the default category is recognised later.
gui::Window TwFilterConditionsPage::Find(FmxControl* page, const char16_t* name) {
    FmxControl* control = page != nullptr ? page->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

void TwFilterConditionsPage::Bind(FmxControl* page) {
    if (page == nullptr) return;
    categoriesEdit_ = Find(page, u"!Categories");
    // On the first Bind the default category's window is still empty here, and
    // OnCategoriesModified returns at once until the next line has found it.
    gui::SetModifyHandler(categoriesEdit_, [this] { OnCategoriesModified(); });
    defaultCategoriesEdit_ = Find(page, u"!DefaultCategories");
    titleEdit_ = Find(page, u"!FilterPage2_Title");
    priorityList_ = gui::ListBox::From(Find(page, u"!FilterPage2_Priority"));
    // Emptied first, so that binding again does not list the texts twice.
    priorityList_.Clear();
    for (const UString& text : ValueTexts(u"Priority")) (void)priorityList_.InsertEntry(Narrow(text));
    priorityList_.SelectEntryPos(0);
    priorityCheck_ = gui::CheckBox::From(Find(page, u"!FilterPage2_CheckPriority"));
    dateMembers_ = gui::ListBox::From(Find(page, u"!FilterPage2_DateMembers"));
    dateMembers_.SetSelectHandler([this] { OnDateMemberSelect(); });
    specialDateOperators_ = gui::ListBox::From(Find(page, u"!FilterPage2_SpecialDateOperators"));
    // The boxes enable their lists: a checked box with a disabled list
    // would store a choice the user cannot see to make.
    priorityCheck_.SetClickHandler([this] { priorityList_.Enable(priorityCheck_.IsChecked()); });
    FillSpecialDateOperators();
    FillDateMembers();
}

// Lists the ranges in table order. Load and Store match them by text and not by position, so the
// order matters to the reader alone.
void TwFilterConditionsPage::FillSpecialDateOperators() {
    specialDateOperators_.Clear();
    for (uint16_t i = 0; i < specialDateOperatorTable_->Count(); ++i) {
        (void)specialDateOperators_.InsertEntry((*specialDateOperatorTable_)[i].Text);
    }
    specialDateOperators_.SelectEntryPos(0);
}

// The empty first line means "no date condition": OnDateMemberSelect disables the ranges for it
// and Store takes it as no property. Behind it come the labels of those properties whose type is a
// date or a date with time.
void TwFilterConditionsPage::FillDateMembers() {
    dateMembers_.Clear();
    (void)dateMembers_.InsertEntry("");
    for (const TwFilterPropertyTable::Entry& entry : propertyTable_.GetEntries()) {
        if (IsDateType(propertyTable_.TypeOf(entry.Name).Type)) (void)dateMembers_.InsertEntry(Narrow(entry.Label));
    }
    dateMembers_.SelectEntryPos(0);
}

// Keeps the default category equal to the first of the comma-separated categories: "Work,Home"
// gives "Work". Without a comma, find returns npos and substr takes the whole text; an empty text
// clears the default. A default typed by hand is replaced at the next change of the categories.
void TwFilterConditionsPage::OnCategoriesModified() {
    if (defaultCategoriesEdit_.IsEmpty()) return;
    const std::string categories = categoriesEdit_.GetText();
    defaultCategoriesEdit_.SetText(categories.substr(0, categories.find(',')));
}

// The selection count is asked first, so the text is read only when a line is selected. A range
// means nothing without a property, hence the empty line disables the ranges as well.
void TwFilterConditionsPage::OnDateMemberSelect() {
    specialDateOperators_.Enable(dateMembers_.GetSelectEntryCount() > 0 && !dateMembers_.GetSelectEntry().empty());
}

void TwFilterConditionsPage::Enable(bool enable) {
    categoriesEdit_.Enable(enable);
    if (!defaultCategoriesEdit_.IsEmpty()) defaultCategoriesEdit_.Enable(enable);
    titleEdit_.Enable(enable);
    dateMembers_.Enable(enable);
    // The range list depends on the chosen date property too, so enabling the page does not open
    // it while no property is selected.
    specialDateOperators_.Enable(enable && !dateMembers_.GetSelectEntry().empty());
    priorityList_.Enable(enable);
    priorityCheck_.Enable(enable);
}

// Shows a filter in the bound controls; a null one leaves them as they are. Both optional
// conditions are reset first, so nothing of the filter shown before remains for a condition this
// one does not have.
void TwFilterConditionsPage::Load(const TwFilterOptions* options) {
    if (options == nullptr) return;
    categoriesEdit_.SetText(Narrow(options->Categories));
    // Written after the categories: should setting those run OnCategoriesModified, the stored
    // default still replaces the one derived there.
    if (!defaultCategoriesEdit_.IsEmpty()) defaultCategoriesEdit_.SetText(Narrow(options->DefaultCategory));
    titleEdit_.SetText(Narrow(options->Title));

    priorityCheck_.SetChecked(false);
    if (options->Priority.IsSet()) {
        priorityList_.SelectEntry(CodeText(u"Priority", *options->Priority.Get()));
        priorityCheck_.SetChecked(true);
        priorityList_.Enable(true);
    } else {
        priorityList_.Enable(false);
    }

    dateMembers_.SetNoSelection();
    if (options->DateProperty.IsSet()) {
        dateMembers_.SelectEntry(propertyTable_.LabelOf(*options->DateProperty.Get()));
        specialDateOperators_.Enable(true);
        // Looks for this very code, unlike Describe, which accepts an entry whose bits are
        // contained in the operator.
        const TwFilterCodeTable::Entry* range = specialDateOperatorTable_->FindCode(options->DateOperator);
        specialDateOperators_.SelectEntry(range != nullptr ? range->Text : std::string());
    } else {
        specialDateOperators_.Enable(false);
    }
}

// Writes the controls into the filter and tells whether a member got another value. Members are
// compared before they are written, so storing an untouched page reports no change.
bool TwFilterConditionsPage::Store(TwFilterOptions* options) {
    if (options == nullptr) return false;
    bool changed = false;
    auto storeText = [&changed](const gui::Window& edit, UString& member) {
        const UString text = Wide(edit.GetText());
        if (text == member) return;
        member = text;
        changed = true;
    };
    storeText(categoriesEdit_, options->Categories);
    // On a page without this field the filter keeps the default category it has.
    if (!defaultCategoriesEdit_.IsEmpty()) storeText(defaultCategoriesEdit_, options->DefaultCategory);
    storeText(titleEdit_, options->Title);

    const bool checked = priorityCheck_.IsChecked();
    if (checked != options->Priority.IsSet()) changed = true;
    if (checked) {
        const uint16_t code = CodeFromText(u"Priority", priorityList_.GetSelectEntry());
        if (!options->Priority.IsSet() || *options->Priority.Get() != code) {
            options->Priority.Set(code);
            changed = true;
        }
    } else if (options->Priority.IsSet()) {
        // The change was noted above, where checked differed from IsSet.
        options->Priority = TwOptionalUInt16();
    }

    const std::string dateText = dateMembers_.GetSelectEntry();
    const std::string rangeText = specialDateOperators_.GetSelectEntry();
    // A date condition needs both a property and a range. With one of them missing it is treated
    // as removed, and the branch below drops a stored property.
    if (!dateText.empty() && !rangeText.empty()) {
        if (!options->DateProperty.IsSet()) changed = true;
        const UString name = propertyTable_.NameOf(Wide(dateText));
        const TwFilterCodeTable::Entry* range = specialDateOperatorTable_->FindText(rangeText);
        const uint16_t code = range != nullptr ? range->Code : TwFilterCodeTable::kNoCode;
        if (!options->DateProperty.IsSet() || *options->DateProperty.Get() != name) {
            options->DateProperty.Set(name);
            changed = true;
        }
        if (options->DateOperator != code) {
            options->DateOperator = code;
            changed = true;
        }
    } else if (options->DateProperty.IsSet()) {
        // DateOperator keeps its old value. That has no effect, because Load and Describe look at
        // it only while DateProperty is set.
        options->DateProperty = TwOptionalUString();
        changed = true;
    }
    return changed;
}

void TwFilterConditionsPage::AppendLine(gui::ListBox& list, const std::string& line) const {
    (void)list.InsertEntry(list.GetEntryCount() == 0 ? line : conjunction_ + " " + line);
}

// Lists the conditions in a fixed order: categories, title, date, priority. Conditions that are
// not set give no line, and AppendLine puts the conjunction before a line once the list has one.
void TwFilterConditionsPage::Describe(const TwFilterOptions* options, gui::ListBox* list) {
    if (options == nullptr || list == nullptr) return;
    list->Clear();
    const std::string categories = Narrow(options->Categories);
    if (!categories.empty()) {
        // A comma decides between the two captions: "Work" gets kCategoryText, "Work,Home" gets
        // kCategoriesText.
        AppendLine(*list, Text(categories.find(',') == std::string::npos ? kCategoryText : kCategoriesText) +
                              categories);
    }
    const std::string title = Narrow(options->Title);
    if (!title.empty()) AppendLine(*list, Text(kTitleText) + "\"" + title + "\"");
    if (options->DateProperty.IsSet()) {
        std::string line = propertyTable_.LabelOf(*options->DateProperty.Get()) + " ";
        // Searched from the end for an entry whose bits are all contained in the operator. An
        // operator 0x0003 would fit entries 0x0001 and 0x0003 alike, and the one later in the
        // table wins. Without a fit the line holds the label alone.
        for (uint16_t i = specialDateOperatorTable_->Count(); i > 0; --i) {
            const TwFilterCodeTable::Entry& range = (*specialDateOperatorTable_)[i - 1];
            if ((options->DateOperator & range.Code) == range.Code) {
                line += range.Text + " ";
                break;
            }
        }
        AppendLine(*list, line);
    }
    if (options->Priority.IsSet()) {
        AppendLine(*list, Text(kPriorityText) + CodeText(u"Priority", *options->Priority.Get()));
    }
}
