/*
 * Edits a filter's list of property conditions on a working copy, conditions_, whose index i
 * belongs to line i of conditionList_; adding, changing and removing must keep the two in step.
 * Control runs down a chain: the property decides which operators are listed, property and
 * operator decide which value page is shown, and ReadCondition turns the shown page back into a
 * condition. Bind comes first, Load copies the filter's conditions in, and Store copies them back
 * if they differ. ConfirmPendingCondition deals with a condition that was entered but not yet
 * added.
 */
#include "client/dialogs/TwFilterDetailsPage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "client/dialogs/TwFilterConditionsPage.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxZOrderControl.h"
#include "client/options/TwFilterOptions.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/date_field.h"
#include "platform/gui/message_box.h"
#include "platform/gui/modify_handler.h"
#include "platform/gui/numeric_field.h"
#include "platform/gui/settings.h"
#include "platform/tools/date_time.h"

using binding::Narrow;
using binding::UString;

namespace {

// The children of the value switch. The name of the shown one is the sole record of which editor
// is in use: ReadCondition and IsValueEntered go by it and not by the property's type.
constexpr char16_t kPageEmpty[] = u"!Switch_Page_Empty";
constexpr char16_t kPageText[] = u"!Switch_Page_TextEdit";
constexpr char16_t kPageTodayOffset[] = u"!Switch_Page_TodayOffset";
constexpr char16_t kPageYesNo[] = u"!Switch_Page_YesNoList";
constexpr char16_t kPageNumber[] = u"!Switch_Page_NumberList";
constexpr char16_t kPageDate[] = u"!Switch_Page_Date";

// Behind a number of days relative to today; English as every text the
// user reads.
constexpr char kDaysSuffix[] = " days";

// Operators are bit sets. kNot negates the rest, so kNotNoValue is kNot with kNoValue. kPattern
// and kIgnoreCase are options that ReadCondition adds to the code of a text operator, so a stored
// operator can have more bits than its entry in the table.
constexpr uint16_t kNoValue = 0x0004;
constexpr uint16_t kNotNoValue = 0x4004;
constexpr uint16_t kPattern = 0x1000;
constexpr uint16_t kIgnoreCase = 0x2000;
constexpr uint16_t kNot = 0x4000;

// Properties whose numbers are coded texts.
constexpr const char16_t* kCodedNumbers[] = {u"AccessLevel", u"BusyType", u"TaskState", u"Priority",
                                             u"CompletionPercentage"};

UString Wide(const std::string& text) {
    return UString::FromBytes(text, UString::kCharsetUtf8);
}

bool IsDate(const TwNamedObject* type) {
    return type == GetDateType() || type == GetDateTimeType();
}

bool IsNumber(const TwNamedObject* type) {
    return type == GetUInt16Type() || type == GetUInt32Type();
}

// These coded numbers have an order, so FillOperators offers them further operators beyond those
// of the other number properties.
bool IsRanked(const UString& name) {
    return name == UString(u"Priority") || name == UString(u"CompletionPercentage");
}

// A stored number: a UINT16, or a UINT32 that fits one.
bool NumberOf(const TwValueHolder& value, uint16_t& out) {
    if (ExtractUInt16(value, out)) return true;
    if (value.GetType() == GetUInt32Type() && value.GetValue() != nullptr) {
        const uint32_t wide = *static_cast<const uint32_t*>(value.GetValue());
        // 65,535 still fits and 65,536 does not. ConditionText then prints the number itself in
        // place of a coded text.
        if (wide > 0xFFFF) return false;
        out = static_cast<uint16_t>(wide);
        return true;
    }
    return false;
}

}  // namespace

// The conjunction is loaded once because Line writes it and RemoveCondition strips it again; both
// have to use the same text.
TwFilterDetailsPage::TwFilterDetailsPage(const TwFilterPropertyTable& table, const gui::Window& owner)
    : owner_(owner),
      propertyTable_(table),
      operatorTable_(std::make_unique<TwFilterCodeTable>(TwFilterCodeTable::kOperators)),
      yesNoTable_(std::make_unique<TwFilterCodeTable>(TwFilterCodeTable::kYesNo)),
      conjunction_(TwFilterConditionsPage::Text(TwFilterConditionsPage::kConjunctionText)) {}

