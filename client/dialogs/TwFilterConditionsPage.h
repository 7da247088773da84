// The handler of a filter's simple conditions page: categories (and the
// category new items get), title, a date property with a date range, and a
// priority limit. It holds the windows of the page's named controls, which
// belong to the form, moves a filter in and out of them and describes a
// filter one condition per line. Bind comes before Enable, Load and Store;
// Describe works without it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/binding/ustring.h"
#include "platform/gui/check_box.h"
#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

class FmxControl;
class TwFilterCodeTable;
class TwFilterPropertyTable;
struct TwFilterOptions;

class TwFilterConditionsPage {
public:
    // The conjunction that starts every later line of a description.
    static constexpr uint16_t kConjunctionText = 332;
    static constexpr uint16_t kCategoryText = 344;
    static constexpr uint16_t kCategoriesText = 345;
    static constexpr uint16_t kTitleText = 346;
    static constexpr uint16_t kPriorityText = 347;

    explicit TwFilterConditionsPage(const TwFilterPropertyTable& table);
    virtual ~TwFilterConditionsPage();
    TwFilterConditionsPage(const TwFilterConditionsPage&) = delete;
    TwFilterConditionsPage& operator=(const TwFilterConditionsPage&) = delete;

    virtual void Bind(FmxControl* page);
    virtual void Enable(bool enable);
    virtual void Load(const TwFilterOptions* options);
    // Whether anything changed.
    virtual bool Store(TwFilterOptions* options);
    virtual void Describe(const TwFilterOptions* options, gui::ListBox* list);

    void OnCategoriesModified();
    void OnDateMemberSelect();

    // The texts of a coded property ("Priority", "TaskState") of every item
    // class, in the code table's order.
    static std::vector<binding::UString> ValueTexts(const binding::UString& property);
    static std::string CodeText(const binding::UString& property, uint16_t code);
    // 0xFFFF without a code table, 0 for a text not in it.
    static uint16_t CodeFromText(const binding::UString& property, const std::string& text);
    // The text of resource id.
    static std::string Text(uint16_t id);

protected:
    // Appends line to list: as is into an empty list, else behind the
    // conjunction.
    void AppendLine(gui::ListBox& list, const std::string& line) const;
    static gui::Window Find(FmxControl* page, const char16_t* name);

    const TwFilterPropertyTable& propertyTable_;

private:
    void FillSpecialDateOperators();
    void FillDateMembers();

    std::string conjunction_;
    gui::Window categoriesEdit_;
    gui::Window defaultCategoriesEdit_;  // empty when the page has none
    gui::Window titleEdit_;
    gui::ListBox priorityList_;
    gui::CheckBox priorityCheck_;
    gui::ListBox dateMembers_;
    gui::ListBox specialDateOperators_;
    std::unique_ptr<TwFilterCodeTable> specialDateOperatorTable_;
};
