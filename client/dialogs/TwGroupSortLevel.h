// One grouping or sorting level: a column list and the two direction
// buttons. The levels are chained so that choosing no column at one level
// empties and disables every later one.
#pragma once

#include "platform/gui/list_box.h"
#include "platform/gui/radio_button.h"

class FmxControl;
class TwGroupSortPage;

class TwGroupSortLevel {
public:
    // Finds "!UIName", "!Ascending" and "!Descending" inside box.
    TwGroupSortLevel(TwGroupSortPage& page, FmxControl* box);
    virtual ~TwGroupSortLevel();
    TwGroupSortLevel(const TwGroupSortLevel&) = delete;
    TwGroupSortLevel& operator=(const TwGroupSortLevel&) = delete;

    void SetNext(TwGroupSortLevel* next) { next_ = next; }
    TwGroupSortLevel* GetNext() const { return next_; }
    gui::ListBox& GetList() { return list_; }
    gui::RadioButton& GetAscending() { return ascending_; }
    gui::RadioButton& GetDescending() { return descending_; }

    // The column list's selection handler.
    void OnSelect();
    // Ascending, directions disabled; every later level shows the none line
    // and is disabled whole.
    void ResetFrom();

private:
    // Shows the none line, ascending, and disables the level.
    void Clear();

    TwGroupSortPage& page_;
    TwGroupSortLevel* next_ = nullptr;
    gui::ListBox list_;
    gui::RadioButton ascending_;
    gui::RadioButton descending_;
};