TwFilterDetailsPage::~TwFilterDetailsPage() {
    // The windows are the form's and may outlive us: the handlers go.
    for (gui::ListBox* list : {&conditionList_, &propertyList_, &operatorList_, &numberList_, &yesNoList_}) {
        // On a page that was not bound, or that lacks a control, the window is empty and has no
        // handler to take away.
        if (!list->IsEmpty()) list->SetSelectHandler(nullptr);
    }
    for (gui::Window* field : {&dateField_, &todayOffsetField_, &textEdit_}) {
        if (!field->IsEmpty()) gui::SetModifyHandler(*field, nullptr);
    }
    // The casts give the braced list one element type, without which the loop does not compile.
    for (gui::Window* button : {static_cast<gui::Window*>(&caseSensitiveCheck_),
                                static_cast<gui::Window*>(&regularExpressionCheck_), &addButton_, &changeButton_,
                                &removeButton_}) {
        if (!button->IsEmpty()) button->SetClickHandler(nullptr);
    }
}

// Finds the controls, fills the lists that do not depend on a selection and sets the handlers
// last, so that on a first Bind the filling does not run them. The handlers capture this object,
// which is why the destructor takes them away.
void TwFilterDetailsPage::Bind(FmxControl* page) {
    if (page == nullptr) return;
    auto find = [page](const char16_t* name) {
        FmxControl* control = page->FindChild(UString(name));
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    };
    conditionList_ = gui::ListBox::From(find(u"!FilterAdvancedConditionList"));
    propertyList_ = gui::ListBox::From(find(u"!FilterAdvancedConditionPropertyList"));
    operatorList_ = gui::ListBox::From(find(u"!FilterAdvancedConditionOperatorList"));
    FmxControl* pages = page->FindChild(UString(u"!FilterAusdruecke"));
    // The cast is made only after the type tag was checked. With another control, or none,
    // valuePages_ is null, ShownPage gives an empty name and ShowValuePage does nothing.
    valuePages_ = pages != nullptr && pages->IsKindOf(FmxTypeTag::kZOrder) ? static_cast<FmxZOrderControl*>(pages)
                                                                           : nullptr;
    dateField_ = find(u"!Switch_Date");
    (void)gui::DateField::From(dateField_).SetDate(tools::Date::Today());
    todayOffsetField_ = find(u"!Switch_TodayOffset");
    (void)gui::NumericField::From(todayOffsetField_).SetValue(1);
    textEdit_ = find(u"!Switch_TextEdit");
    caseSensitiveCheck_ = gui::CheckBox::From(find(u"!Switch_CaseSensitive_Check"));
    regularExpressionCheck_ = gui::CheckBox::From(find(u"!Switch_RegularExpression_Check"));
    numberList_ = gui::ListBox::From(find(u"!Switch_NumberList"));
    yesNoList_ = gui::ListBox::From(find(u"!Switch_YesNoList"));
    yesNoList_.SetNoSelection();
    yesNoList_.Clear();
    // Inserted from the table's end, so its last entry comes first in the list and is the one
    // selected below.
    for (uint16_t i = yesNoTable_->Count(); i > 0; --i) (void)yesNoList_.InsertEntry((*yesNoTable_)[i - 1].Text);
    yesNoList_.SelectEntryPos(0);
    addButton_ = find(u"!FilterCondition_Add");
    changeButton_ = find(u"!FilterCondition_Change");
    removeButton_ = find(u"!FilterCondition_Remove");
    propertyList_.Clear();
    for (const Property& entry : propertyTable_.GetEntries()) (void)propertyList_.InsertEntry(Narrow(entry.Label));

    // Showing a stored condition is no edit, so Add and Change go off until the user alters
    // something. They are switched off after ShowCondition, so a handler run while it fills the
    // editors cannot leave them on.
    conditionList_.SetSelectHandler([this] {
        ShowCondition(conditionList_.GetSelectEntryPos());
        addButton_.Enable(false);
        changeButton_.Enable(false);
        removeButton_.Enable(true);
    });
    // The order matters: SelectedOperator reads the list FillOperators has just filled,
    // UpdateAddButton looks at the page ShowValueEditor chose, and UpdateChangeButton looks at the
    // state of the Add button.
    propertyList_.SetSelectHandler([this] {
        operatorList_.Clear();
        FillOperators(SelectedProperty());
        ShowValueEditor(SelectedProperty(), SelectedOperator(), nullptr);
        UpdateAddButton();
        UpdateChangeButton();
    });
    operatorList_.SetSelectHandler([this] {
        ShowValueEditor(SelectedProperty(), SelectedOperator(), nullptr);
        UpdateAddButton();
        UpdateChangeButton();
    });
    // For editors in which a change leaves a value behind, so Add needs no further check.
    auto valueEntered = [this] {
        addButton_.Enable(true);
        UpdateChangeButton();
    };
    gui::SetModifyHandler(dateField_, valueEntered);
    gui::SetModifyHandler(todayOffsetField_, valueEntered);
    numberList_.SetSelectHandler(valueEntered);
    yesNoList_.SetSelectHandler(valueEntered);
    // The text editor can be emptied, and an empty text is no value to add. The two check boxes
    // use this handler as well, since switching them alters the condition too.
    auto textEntered = [this] {
        addButton_.Enable(!textEdit_.GetText().empty());
        UpdateChangeButton();
    };
    gui::SetModifyHandler(textEdit_, textEntered);
    caseSensitiveCheck_.SetClickHandler(textEntered);
    regularExpressionCheck_.SetClickHandler(textEntered);
    addButton_.SetClickHandler([this] { AddCondition(); });
    changeButton_.SetClickHandler([this] { ChangeCondition(); });
    removeButton_.SetClickHandler([this] { RemoveCondition(); });
}

