#include "client/itemforms/TwEventFormularContent.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/TwFormDialog.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/TwClientEvent.h"
#include "client/itemforms/TwFormular.h"
#include "client/session/TwClientFolders.h"
#include "core/values/TwResId.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/path_settings.h"

TwEventFormularContent::TwEventFormularContent(TwFormular& form, UString typeName)
    : TwScheduleItemFormularContent(form, std::move(typeName)) {
    form.GetFrame().SetOptionsPrefix(UString(kOptionsPrefix));
}

TwObject::Ptr TwEventFormularContent::CreateItem() const {
    return TwClientEvent::Class()->GetDefaultObject()->Clone();
}

void TwEventFormularContent::HandleControl(const UString& name) {
    if (name != UString(kAlarmDetails)) {
        TwScheduleItemFormularContent::HandleControl(name);
        return;
    }
    TwFormDialog dialog(GetForm().GetWindow(), TwResId(kAlarmDetailsForm), nullptr, kAlarmDetailsStyle);
    (void)dialog.Execute();
}

std::string TwEventFormularContent::GetSoundsFolder() {
    const std::string share = gui::PathSettingsTable::Get().GetText(gui::kPathShare);
    if (share.empty()) return std::string();
    return (std::filesystem::path(share) / "sounds").string();
}

void TwEventFormularContent::FillSounds() {
    FmxControl* control = FindControl(UString(kSound));
    if (control == nullptr) return;
    gui::ComboBox box = gui::ComboBox::From(control->GetWindow(true));
    if (box.IsEmpty()) return;
    box.Clear();
    if (IsNoDesktopMode()) return;
    const std::string folder = GetSoundsFolder();
    if (folder.empty()) return;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".wav") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) (void)box.InsertEntry(name);
}
