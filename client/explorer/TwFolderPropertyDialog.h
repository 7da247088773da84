// The base of the event and task folder dialogs: the folder's name, which
// is unique among the configured folders, and the data view the style and
// filter choosers edit with. The folder record is the configured one; it
// changes only in StoreValues, after OK.
#pragma once

#include <cstdint>

#include "client/explorer/TwExplorerPropertyDialog.h"
#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"

struct TwEnvironmentOptions;
struct TwOptions;

class TwFolderPropertyDialog : public TwExplorerPropertyDialog {
public:
    // Shown for an empty name or one another folder has.
    static constexpr uint16_t kNameNotValidText = 372;

    // Takes the data view of the folder's server when the session has it.
    TwFolderPropertyDialog(const gui::Window& parent, const TwResId& form, TwEnvironmentOptions& folder,
                           TwOptions& configuration, TwGeneralPropertiesBlock::NodeRef node);

    void LoadValues() override;
    // The name; the choice of server and user stays as it is.
    void StoreValues() override;
    // "!Ok" ends with 1 only for a valid name (else message 372, focus in
    // "!Name"); "!Cancel" ends with 0.
    void HandleControl(const binding::UString& name) override;
    virtual void SetDataView(const LocalDataViewRef& dataView, const binding::UString& userUid);

    // Not empty, and no other folder (another Uid) has it.
    bool IsNameValid();

    TwEnvironmentOptions& GetFolder() { return folder_; }
    TwOptions& GetConfiguration() { return configuration_; }
    const LocalDataViewRef& GetDataView() const { return dataView_; }
    // Whether the dialog was made without a node and titled itself.
    bool IsTitleSet() const { return titleSet_; }

protected:
    // A dialog without a node is titled by textId.
    void SetNewTitle(uint16_t textId);

private:
    TwEnvironmentOptions& folder_;
    TwOptions& configuration_;
    LocalDataViewRef dataView_;
    bool titleSet_ = false;
};
