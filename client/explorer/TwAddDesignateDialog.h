// Chooses one of a server's schedulable users to act for another. The list
// "UserResource" shows their names in the server's order with the first
// selected; the choice is kept by position, so of two users of one name
// the one chosen is the one taken.
#pragma once

#include <cstdint>
#include <vector>

#include "client/forms/TwFormDialog.h"
#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"
#include "platform/gui/list_box.h"

class TwAddDesignateDialog : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 345;
    static constexpr uint32_t kStyle = 1280;

    TwAddDesignateDialog(const gui::Window& parent, LocalDataViewRef dataView);

    void LoadValues() override;
    void StoreValues() override {}

    // The uid and name of the user selected; empty without a selection.
    binding::UString GetSelectedUid() const;
    binding::UString GetSelectedName() const;
    gui::ListBox GetList() const { return list_; }

private:
    LocalDataViewRef dataView_;
    gui::ListBox list_;
    std::vector<binding::UString> uids_;  // by position in list_
};