void TwFilterDetailsPage::Enable(bool enable) {
    for (gui::Window* window :
         {static_cast<gui::Window*>(&conditionList_), static_cast<gui::Window*>(&propertyList_),
          static_cast<gui::Window*>(&operatorList_), &addButton_, &changeButton_, &removeButton_, &dateField_,
          &todayOffsetField_, &textEdit_, static_cast<gui::Window*>(&caseSensitiveCheck_),
          static_cast<gui::Window*>(&regularExpressionCheck_), static_cast<gui::Window*>(&numberList_),
          static_cast<gui::Window*>(&yesNoList_)}) {
        window->Enable(enable);
    }
}

void TwFilterDetailsPage::Load(const TwFilterOptions* options) {
    // Cleared first, so null options leave an empty copy, to match the list Describe empties
    // below.
    conditions_.Clear();
    if (options != nullptr) conditions_ = options->Conditions;
    Describe(options, &conditionList_, true);
    addButton_.Enable(false);
    changeButton_.Enable(false);
    // Remove acts on the selected line and stays off without one.
    removeButton_.Enable(conditionList_.GetSelectEntryCount() > 0);
}

bool TwFilterDetailsPage::Store(TwFilterOptions* options) {
    if (options == nullptr) return false;
    // The counts are compared first and the loop stops at the first difference, so At(i) stays
    // within both lists. Conditions are compared position by position: the same ones in another
    // order count as a change.
    bool same = options->Conditions.Count() == conditions_.Count();
    for (uint16_t i = 0; same && i < conditions_.Count(); ++i) same = conditions_.At(i)->Equals(*options->Conditions.At(i));
    if (same) return false;
    options->Conditions = conditions_;
    return true;
}

std::string TwFilterDetailsPage::Line(const TwPropertyQuery& term, bool first) const {
    return first ? ConditionText(term) : conjunction_ + " " + ConditionText(term);
}

void TwFilterDetailsPage::Describe(const TwFilterOptions* options, gui::ListBox* list, bool clearFirst) {
    if (list == nullptr) return;
    if (clearFirst) list->Clear();
    if (options == nullptr) return;
    // What counts as the first line depends on the list and not on i. When the list already holds
    // lines and was not cleared, the first condition here gets the conjunction too.
    for (uint16_t i = 0; i < options->Conditions.Count(); ++i) {
        (void)list->InsertEntry(Line(*options->Conditions.At(i), list->GetEntryCount() == 0));
    }
}

