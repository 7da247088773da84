// The participant list with its name field above it: a name typed and
// confirmed with Return, or an entry picked from the field's list, becomes a
// participant through the participant directory (a calendar address, a
// resource, an address-book entry, a mail address, else the name as typed). The field's
// list is filled from the directory the first time it opens. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "client/itemforms/TwParticipantBrowser.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwParticipantDirectory.h"
#include "platform/binding/ustring.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwFrame;
struct TwParticipantBrowserConfig;

class TwParticipantListWindow final : public gui::WindowHandler {
public:
    static constexpr uint32_t kNameFieldStyle = 0x0C000108;
    static constexpr uint32_t kBrowserStyle = 0x108;
    static constexpr uint16_t kBrowserFlags = 1;
    static constexpr int32_t kNameLineHeight = 30;
    // The field's own height; the rest of the name line is space.
    static constexpr int32_t kNameFieldHeight = 24;

    // frame may be null; config must outlive the window.
    TwParticipantListWindow(const gui::Window& parent, const LocalDataViewRef& dataView, TwFrame* frame,
                            TwParticipantBrowserConfig& config);
    ~TwParticipantListWindow() override;
    TwParticipantListWindow(const TwParticipantListWindow&) = delete;
    TwParticipantListWindow& operator=(const TwParticipantListWindow&) = delete;

    gui::Window GetWindow() const { return window_; }
    gui::ComboBox GetNameField() const { return nameField_; }
    TwParticipantBrowser& GetBrowser() { return *browser_; }
    TwParticipantDirectory& GetDirectory() { return directory_; }

    // The field's text as a new participant; false (nothing added) for an
    // empty text or a calendar address the directory refuses (the reason is
    // told and the text stays to be corrected). The field is emptied also
    // when the list refuses the participant as a duplicate.
    bool AddTypedParticipant();
    // Fills the field's list from the directory; once the directory has
    // read all its lists, later calls do nothing.
    void FillNameList();
    bool IsNameListFilled() const { return nameListFilled_; }
    int32_t GetNameLineHeight() const { return nameLineHeight_; }
    // Lays the window out again.
    void SetNameLineHeight(int32_t height);
    // Each path becomes the window's help id (through the help-id map) and
    // its name.
    void SetHelpPaths(const binding::UString& browserPath, const binding::UString& namePath);
    // Sets the help id of path (0 without a session) and the name path on
    // window.
    static void SetHelpPath(gui::Window window, const binding::UString& path);

    // The field across the top, the browser below the name line.
    void OnResize() override;

private:
    gui::Window window_;
    TwParticipantDirectory directory_;
    LocalDataViewRef dataView_;
    gui::ComboBox nameField_;
    std::unique_ptr<TwParticipantBrowser> browser_;
    int32_t nameLineHeight_ = kNameLineHeight;
    bool nameListFilled_ = false;
};
