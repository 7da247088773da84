/*
 * Builds the schedule root's property dialog from a general block for the name and a settings
 * block for the rest. The constructor obtains the default server's data view, which the form's
 * translator and the settings block both use. LoadValues fills the two blocks, CheckValues can
 * refuse the OK, and StoreValues writes them back, the name first.
 */
#include "client/explorer/TwRootPropertyDialog.h"

#include "client/forms/FmxControl.h"
#include "client/forms/FmxFormServices.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/desktop/explorer_tree.h"
#include "platform/tools/diagnostics.h"

namespace {

// Loaded once; read-only from then on.
tools::ResourceManager* ExplorerResources() {
    // A failed load is remembered too: it is diagnosed once, and later calls return null without
    // trying again.
    static const std::unique_ptr<tools::ResourceManager> resources = [] {
        std::string why;
        std::unique_ptr<tools::ResourceManager> made =
            tools::ResourceManager::Create(TwRootPropertyDialog::kResourceFile, kTwResourceLanguage, &why);
        if (!made) tools::Diagnose(tools::DiagnosticLevel::kError, "explorer", "no explorer resources: " + why);
        return made;
    }();
    return resources.get();
}

}  // namespace

// Static because the constructor passes the result to its base class, before any member of this
// dialog exists.
TwResId TwRootPropertyDialog::FormId() {
    TwResId id(kForm);
    id.manager = ExplorerResources();
    return id;
}

TwRootPropertyDialog::TwRootPropertyDialog(const gui::Window& parent, TwGeneralPropertiesBlock::NodeRef node)
    : TwExplorerPropertyDialog(parent, FormId(), std::move(node)) {
    // The order matters: the view comes from the connection, and the zone scope is built on the
    // view. Without a default server dataView_ stays empty, and the settings block then leaves the
    // time zone and week lists alone.
    connection_ = TwClientSession::Get().GetDefaultServerConnection();
    if (connection_) dataView_ = connection_->GetDataView(false);
    zones_ = std::make_unique<TwTimeZoneViewScope>(dataView_);
    // The form engine fills the lists named after a property through the view.
    if (dataView_.ref) GetControlList().GetTranslator().SetDataView(FmxFormServices::DataView(dataView_.ref.get()));
}

TwRootPropertyDialog::~TwRootPropertyDialog() = default;

void TwRootPropertyDialog::LoadValues() {
    TwFormDialog::LoadValues();
    FmxControl* page = FindControl(u"!TidewellProperties");
    TwGeneralPropertiesBlock& block = GetGeneralBlock();
    // Only the type row is kept, as the root has no location or content text to show. Bind must
    // come before the name, image and text calls, which need its container.
    block.Bind(TwGeneralPropertiesBlock::kRowType,
               page != nullptr ? page->FindChild(binding::UString(u"!GlobalProperties")) : nullptr);
    block.LoadName(block.GetNode());
    // An unnamed schedule shows in the tree under the name it has by
    // default: the dialog offers that one, so OK keeps it as seen.
    if (block.GetName().IsEmpty()) block.SetName(binding::Wide(desktop::ExplorerTree::kUntitledRootText));
    block.SetImage(kImage);
    block.SetText(u"!Type", TwResId(kTypeText).LoadUString());
    settings_.Load(page, dataView_);
}

bool TwRootPropertyDialog::CheckValues() {
    if (!settings_.MailInWithoutInTray()) return true;
    Tell(kNoInTrayText);
    return false;
}

void TwRootPropertyDialog::StoreValues() {
    GetGeneralBlock().StoreName(GetGeneralBlock().GetNode());
    settings_.Store();
}