// Finds the table entry for a stored operator, ignoring option bits the entry does not have. An
// operator 0x6002, which is kNot, kIgnoreCase and 0x0002, fits an entry 0x4002. An entry 0x0002 is
// contained in it as well, but the separate comparison of kNot rejects it. The search runs from
// the end, so the last fitting entry wins; null when none fits.
const TwFilterDetailsPage::Operator* TwFilterDetailsPage::OperatorFor(uint16_t op) const {
    for (uint16_t i = operatorTable_->Count(); i > 0; --i) {
        const Operator& entry = (*operatorTable_)[i - 1];
        if ((op & entry.Code) == entry.Code && (entry.Code & kNot) == (op & kNot)) return &entry;
    }
    return nullptr;
}

// Builds a line as label, operator, value and, for text properties, the options behind the value.
// The type of the stored value picks its format, and the property's type is asked only where one
// value type has two meanings. An unknown operator or a missing value leaves its part out.
std::string TwFilterDetailsPage::ConditionText(const TwPropertyQuery& term) const {
    std::string text = propertyTable_.LabelOf(term.PropertyName) + " ";
    const TwNamedObject* propertyType = propertyTable_.TypeOf(term.PropertyName).Type;
    std::string suffix;
    if (propertyType == GetUStringType()) {
        if ((term.Operator & kIgnoreCase) == 0) {
            suffix.append(" ").append(TwFilterConditionsPage::Text(kCaseSensitiveText));
        }
        if ((term.Operator & kPattern) != 0) {
            suffix.append(" ").append(TwFilterConditionsPage::Text(kRegularExpressionText));
        }
    }
    if (const Operator* op = OperatorFor(term.Operator)) text += op->Text + " ";

    const TwValueHolder& value = term.Value;
    const TwNamedObject* held = value.GetType();
    const gui::International international = gui::Settings::GetInternational();
    UString textValue;
    tools::Date date;
    tools::DateTime dateTime;
    uint16_t number = 0;
    bool flag = false;
    if (ExtractUString(value, textValue)) {
        text.append("\"").append(Narrow(textValue)).append("\"");
    } else if (held == GetDateType() && ExtractDate(value, date)) {
        text += international.FormatDate(date, false);
    } else if (held == GetDateTimeType() && ExtractDateTime(value, dateTime)) {
        text += international.FormatDate(dateTime.GetDate(), false) + " " +
                international.FormatTime(dateTime.GetTime(), false);
    } else if (IsNumber(held) && NumberOf(value, number)) {
        // A number held for a date property is a count of days: 1 takes the singular text, 3 the
        // plural. For other properties it is a code that the property's table turns into text.
        if (IsDate(propertyType)) {
            text += std::to_string(number) + " " +
                    TwFilterConditionsPage::Text(number == 1 ? kDayText : kDaysText);
        } else {
            text += TwFilterConditionsPage::CodeText(term.PropertyName, number);
        }
    } else if (IsNumber(held) && value.GetValue() != nullptr) {
        // Too large for a coded text: the number itself.
        text += std::to_string(*static_cast<const uint32_t*>(value.GetValue()));
    } else if (held == GetBoolType() && ExtractBool(value, flag)) {
        for (uint16_t i = yesNoTable_->Count(); i > 0; --i) {
            // The low byte of the entry's code is compared with the flag, 1 for true and 0 for
            // false; the high byte is ignored.
            if (((*yesNoTable_)[i - 1].Code & 0xFF) == (flag ? 1 : 0)) {
                text += (*yesNoTable_)[i - 1].Text;
                break;
            }
        }
    } else if (held == GetInt32Type() && value.GetValue() != nullptr) {
        // The signed type is the one ReadCondition stores from the offset page, so a value of 7
        // reads "7 days".
        text += std::to_string(*static_cast<const int32_t*>(value.GetValue())) + kDaysSuffix;
    }
    return text + suffix;
}

