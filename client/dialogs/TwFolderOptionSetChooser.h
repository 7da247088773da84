// One kind of named option sets on a folder's property page: a name list
// ("!" kind "_NameList") showing the folder's choice and an edit button
// ("!" kind "_Edit") that runs the kind's filter or style dialog over a
// working copy of the list. The folder's templates and running options
// change only in Store, so a cancelled property dialog leaves them as they
// were. GUI thread only.
#pragma once

#include "client/dialogs/TwOptionSetList.h"
#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"
#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

class FmxControl;

class TwFolderOptionSetChooser : public TwOptionSetList {
public:
    // The name of the line standing for no filter (filter kinds only).
    static constexpr uint16_t kNoFilterText = 335;

    TwFolderOptionSetChooser(const gui::Window& owner, TwEnvironmentOptions* folder, TwOptions* configuration,
                             const binding::UString& kind);
    ~TwFolderOptionSetChooser() override;

    // Finds the two controls below container, fills the list and selects
    // the folder's choice. Without a data view the edit button is disabled.
    void Bind(FmxControl* container, TwEnvironmentOptions* folder, const LocalDataViewRef& dataView,
              const binding::UString& calendarUid);
    // Without a data view the edit button is disabled; with one, enableEdit
    // enables it (false leaves it as it is).
    void SetFolder(const LocalDataViewRef& dataView, const binding::UString& calendarUid, bool enableEdit);
    // The edit button goes on only with a data view.
    void Enable(bool on);

    void OnNameListSelect();
    void OnEditClicked();

    gui::ListBox& GetNameList() { return nameList_; }
    gui::Window& GetEditButton() { return editButton_; }

private:
    // The kind's dialog over list; its result.
    int16_t RunDialog(TwOptionSetList& list);

    gui::Window editButton_;
    gui::ListBox nameList_;
    binding::UString noFilterText_;
    binding::UString noFilterData_;
    LocalDataViewRef dataView_;
    binding::UString calendarUid_;
    gui::Window owner_;
};
