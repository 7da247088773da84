/*
 * Moves an event folder's settings between its options object and the dialog's controls.
 * LoadValues finds the check boxes, creates and binds one chooser per option set and shows the
 * stored pane bits; StoreValues hands the choices back and rebuilds those bits. In between, the
 * tasks box drives the two task choosers, both on a click and when the data view changes. The
 * choosers exist only once LoadValues has run, so the other methods test them for null.
 */
#include "client/explorer/TwEventFolderDialog.h"

#include <utility>

#include "client/forms/FmxControl.h"
#include "client/options/TwComboViewOptions.h"
#include "client/options/TwEnvironmentOptions.h"

using binding::UString;

namespace {

// Indexed by the Chooser enumeration, so the order must match it: kTaskStyle is 2 and picks
// "TaskStyle".
constexpr const char16_t* kKinds[] = {u"EventStyle", u"EventFilter", u"TaskStyle", u"TaskFilter"};

}  // namespace

TwEventFolderDialog::TwEventFolderDialog(const gui::Window& parent, TwEnvironmentOptions& folder,
                                         TwOptions& configuration, TwGeneralPropertiesBlock::NodeRef node)
    : TwFolderPropertyDialog(parent, TwResId(kForm), folder, configuration, std::move(node)) {
    SetNewTitle(kNewTitleText);
}

TwEventFolderDialog::~TwEventFolderDialog() {
    // The handler captures this, so it is taken off before the dialog's members go.
    if (!tasks_.IsEmpty()) tasks_.SetClickHandler(nullptr);
}

void TwEventFolderDialog::LoadValues() {
    TwFolderPropertyDialog::LoadValues();
    TwGeneralPropertiesBlock& block = GetGeneralBlock();
    block.SetImage(kImage);
    block.SetText(u"!Type", TwResId(kTypeText).LoadUString());
    block.SetText(u"!Content", TwResId(kContentText).LoadUString());
    FmxControl* page = FindControl(u"!EventFolder");
    // A missing page or control yields a check box made from an empty window, which is why each
    // later use asks IsEmpty first.
    auto box = [page](const char16_t* name) {
        FmxControl* control = page != nullptr ? page->FindChild(UString(name)) : nullptr;
        return gui::CheckBox::From(control != nullptr ? control->GetWindow(true) : gui::Window());
    };
    tasks_ = box(u"!Check_Tasks");
    calendar_ = box(u"!Check_Calendar");
    if (!tasks_.IsEmpty()) tasks_.SetClickHandler([this] { TasksToggled(); });
    TwEnvironmentOptions& folder = GetFolder();
    // Bound for the folder's own user, whom the user list shows selected: a
    // server out of reach lists nobody, and the user still stays the folder's.
    for (uint16_t i = 0; i < kChooserCount; ++i) {
        choosers_[i] = std::make_unique<TwFolderOptionSetChooser>(GetWindow(), &folder, &GetConfiguration(), kKinds[i]);
        choosers_[i]->Bind(page, &folder, GetDataView(), folder.CalendarUid);
    }
    const uint16_t visibility = folder.RunningOptions.CombinedViewOptions.Visibility;
    if (!tasks_.IsEmpty()) tasks_.SetChecked((visibility & TwComboViewPane::kTasks) != 0);
    if (!calendar_.IsEmpty()) calendar_.SetChecked((visibility & TwComboViewPane::kCalendar) != 0);
    // Taken from the stored bits and not from the box, so the task choosers get the right state
    // even when the form has no tasks box.
    const bool showTasks = (visibility & TwComboViewPane::kTasks) != 0;
    choosers_[kTaskStyle]->Enable(showTasks);
    choosers_[kTaskFilter]->Enable(showTasks);
}

void TwEventFolderDialog::TasksToggled() {
    const bool on = !tasks_.IsEmpty() && tasks_.IsChecked();
    for (Chooser kind : {kTaskStyle, kTaskFilter}) {
        if (choosers_[kind] != nullptr) choosers_[kind]->Enable(on);
    }
}

void TwEventFolderDialog::SetDataView(const LocalDataViewRef& dataView, const UString& userUid) {
    TwFolderPropertyDialog::SetDataView(dataView, userUid);
    const bool tasks = !tasks_.IsEmpty() && tasks_.IsChecked();
    for (uint16_t i = 0; i < kChooserCount; ++i) {
        // Indexes 0 and 1, the event choosers, pass true whatever the box says; 2 and 3 pass the
        // state of the tasks box.
        if (choosers_[i] != nullptr) choosers_[i]->SetFolder(dataView, userUid, i < kTaskStyle || tasks);
    }
}

void TwEventFolderDialog::StoreValues() {
    TwFolderPropertyDialog::StoreValues();
    for (auto& chooser : choosers_) {
        if (chooser != nullptr) (void)chooser->Store();
    }
    // The value is built afresh from kEvents, so the events bit is set whatever the boxes say, and
    // a missing box leaves its bit clear. With only tasks ticked the result is kEvents | kTasks.
    uint16_t visibility = TwComboViewPane::kEvents;
    if (!tasks_.IsEmpty() && tasks_.IsChecked()) visibility |= TwComboViewPane::kTasks;
    if (!calendar_.IsEmpty() && calendar_.IsChecked()) visibility |= TwComboViewPane::kCalendar;
    GetFolder().RunningOptions.CombinedViewOptions.Visibility = visibility;
}
