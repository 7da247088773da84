#include "client/explorer/TwFolderPropertyDialog.h"

#include <memory>
#include <utility>

#include "client/forms/FmxFormServices.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"

using binding::UString;

TwFolderPropertyDialog::TwFolderPropertyDialog(const gui::Window& parent, const TwResId& form,
                                               TwEnvironmentOptions& folder, TwOptions& configuration,
                                               TwGeneralPropertiesBlock::NodeRef node)
    : TwExplorerPropertyDialog(parent, form, std::move(node)), folder_(folder), configuration_(configuration) {
    for (int32_t i = configuration_.CalendarServers.Count() - 1; i >= 0; --i) {
        const TwCalendarServerPath* path = configuration_.CalendarServers.At(static_cast<uint16_t>(i));
        if (path->Uid != folder_.CalendarServerUid) continue;
        if (std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(*path)) {
            dataView_ = connection->GetDataView(false);
        }
        break;
    }
    if (dataView_.ref) TwFolderPropertyDialog::SetDataView(dataView_, folder_.CalendarUid);
}

void TwFolderPropertyDialog::SetNewTitle(uint16_t textId) {
    if (GetGeneralBlock().GetNode()) return;
    titleSet_ = true;
    GetWindow().SetText(binding::Narrow(TwResId(textId).LoadUString()));
}

void TwFolderPropertyDialog::SetDataView(const LocalDataViewRef& dataView, const UString& /*userUid*/) {
    dataView_ = dataView;
    GetControlList().GetTranslator().SetDataView(
        dataView_.ref ? FmxFormServices::DataView(dataView_.ref.get()) : FmxFormServices::DataView());
}

void TwFolderPropertyDialog::LoadValues() {
    TwFormDialog::LoadValues();
    TwGeneralPropertiesBlock& block = GetGeneralBlock();
    block.Bind(TwGeneralPropertiesBlock::kRowType | TwGeneralPropertiesBlock::kRowContent,
               FindControl(u"!GlobalProperties"));
    block.SetName(folder_.Name);
}

void TwFolderPropertyDialog::StoreValues() {
    folder_.Name = GetGeneralBlock().GetName();
}

bool TwFolderPropertyDialog::IsNameValid() {
    const UString name = GetGeneralBlock().GetName();
    if (name.IsEmpty()) return false;
    for (int32_t i = configuration_.Environments.Count() - 1; i >= 0; --i) {
        const TwEnvironmentOptions* other = configuration_.Environments.At(static_cast<uint16_t>(i));
        if (other->Name == name && other->Uid != folder_.Uid) return false;
    }
    return true;
}

void TwFolderPropertyDialog::HandleControl(const UString& name) {
    if (name == UString(u"!Ok")) {
        if (!IsNameValid()) {
            Tell(kNameNotValidText);
            GetGeneralBlock().FocusName();
            return;
        }
        End(1);
    } else if (name == UString(u"!Cancel")) {
        End(0);
    }
}
