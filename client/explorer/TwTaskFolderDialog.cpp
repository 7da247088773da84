/*
 * Adds two option set choosers to the folder property dialog. Each override lets the base class do
 * its part first and then hands the step on to the choosers. LoadValues creates them, so until it
 * has run both pointers are null, and SetDataView and StoreValues skip them.
 */
#include "client/explorer/TwTaskFolderDialog.h"

#include <utility>

#include "client/forms/FmxControl.h"
#include "client/options/TwComboViewOptions.h"
#include "client/options/TwEnvironmentOptions.h"

using binding::UString;

namespace {

// The position here is the index in choosers_: 0 is the style and 1 the filter. The loop in
// LoadValues runs to 2, so a further kind needs that bound and the array in the class changed too.
constexpr const char16_t* kKinds[] = {u"TaskStyle", u"TaskFilter"};

}  // namespace

TwTaskFolderDialog::TwTaskFolderDialog(const gui::Window& parent, TwEnvironmentOptions& folder,
                                       TwOptions& configuration, TwGeneralPropertiesBlock::NodeRef node)
    : TwFolderPropertyDialog(parent, TwResId(kForm), folder, configuration, std::move(node)) {
    SetNewTitle(kNewTitleText);
}

TwTaskFolderDialog::~TwTaskFolderDialog() = default;

void TwTaskFolderDialog::LoadValues() {
    TwFolderPropertyDialog::LoadValues();
    TwGeneralPropertiesBlock& block = GetGeneralBlock();
    block.SetImage(kImage);
    block.SetText(u"!Type", TwResId(kTypeText).LoadUString());
    block.SetText(u"!Content", TwResId(kContentText).LoadUString());
    FmxControl* page = FindControl(u"!TaskFolder");
    TwEnvironmentOptions& folder = GetFolder();
    // Bound for the folder's own user, whom the user list shows selected: a
    // server out of reach lists nobody, and the user still stays the folder's.
    for (uint16_t i = 0; i < 2; ++i) {
        choosers_[i] = std::make_unique<TwFolderOptionSetChooser>(GetWindow(), &folder, &GetConfiguration(), kKinds[i]);
        choosers_[i]->Bind(page, &folder, GetDataView(), folder.CalendarUid);
    }
}

void TwTaskFolderDialog::SetDataView(const LocalDataViewRef& dataView, const UString& userUid) {
    TwFolderPropertyDialog::SetDataView(dataView, userUid);
    for (auto& chooser : choosers_) {
        if (chooser != nullptr) chooser->SetFolder(dataView, userUid, true);
    }
}

void TwTaskFolderDialog::StoreValues() {
    TwFolderPropertyDialog::StoreValues();
    for (auto& chooser : choosers_) {
        // The result is dropped, so the second chooser is stored and the pane is set whatever the
        // first one returns.
        if (chooser != nullptr) (void)chooser->Store();
    }
    GetFolder().RunningOptions.CombinedViewOptions.Visibility = TwComboViewPane::kTasks;
}
