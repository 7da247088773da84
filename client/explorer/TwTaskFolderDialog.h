// The property dialog of a task folder (form 331): the name and the task
// style and filter.
#pragma once

#include <cstdint>
#include <memory>

#include "client/dialogs/TwFolderOptionSetChooser.h"
#include "client/explorer/TwFolderPropertyDialog.h"

class TwTaskFolderDialog : public TwFolderPropertyDialog {
public:
    static constexpr uint16_t kForm = 331;
    static constexpr uint16_t kNewTitleText = 518;
    static constexpr uint16_t kImage = 97;
    static constexpr uint16_t kTypeText = 712;
    static constexpr uint16_t kContentText = 713;

    TwTaskFolderDialog(const gui::Window& parent, TwEnvironmentOptions& folder, TwOptions& configuration,
                       TwGeneralPropertiesBlock::NodeRef node);
    ~TwTaskFolderDialog() override;

    void LoadValues() override;
    // The name, both choices, and the task list as the folder's one pane.
    void StoreValues() override;
    void SetDataView(const LocalDataViewRef& dataView, const binding::UString& userUid) override;

    TwFolderOptionSetChooser& GetChooser(uint16_t index) { return *choosers_[index]; }

private:
    std::unique_ptr<TwFolderOptionSetChooser> choosers_[2];
};
