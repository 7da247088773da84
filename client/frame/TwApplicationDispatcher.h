// The command target of the whole application, tied to no window: it quits,
// answers ".rox:tw/open" (which does nothing here) and opens every
// registered component URL in a new standalone window. Each standalone
// window keeps it in its root frame's chain. It also writes and removes the
// schedule's desktop shortcut. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/frame/TwCommandDispatcher.h"

class TwApplicationDispatcher final : public TwCommandDispatcher {
public:
    static constexpr const char16_t* kQuit = u".rox:tw/quit";
    static constexpr const char16_t* kOpen = u".rox:tw/open";
    static constexpr char kShortcutFileName[] = "Tidewell.url";
    static constexpr char kShortcutSection[] = "InternetShortcut";
    static constexpr char kShortcutTitle[] = "Tidewell";
    static constexpr char kShortcutURL[] = ".component:tw/initialize";

    // The one dispatcher, made on first use.
    static TwApplicationDispatcher& Get();
    static TwApplicationDispatcher* GetIfExists();
    // Deletes the dispatcher (the library's stop); the next Get makes anew.
    static void Delete();

    // Leaves the chain of every open standalone window.
    ~TwApplicationDispatcher() override;

    // Quit, open and registered component URLs, asked by no particular
    // frame: a request aimed at a frame is that frame's.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    void Execute(const binding::UString& url) override;

    // The full name of the shortcut in the desktop folder (path setting 45,
    // else the folder for temporary files), made when missing; empty, with
    // a diagnostic, when it cannot be made.
    static std::string GetDesktopShortcutPath();
    // Whether the shortcut exists; makes no folder.
    static bool HasDesktopShortcut();
    // Set: writes the shortcut unless it exists (whole or not at all).
    // Clear: deletes it when it exists. False, with a diagnostic, when the
    // file could not be written or deleted.
    static bool SetDesktopShortcut(bool present);
    // SetDesktopShortcut for a user's choice: a failure is also told in a
    // box with its reason, on a later turn.
    static bool SetDesktopShortcutOrTell(bool present);
    // "The desktop shortcut could not be changed ($(REASON))."
    static constexpr uint16_t kShortcutFailedText = 3954;
    // Whether the schedule should start with the desktop is asked once per
    // reminder change, never twice at once: one posted and not yet shown
    // goes with the dispatcher when the library stops.
    enum class ShortcutQuestion : uint8_t { kNotAsked, kPosted };
    ShortcutQuestion GetShortcutQuestion() const { return shortcutQuestion_; }
    void SetShortcutQuestion(ShortcutQuestion state) { shortcutQuestion_ = state; }

protected:
    void ActiveChanged(bool active, bool forced) override;

private:
    TwApplicationDispatcher() = default;
    void Quit();
    void OpenInNewWindow(const binding::UString& url);
    // The desktop path setting, else the folder for temporary files.
    static std::string DesktopFolder();

    ShortcutQuestion shortcutQuestion_ = ShortcutQuestion::kNotAsked;
};
