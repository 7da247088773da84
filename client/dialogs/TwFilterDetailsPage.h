// The handler of a filter's advanced conditions page: a working copy of the
// filter's conditions shown one per line, and an editor that builds a
// condition from a property, an operator that fits the property's type and
// a value in the editor page that fits both. Bind comes before every other
// operation but Describe and ConditionText.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/dialogs/TwFilterCodeTable.h"
#include "client/dialogs/TwFilterPropertyTable.h"
#include "core/values/TwPropertyQuery.h"
#include "platform/binding/ustring.h"
#include "platform/gui/check_box.h"
#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

class FmxControl;
class FmxZOrderControl;
struct TwFilterOptions;

class TwFilterDetailsPage {
public:
    // Asked when a condition was built but not added.
    static constexpr uint16_t kPendingConditionText = 334;
    static constexpr uint16_t kCaseSensitiveText = 610;
    static constexpr uint16_t kRegularExpressionText = 611;
    static constexpr uint16_t kDayText = 615;
    static constexpr uint16_t kDaysText = 616;

    TwFilterDetailsPage(const TwFilterPropertyTable& table, const gui::Window& owner);
    virtual ~TwFilterDetailsPage();
    TwFilterDetailsPage(const TwFilterDetailsPage&) = delete;
    TwFilterDetailsPage& operator=(const TwFilterDetailsPage&) = delete;

    void Bind(FmxControl* page);
    void Enable(bool enable);
    void Load(const TwFilterOptions* options);
    // Whether the conditions differed and were written.
    bool Store(TwFilterOptions* options);
    virtual void Describe(const TwFilterOptions* options, gui::ListBox* list, bool clearFirst);
    // False when the user cancelled: the caller stays on the page.
    bool ConfirmPendingCondition();
    std::string ConditionText(const TwPropertyQuery& term) const;

    using Property = TwFilterPropertyTable::Entry;
    using Operator = TwFilterCodeTable::Entry;

    void FillOperators(const Property* property);
    void ShowCondition(uint16_t index);
    void AddCondition();
    void ChangeCondition();
    void RemoveCondition();

    const TwPropertyQueryList& GetConditions() const { return conditions_; }

private:
    const Operator* SelectedOperator() const;
    const Property* SelectedProperty() const;
    void ShowValueEditor(const Property* property, const Operator* op, const TwPropertyQuery* term);
    void FillNumberList(const Property* property);
    void ShowValuePage(const char16_t* name);
    binding::UString ShownPage() const;
    void ReadCondition(TwPropertyQuery& term) const;
    // The last operator entry whose code is contained in op, negated alike.
    const Operator* OperatorFor(uint16_t op) const;
    void UpdateAddButton();
    bool IsValueEntered() const;
    void UpdateChangeButton();
    std::string Line(const TwPropertyQuery& term, bool first) const;

    TwPropertyQueryList conditions_;
    gui::Window owner_;
    const TwFilterPropertyTable& propertyTable_;
    std::unique_ptr<TwFilterCodeTable> operatorTable_;
    std::unique_ptr<TwFilterCodeTable> yesNoTable_;
    std::string conjunction_;
    FmxZOrderControl* valuePages_ = nullptr;
    gui::ListBox propertyList_;
    gui::ListBox operatorList_;
    gui::Window dateField_;
    gui::Window todayOffsetField_;
    gui::Window textEdit_;
    gui::CheckBox caseSensitiveCheck_;
    gui::CheckBox regularExpressionCheck_;
    gui::ListBox numberList_;
    gui::ListBox yesNoList_;
    gui::ListBox conditionList_;
    gui::Window addButton_;
    gui::Window changeButton_;
    gui::Window removeButton_;
    bool showsRemovedCondition_ = false;
};
