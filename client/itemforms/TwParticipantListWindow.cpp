/*
 * Turns text from a combo box into a participant in the browser below it, and lays the two out in
 * one child window. Picking an entry or pressing Return makes a participant through the directory
 * and hands it to the browser; opening the field fills its list from the same directory. The
 * browser holds a pointer to that directory, so the directory must outlive it.
 */
#include "client/itemforms/TwParticipantListWindow.h"

#include <algorithm>
#include <string>

#include "client/session/TwClientSession.h"
#include "client/session/TwHelpIdMap.h"
#include "core/items/TwParticipant.h"

using binding::UString;

TwParticipantListWindow::TwParticipantListWindow(const gui::Window& parent, const LocalDataViewRef& dataView,
                                                 TwFrame* frame, TwParticipantBrowserConfig& config)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, 0)), dataView_(dataView) {
    directory_.SetDataView(binding::Reference<LocalDataView>(dataView.object));
    directory_.SetLoadOnDemand(true);
    nameField_ = gui::ComboBox::Create(window_, kNameFieldStyle);
    nameField_.SetPosSize(0, 0, 0, kNameFieldHeight);
    nameField_.SetOpenHandler([this] { FillNameList(); });
    nameField_.SetPickHandler([this] { (void)AddTypedParticipant(); });
    nameField_.SetReturnHandler([this] { (void)AddTypedParticipant(); });
    browser_ = std::make_unique<TwParticipantBrowser>(window_, kBrowserStyle, kBrowserFlags, dataView, frame, config,
                                                      &directory_);
    browser_->RebuildColumns();
    gui::Window box = browser_->GetBrowseBox().GetWindow();
    box.Show();
    // The handler is set last because OnResize uses the name field and the browser, which must
    // exist by then.
    window_.SetHandler(this);
    window_.Show();
}

TwParticipantListWindow::~TwParticipantListWindow() {
    // The window and field callbacks point to this object, so they are taken off before anything
    // is destroyed. The browser goes before the window it was created in.
    window_.SetHandler(nullptr);
    nameField_.SetOpenHandler({});
    nameField_.SetPickHandler({});
    nameField_.SetReturnHandler({});
    browser_.reset();
    window_.Destroy();
}

// True means that the directory accepted the text, not that a row was added: the browser's answer
// is not passed on.
bool TwParticipantListWindow::AddTypedParticipant() {
    const std::string text = nameField_.GetText();
    if (text.empty()) return false;
    TwParticipant participant;
    std::string reason;
    // A refused address stays in the field to be corrected.
    if (!directory_.MakeParticipant(binding::Wide(text), participant, reason)) {
        TwParticipantBrowser::TellRefusedAddress(reason);
        return false;
    }
    nameField_.SetText("");
    // A name nobody knows stays as typed, so it is neither lost nor taken
    // for the next unknown name.
    (void)browser_->AddMadeParticipant(participant);
    return true;
}

void TwParticipantListWindow::FillNameList() {
    if (nameListFilled_) return;
    directory_.FillListBox(nameField_);
    // While the directory misses a list (the server's resources could not
    // be read), each opening asks again; no name is listed twice.
    nameListFilled_ = directory_.IsLoaded();
}

void TwParticipantListWindow::SetNameLineHeight(int32_t height) {
    // A negative height counts as 0, so the browser never starts above the window's top edge.
    nameLineHeight_ = std::max(0, height);
    OnResize();
}

void TwParticipantListWindow::SetHelpPath(gui::Window window, const UString& path) {
    TwClientSession* session = TwClientSession::GetIfExists();
    window.SetHelpId(session != nullptr ? session->GetHelpIdMap().Lookup(path) : 0);
    window.SetName(binding::Narrow(path));
}

void TwParticipantListWindow::SetHelpPaths(const UString& browserPath, const UString& namePath) {
    SetHelpPath(browser_->GetBrowseBox().GetWindow(), browserPath);
    SetHelpPath(nameField_, namePath);
}

void TwParticipantListWindow::OnResize() {
    const gui::Size size = window_.GetOutputSize();
    // Only the width follows the window; the field keeps its height. It was created with width 0
    // and gets its real width here.
    nameField_.SetPosSize(0, 0, size.width, nameField_.GetSize().height);
    gui::Window box = browser_->GetBrowseBox().GetWindow();
    // With a name line of 30, a window 200 high gives the browser 170 from y 30; a window 20 high
    // gives it 0 instead of -10.
    box.SetPosSize(0, nameLineHeight_, size.width, std::max(0, size.height - nameLineHeight_));
    window_.Invalidate();
}
