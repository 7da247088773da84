// The controls of the free/busy window's settings: the work days, the first
// and last time of day and the raster step. Every change goes into the
// record at once and the fields then show what the raster made of it.
#pragma once

#include <cstdint>

#include "client/dialogs/TwWorkWeekChooser.h"
#include "client/session/LocalDataView.h"
#include "platform/gui/list_box.h"
#include "platform/gui/time_field.h"
#include "platform/tools/date_time.h"

class FmxControl;
struct TwBusyWindowOptions;

class TwBusyWindowOptionsPanel {
public:
    // record is the caller's and must outlive the panel.
    TwBusyWindowOptionsPanel(const LocalDataViewRef& dataView, TwBusyWindowOptions& record);
    ~TwBusyWindowOptionsPanel();
    TwBusyWindowOptionsPanel(const TwBusyWindowOptionsPanel&) = delete;
    TwBusyWindowOptionsPanel& operator=(const TwBusyWindowOptionsPanel&) = delete;

    // Finds the controls below container, sets their handlers and shows the
    // record. The end field shows 24:00 as it is until the first change.
    void Bind(FmxControl* container);
    // Selects the step of the record in the raster list.
    void ShowTimeRaster();
    // The selected step; false when the list yields no step.
    bool ReadTimeRaster(tools::Time& step) const;

    // Handlers; each returns 0.
    int OnTimeRasterSelected();
    int OnTimeModified(tools::Time time, gui::TimeField& field);
    int OnWorkWeekChanged();

    TwWorkWeekChooser& GetWorkWeek() { return workWeek_; }
    FmxControl* GetComponent() const { return component_; }

private:
    // Shows the end as the fields can hold it: 24:00 as 23:59.
    static tools::Time Displayed(tools::Time end);

    LocalDataViewRef dataView_;
    FmxControl* component_ = nullptr;
    TwWorkWeekChooser workWeek_;
    gui::TimeField startField_;
    gui::TimeField endField_;
    gui::ListBox rasterList_;
    TwBusyWindowOptions& record_;
};
