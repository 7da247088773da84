// The columns of a list browser's configuration: hidden ones in the left
// list, shown ones in display order in the right list, moved between them
// and up and down by four buttons. The column that takes new entries can
// move but never leaves the right list.
#pragma once

#include "platform/binding/ustring.h"
#include "platform/gui/check_box.h"
#include "platform/gui/list_box.h"

class FmxControl;
class TwResourcePairTable;
struct TwBrowserConfig;

class TwColumnsPage {
public:
    explicit TwColumnsPage(const TwResourcePairTable* names);
    virtual ~TwColumnsPage();
    TwColumnsPage(const TwColumnsPage&) = delete;
    TwColumnsPage& operator=(const TwColumnsPage&) = delete;

    // Finds the page's controls below container; nothing without one.
    void Bind(FmxControl* container);
    // Shows config (not owned). With fit and a form, the two lists are laid
    // out wide enough for the longest column title.
    void Load(TwBrowserConfig* config, bool fit, FmxControl* form);
    // Writes the lists back into the configuration; true when it changed.
    bool Store();

    void OnSelectedListSelect();
    void OnAddClicked();
    void OnRemoveClicked();
    void OnUpClicked() { MoveSelected(-1); }
    void OnDownClicked() { MoveSelected(1); }

private:
    void MoveBetween(gui::ListBox& from, gui::ListBox& to, bool adding);
    void MoveSelected(int delta);
    void UpdateUpDown();
    void UpdateRemove();

    const TwResourcePairTable* names_;  // not owned
    TwBrowserConfig* config_ = nullptr;  // not owned
    binding::UString createHeader_;
    gui::ListBox possible_;
    gui::ListBox selected_;
    gui::Window add_;
    gui::Window remove_;
    gui::Window up_;
    gui::Window down_;
    gui::CheckBox autoSize_;
};