// The list holds labels, so the selected one is looked up in the property table again. Callers
// have to expect null, as with SelectedOperator.
const TwFilterDetailsPage::Property* TwFilterDetailsPage::SelectedProperty() const {
    if (propertyList_.GetSelectEntryCount() == 0) return nullptr;
    return propertyTable_.FindByLabel(Wide(propertyList_.GetSelectEntry()));
}

const TwFilterDetailsPage::Operator* TwFilterDetailsPage::SelectedOperator() const {
    if (operatorList_.GetSelectEntryCount() == 0) return nullptr;
    return operatorTable_->FindText(operatorList_.GetSelectEntry());
}

// Lists the operators that fit the property's type. Two masks are built, plain for entries without
// kNot and negated for those with it, and an entry fits when it shares a bit with its mask. An
// optional date property gets 0x0073 with 0x0004, so 0x0077, as plain, and 0x4017 as negated
// before kNot is taken out.
void TwFilterDetailsPage::FillOperators(const Property* property) {
    operatorList_.SetNoSelection();
    operatorList_.Clear();
    if (property == nullptr) return;
    const TwFilterPropertyTable::TypeInfo info = propertyTable_.TypeOf(property->Name);
    uint16_t plain = 0, negated = 0;
    if (info.IsOptional) {
        plain = kNoValue;
        negated = kNotNoValue;
    }
    if (info.Type == GetUStringType()) {
        plain |= 0x001B;
        negated = plain | negated | kNot;
    } else if (IsDate(info.Type)) {
        plain |= 0x0073;
        negated |= 0x4013;
    } else if (IsNumber(info.Type)) {
        plain |= 0x0002;
        negated |= 0x4002;
        if (IsRanked(property->Name)) {
            plain |= 0x0011;
            negated |= 0x4011;
        }
    } else if (info.Type == GetBoolType()) {
        plain |= 0x0002;
    }
    // Without this, negated entries would share the kNot bit itself with the mask and fit
    // regardless of their other bits. Reduced to 0x0013, the mask still accepts 0x4002 but no
    // longer 0x4020.
    negated &= static_cast<uint16_t>(~kNot);
    std::vector<const Operator*> fitting;
    for (uint16_t i = 0; i < operatorTable_->Count(); ++i) {
        const Operator& entry = (*operatorTable_)[i];
        const bool fits = (entry.Code & kNot) != 0 ? (entry.Code & negated) != 0 : (entry.Code & plain) != 0;
        if (fits) fitting.push_back(&entry);
    }
    // Listed by kind, each operator followed by its negation, so a reader
    // finds "is equal to" and "is not equal to" together.
    std::stable_sort(fitting.begin(), fitting.end(), [](const Operator* a, const Operator* b) {
        // Sorts by the code without kNot and then by negation: 0x0002, 0x4002, 0x0004. By the bare
        // code, the negated operators would all end up behind the others. Entries of equal code
        // keep their table order.
        const auto key = [](uint16_t code) { return std::pair(code & ~kNot, (code & kNot) != 0); };
        return key(a->Code) < key(b->Code);
    });
    for (const Operator* entry : fitting) (void)operatorList_.InsertEntry(entry->Text);
    // The first operator is chosen at once, so the property handler can show a value editor
    // without waiting for the user. ShowCondition drops this choice again.
    operatorList_.SelectEntryPos(0);
}

// The empty name returned without a switch or a current child equals none of the page names, so
// ReadCondition leaves the value alone and IsValueEntered says no.
UString TwFilterDetailsPage::ShownPage() const {
    const FmxControl* shown = valuePages_ != nullptr ? valuePages_->GetCurrentChild() : nullptr;
    return shown != nullptr ? shown->GetName() : UString();
}

// Returns early when the page is already shown. A name that no child has leaves the current page
// in place.
void TwFilterDetailsPage::ShowValuePage(const char16_t* name) {
    if (valuePages_ == nullptr || ShownPage() == UString(name)) return;
    for (int i = valuePages_->GetChildCount(); i > 0; --i) {
        FmxControl* child = valuePages_->GetChild(i - 1);
        if (child != nullptr && child->GetName() == UString(name)) {
            valuePages_->ShowChild(child);
            return;
        }
    }
}

