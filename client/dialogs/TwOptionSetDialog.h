// The base of the filter and style dialogs: the named option sets of one
// kind in a list of names with add, rename and remove, the check box that
// keeps a set in this folder only, and a tab control whose pages edit the
// set chosen. OK writes the list back into the templates and makes the
// chosen set the folder's; Cancel changes nothing. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/forms/TwFormDialog.h"
#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"
#include "platform/gui/list_box.h"
#include "platform/gui/tab_control.h"

class FmxTabControl;
class TwOptionSetEntry;
class TwOptionSetList;
class TwRunningOptionsState;

class TwOptionSetDialog : public TwFormDialog {
public:
    static constexpr uint32_t kWindowStyle = 1280;
    // Shown when a name is empty or taken.
    static constexpr uint16_t kNameNotFreeText = 372;
    // Shown when a template list is full and a set could not be stored.
    static constexpr uint16_t kListFullText = 3948;

    // With a list of its own over the state's folder.
    TwOptionSetDialog(const gui::Window& parent, const TwResId& form, TwRunningOptionsState* state,
                      const binding::UString& kind, uint8_t style, const LocalDataViewRef& dataView,
                      const binding::UString& calendarUid);
    // Over a list its caller keeps and stores.
    TwOptionSetDialog(const gui::Window& parent, const TwResId& form, TwOptionSetList& list, uint8_t style,
                      const LocalDataViewRef& dataView, const binding::UString& calendarUid);
    ~TwOptionSetDialog() override;

    // Binds the controls; a subclass then sets its own part, calls
    // ShowOptionSets and SelectPage.
    void LoadValues() override { BindControls(); }
    // An owning dialog stores its list and applies the choice.
    void StoreValues() override;

    // The current set changed: the pages show it.
    virtual void ShowCurrent() {}
    virtual bool CanModifyCurrent(const TwOptionSetEntry* entry) const;
    // Refusing keeps the page (the subclass stores it into the set here).
    virtual bool CanLeavePage(const binding::UString& /*page*/) { return true; }
    virtual void PageActivated(const binding::UString& /*page*/) {}

    void BindControls();
    void ShowOptionSets();
    void SelectEntry(TwOptionSetEntry* entry);
    // Switches to the page at index unless the page shown refuses to go.
    void SelectPage(uint16_t index);
    binding::UString GetCurrentPageName() const;
    // The title: the base title, ": " and name.
    void SetTitleName(const binding::UString& name);
    void SetBaseTitle(const binding::UString& title) { baseTitle_ = title; }
    // A first line that stands for no set (the filter dialogs' "no filter").
    void SetNoSelectionEntry(const binding::UString& text);

    TwOptionSetList* GetOptionSetList() const { return list_; }
    TwOptionSetEntry* GetCurrentEntry() const { return current_; }
    const LocalDataViewRef& GetDataView() const { return dataView_; }
    const binding::UString& GetCalendarUid() const { return calendarUid_; }

    void OnNameListSelect();
    void OnLocalClicked();
    void OnAddClicked();
    void OnRenameClicked();
    void OnRemoveClicked();
    void OnActivatePage();
    bool OnDeactivatePage();

private:
    void HandOverDataView();
    gui::Window WindowOf(const char16_t* name);

    LocalDataViewRef dataView_;
    binding::UString calendarUid_;
    TwOptionSetList* list_ = nullptr;
    std::unique_ptr<TwOptionSetList> ownList_;  // set when the dialog made the list
    uint8_t style_ = 0;
    binding::UString chosenUidAtStart_;
    TwOptionSetEntry* current_ = nullptr;
    binding::UString baseTitle_;
    bool hasNoSelection_ = false;
    binding::UString noSelectionText_;
    binding::UString noSelectionData_;
    FmxTabControl* tabControl_ = nullptr;
    std::function<void()> savedPageHandler_;
    gui::ListBox nameList_;
    bool changingLines_ = false;  // the program changes the name list: no selection events
    gui::Window addButton_;
    gui::Window localCheck_;
    gui::Window removeButton_;
    gui::Window renameButton_;
};
