// A user's designates on the user's settings page: the users who may act
// for him, listed by name, last stored first, with buttons to add one from
// the server's users and to remove the selected one. Each entry keeps the
// uid it was loaded or chosen with, so two users of one name never swap.
#pragma once

#include <vector>

#include "client/session/LocalDataView.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"
#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

class FmxControl;

class TwDesignatesBlock {
public:
    TwDesignatesBlock() = default;
    ~TwDesignatesBlock();
    TwDesignatesBlock(const TwDesignatesBlock&) = delete;
    TwDesignatesBlock& operator=(const TwDesignatesBlock&) = delete;

    // Takes the list and buttons below page; read-only disables the list and
    // both buttons and binds no handler. The add dialog opens over owner and
    // lists the users of dataView.
    void Bind(FmxControl* page, bool readOnly, const gui::Window& owner, const LocalDataViewRef& dataView);
    // Lists the users of uids ([]UString) by name, last first.
    void Load(const TwValueList& uids);
    // Appends the uids of the entries, last entry first: the loaded order.
    void Store(TwValueList& uids) const;

    // Runs the add dialog; a user chosen who is listed already is selected,
    // another is appended and selected.
    void AddClicked();
    // Removes the selected entry and selects the one before it.
    void RemoveClicked();
    void SelectionChanged();
    // Adds uid shown as name, or selects it when listed.
    void Add(const binding::UString& uid, const binding::UString& name);

    gui::ListBox GetList() const { return list_; }
    gui::Window GetAddButton() const { return add_; }
    gui::Window GetRemoveButton() const { return remove_; }
    const std::vector<binding::UString>& GetUids() const { return uids_; }

private:
    gui::ListBox list_;
    gui::Window add_;
    gui::Window remove_;
    gui::Window owner_;
    LocalDataViewRef dataView_;
    std::vector<binding::UString> uids_;  // by position in list_
};