// Needs a property, which ShowValueEditor has checked before. One listed in kCodedNumbers gets its
// texts and the number page.
void TwFilterDetailsPage::FillNumberList(const Property* property) {
    numberList_.SetNoSelection();
    numberList_.Clear();
    for (const char16_t* coded : kCodedNumbers) {
        if (property->Name != UString(coded)) continue;
        for (const UString& text : TwFilterConditionsPage::ValueTexts(property->Name)) {
            (void)numberList_.InsertEntry(Narrow(text));
        }
        ShowValuePage(kPageNumber);
        numberList_.SelectEntryPos(0);
        return;
    }
    // There are no texts to choose from here. On the empty page UpdateAddButton permits adding
    // only with the two operators that take no value.
    ShowValuePage(kPageEmpty);
}

// Chooses the value page for a property and an operator, and fills it from term when a stored
// condition is shown. Without a term the offset, text, date and yes/no editors keep what they
// held. The operator comes from the table and so carries no option bits, which is why its code can
// be compared exactly.
void TwFilterDetailsPage::ShowValueEditor(const Property* property, const Operator* op, const TwPropertyQuery* term) {
    if (property == nullptr || op == nullptr || op->Code == kNoValue || op->Code == kNotNoValue) {
        ShowValuePage(kPageEmpty);
        return;
    }
    // Tested before the property's type, because these two operators take a number of days even
    // though the property is a date.
    if (op->Code == 0x0020 || op->Code == 0x0040) {
        if (term != nullptr) {
            uint16_t small = 0;
            int32_t days = 0;
            // Both stored forms of a day count are read, UINT16 and INT32; a value of another type
            // shows 0.
            if (ExtractUInt16(term->Value, small)) days = small;
            else if (term->Value.GetType() == GetInt32Type() && term->Value.GetValue() != nullptr)
                days = *static_cast<const int32_t*>(term->Value.GetValue());
            (void)gui::NumericField::From(todayOffsetField_).SetValue(days);
        }
        ShowValuePage(kPageTodayOffset);
        return;
    }
    const TwNamedObject* type = propertyTable_.TypeOf(property->Name).Type;
    if (type == GetUStringType()) {
        if (term != nullptr) {
            UString text;
            (void)ExtractUString(term->Value, text);
            textEdit_.SetText(Narrow(text));
            // The box says the opposite of the stored bit: it is checked when kIgnoreCase is
            // missing. ReadCondition turns it round in the same way.
            caseSensitiveCheck_.SetChecked((term->Operator & kIgnoreCase) == 0);
            regularExpressionCheck_.SetChecked((term->Operator & kPattern) != 0);
        }
        ShowValuePage(kPageText);
    } else if (IsDate(type)) {
        if (term != nullptr) {
            tools::Date date;
            tools::DateTime dateTime;
            // The page has a date field and no time, so of a date with time the date part is
            // shown.
            if (ExtractDate(term->Value, date)) (void)gui::DateField::From(dateField_).SetDate(date);
            else if (ExtractDateTime(term->Value, dateTime))
                (void)gui::DateField::From(dateField_).SetDate(dateTime.GetDate());
        }
        ShowValuePage(kPageDate);
    } else if (IsNumber(type)) {
        // Has to come before the selection below, since it refills the list and selects its first
        // entry.
        FillNumberList(property);
        uint16_t number = 0;
        if (term != nullptr && NumberOf(term->Value, number)) {
            numberList_.SelectEntry(TwFilterConditionsPage::CodeText(property->Name, number));
        }
    } else if (type == GetBoolType()) {
        bool flag = false;
        if (term != nullptr && ExtractBool(term->Value, flag)) {
            for (uint16_t i = yesNoTable_->Count(); i > 0; --i) {
                if (((*yesNoTable_)[i - 1].Code & 0xFF) == (flag ? 1 : 0)) {
                    yesNoList_.SelectEntry((*yesNoTable_)[i - 1].Text);
                    break;
                }
            }
        }
        ShowValuePage(kPageYesNo);
    }
}

