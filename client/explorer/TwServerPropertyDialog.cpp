/*
 * Shows a server entry in a form, checks it and writes it back, and creates the entries of new
 * servers. LoadValues carries the dialog's copy into the controls, HandleControl checks them on
 * OK, and ApplyToServerPath writes them to the record the caller passes. The connection block
 * looks after the address and login, the general block after the name. CreateServerEntry runs
 * these steps for a new server.
 */
#include "client/explorer/TwServerPropertyDialog.h"

#include "client/explorer/TwExplorerNode.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxZOrderControl.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"

namespace {

using binding::UString;

constexpr char16_t kZOrder[] = u"!ZOrder";
constexpr char16_t kRemotePage[] = u"!RemoteServerPage";
constexpr char16_t kLocalPage[] = u"!LocalServerPage";
constexpr char16_t kServerProperties[] = u"!ServerProperties";
constexpr char16_t kGlobalProperties[] = u"!GlobalProperties";

}  // namespace

// No node exists yet for a new server, so the frame gets an empty reference and the copy stays a
// fresh record.
TwServerPropertyDialog::TwServerPropertyDialog(const gui::Window& parent)
    : TwExplorerPropertyDialog(parent, TwResId(kForm), {}), newServer_(true) {
    GetWindow().SetText(binding::Narrow(TwResId(kNewTitleText).LoadUString()));
}

TwServerPropertyDialog::TwServerPropertyDialog(const gui::Window& parent, const TwCalendarServerPath& path,
                                               TwGeneralPropertiesBlock::NodeRef node)
    : TwExplorerPropertyDialog(parent, TwResId(kForm), std::move(node)), newServer_(false), copy_(path) {}

void TwServerPropertyDialog::LoadValues() {
    loaded_ = true;
    FmxControl* zorder = FindControl(kZOrder);
    FmxControl* page = zorder != nullptr ? zorder->FindChild(UString(kRemotePage)) : nullptr;
    // An empty URL marks the local server, but a new server's record has an empty URL too, so
    // newServer_ has to be ruled out.
    localPage_ = copy_.ServerURL.IsEmpty() && !newServer_;
    if (localPage_) page = FindControl(kLocalPage);
    // The kind is tested first because the static_cast below checks nothing itself.
    if (zorder != nullptr && zorder->IsKindOf(FmxTypeTag::kZOrder) && page != nullptr) {
        static_cast<FmxZOrderControl*>(zorder)->ShowChild(page);
    }

    FmxControl* properties = FindControl(kServerProperties);
    // Bound to whichever page was chosen above, and before Load, which fills that page's fields.
    connection_.Bind(page);
    TwGeneralPropertiesBlock& block = GetGeneralBlock();
    FmxControl* general = properties != nullptr ? properties->FindChild(UString(kGlobalProperties)) : nullptr;
    block.Bind(TwGeneralPropertiesBlock::kRowType | TwGeneralPropertiesBlock::kRowContent, general);
    block.SetImage(kImage);
    block.SetText(u"!Type", TwResId(localPage_ ? kLocalTypeText : kRemoteTypeText).LoadUString());
    block.SetText(u"!Content", TwResId(kContentText).LoadUString());
    if (!newServer_) {
        connection_.Load(copy_);
        block.SetName(copy_.Name);
    }
}

void TwServerPropertyDialog::StoreValues() {
    GetGeneralBlock().StoreName(GetGeneralBlock().GetNode());
}

void TwServerPropertyDialog::HandleControl(const UString& name) {
    if (name == UString(u"!Ok")) {
        // An empty name goes straight to the base class, so its complaint about the name comes
        // before any about the connection.
        if (GetGeneralBlock().GetName().IsEmpty()) {
            TwExplorerPropertyDialog::HandleControl(name);
            return;
        }
        gui::Window field;
        // Zero means the values are acceptable; otherwise the result is the id of the text to
        // show, and field may name the window to correct.
        const uint16_t refusal = connection_.Check(field);
        if (refusal != 0) {
            Tell(refusal);
            if (!field.IsEmpty()) field.GrabFocus();
            // Returning without calling the base class keeps it from acting on this OK.
            return;
        }
    }
    TwExplorerPropertyDialog::HandleControl(name);
}

void TwServerPropertyDialog::ApplyToServerPath(TwCalendarServerPath& path) {
    // Never shown, the dialog holds nothing of the record: writing its empty
    // fields would wipe the name and the login.
    if (!loaded_) return;
    // Has to come before the lookup below, which needs the new address and login in path.
    connection_.Store(path);
    if (newServer_) {
        UString uid;
        // Without a matching user the server is kept all the same, just with no calendar added.
        if (GetServerUserUid(path, uid)) {
            TwCalendarOptions* calendar = path.Calendars.Append();
            if (calendar != nullptr) {
                calendar->ShowAlarms = 1;
                calendar->CalendarUid = uid;
            }
        }
    }
    path.Name = GetGeneralBlock().GetName();
}

bool CreateServerEntry(UString& uid, const std::function<void(const UString& child)>& announce) {
    TwServerPropertyDialog dialog{gui::Window()};
    if (dialog.Execute() != 1) return false;
    TwOptions& options = TwClientSession::Get().GetOptions();
    // Appended only after OK, so a cancelled dialog leaves the list untouched.
    TwCalendarServerPath* path = options.CalendarServers.Append();
    if (path == nullptr) return false;
    dialog.ApplyToServerPath(*path);
    // A Uid of "abc" gives the child text "=abc".
    const UString child = UString(u"=") + path->Uid;
    // A given callback replaces the announcement to the tree, so the child is not announced twice.
    if (announce) {
        announce(child);
    } else if (TwExplorerNode* servers = TwExplorerNode::GetCurrentServers()) {
        // Wherever it was made, the server shows in the tree at once.
        servers->AnnounceNewChild(child);
    }
    // Set last, so on both early returns the caller's uid keeps its value.
    uid = path->Uid;
    return true;
}
