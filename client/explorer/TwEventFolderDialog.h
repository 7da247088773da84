// The property dialog of an event folder (form 330): besides the name, the
// event style and filter, whether the task list is shown beside the
// calendar with its own style and filter, and whether the calendar is shown.
#pragma once

#include <cstdint>
#include <memory>

#include "client/dialogs/TwFolderOptionSetChooser.h"
#include "client/explorer/TwFolderPropertyDialog.h"
#include "platform/gui/check_box.h"

class TwEventFolderDialog : public TwFolderPropertyDialog {
public:
    static constexpr uint16_t kForm = 330;
    static constexpr uint16_t kNewTitleText = 517;
    static constexpr uint16_t kImage = 98;
    static constexpr uint16_t kTypeText = 711;
    static constexpr uint16_t kContentText = 713;

    TwEventFolderDialog(const gui::Window& parent, TwEnvironmentOptions& folder, TwOptions& configuration,
                        TwGeneralPropertiesBlock::NodeRef node);
    ~TwEventFolderDialog() override;

    void LoadValues() override;
    // The name, the four choices and which panes the folder shows.
    void StoreValues() override;
    void SetDataView(const LocalDataViewRef& dataView, const binding::UString& userUid) override;

    // The task choosers follow "!Check_Tasks".
    void TasksToggled();

    TwFolderOptionSetChooser& GetChooser(uint16_t index) { return *choosers_[index]; }

private:
    enum Chooser : uint16_t { kEventStyle, kEventFilter, kTaskStyle, kTaskFilter, kChooserCount };

    gui::CheckBox tasks_;
    gui::CheckBox calendar_;
    std::unique_ptr<TwFolderOptionSetChooser> choosers_[kChooserCount];
};