// Fills term from the selections and from the value page being shown. Without a property or an
// operator it leaves term untouched.
void TwFilterDetailsPage::ReadCondition(TwPropertyQuery& term) const {
    const Property* property = SelectedProperty();
    const Operator* op = SelectedOperator();
    if (property == nullptr || op == nullptr) return;
    term.PropertyName = property->Name;
    term.Operator = op->Code;
    const UString page = ShownPage();
    if (page == UString(kPageEmpty)) {
        // A changed condition may still hold the value of its former operator, so it is replaced
        // by an empty one.
        term.Value = TwValueHolder();
    } else if (page == UString(kPageTodayOffset)) {
        const int32_t days = gui::NumericField::From(todayOffsetField_).GetValue();
        // Stored as INT32, which ConditionText recognises as a number of days.
        term.Value.SetValue(&days, GetInt32Type());
    } else if (page == UString(kPageDate)) {
        InsertDate(term.Value, gui::DateField::From(dateField_).GetDate());
    } else if (page == UString(kPageText)) {
        InsertUString(term.Value, Wide(textEdit_.GetText()));
        // The options are added to the operator's table code: 0x0002 with the case box unchecked
        // and the expression box checked becomes 0x3002.
        if (!caseSensitiveCheck_.IsChecked()) term.Operator |= kIgnoreCase;
        if (regularExpressionCheck_.IsChecked()) term.Operator |= kPattern;
    } else if (page == UString(kPageNumber)) {
        InsertUInt16(term.Value, TwFilterConditionsPage::CodeFromText(property->Name, numberList_.GetSelectEntry()));
    } else if (page == UString(kPageYesNo)) {
        if (const Operator* answer = yesNoTable_->FindText(yesNoList_.GetSelectEntry())) {
            InsertBool(term.Value, (answer->Code & 0xFF) != 0);
        }
    }
}

// Shows a stored condition in the editors. The property comes first, because FillOperators must
// list its operators before one can be selected by its text.
void TwFilterDetailsPage::ShowCondition(uint16_t index) {
    propertyList_.SetNoSelection();
    operatorList_.SetNoSelection();
    operatorList_.Clear();
    // An index past the end leaves both lists without a selection.
    if (index >= conditions_.Count()) return;
    const TwPropertyQuery& term = *conditions_.At(index);
    const Property* property = propertyTable_.FindByName(term.PropertyName);
    if (property != nullptr) {
        propertyList_.SelectEntry(Narrow(property->Label));
        FillOperators(property);
    }
    // FillOperators has selected the first operator. Dropping that keeps it from passing for the
    // condition's own when the table has no entry for the stored code.
    operatorList_.SetNoSelection();
    if (property == nullptr) return;
    if (const Operator* op = OperatorFor(term.Operator)) {
        operatorList_.SelectEntry(op->Text);
        ShowValueEditor(property, op, &term);
    }
}

// The date and offset fields count as filled whenever their page is shown. The empty page gives
// false; UpdateAddButton judges that page itself.
bool TwFilterDetailsPage::IsValueEntered() const {
    const UString page = ShownPage();
    if (page == UString(kPageDate) || page == UString(kPageTodayOffset)) return true;
    if (page == UString(kPageText)) return !textEdit_.GetText().empty();
    if (page == UString(kPageNumber)) return numberList_.GetSelectEntryCount() > 0;
    if (page == UString(kPageYesNo)) return yesNoList_.GetSelectEntryCount() > 0;
    return false;
}

// Allows adding when property, operator and value are complete. The empty page is complete only
// for an operator that takes no value. Resetting the flag makes a newly chosen property or
// operator count as the user's own entry again.
void TwFilterDetailsPage::UpdateAddButton() {
    showsRemovedCondition_ = false;
    const Operator* op = SelectedOperator();
    bool enable = propertyList_.GetSelectEntryCount() > 0 && op != nullptr;
    if (enable) {
        const bool empty = ShownPage() == UString(kPageEmpty);
        enable = empty ? (op->Code == kNoValue || op->Code == kNotNoValue) : IsValueEntered();
    }
    addButton_.Enable(enable);
}

// Changing needs the same complete entry as adding, and also a selected line to replace. It reads
// the state of the Add button, so that has to be set before.
void TwFilterDetailsPage::UpdateChangeButton() {
    changeButton_.Enable(addButton_.IsEnabled() && conditionList_.GetSelectEntryCount() > 0);
}

void TwFilterDetailsPage::AddCondition() {
    TwPropertyQuery* term = conditions_.Append();
    if (term == nullptr) return;
    ReadCondition(*term);
    // The entry count is taken before the line is inserted, so an empty list makes this the first
    // line, without a conjunction.
    const uint16_t pos = conditionList_.InsertEntry(Line(*term, conditionList_.GetEntryCount() == 0));
    conditionList_.SelectEntryPos(pos);
    changeButton_.Enable(false);
    addButton_.Enable(false);
    removeButton_.Enable(conditionList_.GetSelectEntryCount() > 0);
}

void TwFilterDetailsPage::ChangeCondition() {
    const uint16_t pos = conditionList_.GetSelectEntryPos();
    if (pos != gui::kListNone && pos < conditions_.Count()) {
        TwPropertyQuery& term = *conditions_.At(pos);
        ReadCondition(term);
        // The line is replaced at its own position, which keeps list and conditions_ in step.
        // Position 0 is written without the conjunction.
        conditionList_.RemoveEntry(pos);
        (void)conditionList_.InsertEntry(Line(term, pos == 0), pos);
        conditionList_.SelectEntryPos(pos);
    }
    changeButton_.Enable(false);
    addButton_.Enable(false);
}

void TwFilterDetailsPage::RemoveCondition() {
    uint16_t pos = conditionList_.GetSelectEntryPos();
    // Without a selected line nothing is removed.
    if (pos == gui::kListNone || pos >= conditions_.Count()) return;
    // Done while the condition still exists: the editors take over its parts, and if it was the
    // last one they keep them, so it can be added again.
    ShowCondition(pos);
    conditionList_.RemoveEntry(pos);
    conditions_.Remove(pos);
    if (pos > 0) --pos;
    conditionList_.SetNoSelection();
    const std::string prefix = conjunction_ + " ";
    if (pos == 0 && conditionList_.GetEntryCount() > 0) {
        const std::string first = conditionList_.GetEntry(0);
        if (first.compare(0, prefix.size(), prefix) == 0) {
            conditionList_.RemoveEntry(0);
            (void)conditionList_.InsertEntry(first.substr(prefix.size()), 0);
        }
    }
    conditionList_.SelectEntryPos(pos);
    if (conditionList_.GetSelectEntryCount() > 0) ShowCondition(pos);
    changeButton_.Enable(false);
    addButton_.Enable(false);
    if (conditionList_.GetSelectEntryCount() == 0) {
        removeButton_.Enable(false);
        UpdateAddButton();
        // Set after UpdateAddButton, which clears the flag. Add may be enabled now for the
        // condition just removed, and the flag keeps ConfirmPendingCondition from asking about it.
        showsRemovedCondition_ = true;
    } else {
        removeButton_.Enable(true);
    }
}

// Asks whether an entered but not yet added condition is to be kept; an enabled Add button is the
// sign of one. False means the user cancelled and the caller should not go on.
bool TwFilterDetailsPage::ConfirmPendingCondition() {
    if (!addButton_.IsEnabled() || showsRemovedCondition_) return true;
    const int16_t answer =
        gui::MessageBox(owner_, gui::kMessageYesNoCancel | gui::kMessageQuestion,
                        TwFilterConditionsPage::Text(kPendingConditionText), kPendingConditionText)
            .Execute();
    switch (answer) {
        case gui::kAnswerCancel: return false;
        case gui::kAnswerYes: AddCondition(); return true;
        // Discards the entry. Switching Add off also keeps the next call from asking again.
        case gui::kAnswerNo:
            propertyList_.SetNoSelection();
            operatorList_.SetNoSelection();
            ShowValuePage(kPageEmpty);
            addButton_.Enable(false);
            return true;
        default: return true;
    }
}
