// The running options of one window: the settings in force (selected
// templates with their values, search, combined view, small calendar,
// inspector), read and changed by the window's views, and written back to
// the environment, to the selected templates and to the configuration.
//
// The state works on its own copy ("current") of the environment's
// RunningOptions; "saved" is that record as last loaded, and a commit copies
// current into the environment only when the two differ. The template
// backup holds each selected template as loaded, so a commit writes back
// only the templates whose values were changed (or all, when forced).
// A window on a temporary copy of the configuration's DefaultEnvironment
// owns that copy; its commits store the copy as the DefaultEnvironment.
//
// The state listens to its environment (about to change: commit; changed:
// reload) for as long as the environment is its own. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/options/TwEnvironmentListener.h"
#include "platform/binding/ustring.h"

class TwRunningOptionsListener;
class TwServerConnection;
struct TwEnvironmentOptions;
struct TwOptions;
struct TwRunningOptions;
struct TwTemplateBackup;

class TwRunningOptionsState final : public TwEnvironmentListener {
public:
    // Shown when a commit could not save the configuration.
    static constexpr uint16_t kSaveFailedText = 3590;
    // Shown when the environment list is full.
    static constexpr uint16_t kNoRoomText = 3951;
    // The template kinds, in the order every operation over all of them runs.
    static constexpr const char16_t* kKinds[] = {u"EventFilter", u"EventStyle", u"TaskFilter", u"TaskStyle"};

    // Over an environment the state does not own (one of the configuration's).
    TwRunningOptionsState(std::shared_ptr<TwServerConnection> connection, TwEnvironmentOptions& environment);
    // Over a temporary copy of the DefaultEnvironment, which the state keeps.
    TwRunningOptionsState(std::shared_ptr<TwServerConnection> connection,
                          std::unique_ptr<TwEnvironmentOptions> temporaryCopy);
    // Leaves the environment, commits, and lets every listener know it is
    // registered nowhere any more.
    ~TwRunningOptionsState();
    TwRunningOptionsState(const TwRunningOptionsState&) = delete;
    TwRunningOptionsState& operator=(const TwRunningOptionsState&) = delete;

    // The value at the dotted path of the running options when it is a
    // UString; empty otherwise.
    binding::UString GetValueText(const binding::UString& path) const;
    // The session's configuration record.
    static TwOptions& GetGlobalOptions();

    // Tells the listeners OptionsChanging, sets the UString at path (a
    // selection), loads the selected templates and clears the values of a
    // filter set to none; then tells them OptionsChanged.
    void SetValue(const binding::UString& path, const binding::UString& text);
    // Writes the running options back (see above) and saves the
    // configuration. False when the save failed; the user is told once until
    // a save succeeds again.
    bool Commit(bool forced);
    void LoadTemplateOptions();
    void LoadTemplate(const binding::UString& kind);
    void WriteBackTemplate(const binding::UString& kind, bool forced);
    // The environment changed: current and saved are loaded from it anew.
    void Reload();
    // Moves the window to the configuration's environment with that Uid;
    // nothing when there is none or its Name is the text.
    void SwitchEnvironment(const binding::UString& text);
    // Copies the window's environment into the configuration's environment
    // with that Uid, or into a new one, named text.
    void SaveEnvironmentAs(const binding::UString& text);

    // The running options the window works with.
    TwRunningOptions& GetRunningOptions() { return *current_; }
    const TwRunningOptions& GetRunningOptions() const { return *current_; }
    TwEnvironmentOptions& GetEnvironment() { return *environment_; }
    // Null until the first template load.
    const TwTemplateBackup* GetTemplateBackup() const { return backup_.get(); }
    const std::shared_ptr<TwServerConnection>& GetServerConnection() const { return connection_; }
    // True while SetValue and SwitchEnvironment tell the listeners.
    bool IsChanging() const { return changing_; }

    // In registration order, at most once each.
    void AddListener(TwRunningOptionsListener* listener);
    void RemoveListener(TwRunningOptionsListener* listener);

    void EnvironmentChanging() override;
    void EnvironmentChanged() override;

private:
    void Load(TwRunningOptions& source);
    // Each listener still registered, in order.
    void Tell(void (TwRunningOptionsListener::*call)());

    std::vector<TwRunningOptionsListener*> listeners_;  // not owned
    std::unique_ptr<TwRunningOptions> current_;
    std::unique_ptr<TwRunningOptions> saved_;
    TwRunningOptions* source_ = nullptr;          // the environment's own record
    TwEnvironmentOptions* environment_ = nullptr;  // the window's
    std::unique_ptr<TwEnvironmentOptions> temporary_;  // set when environment_ is a temporary copy
    bool changing_ = false;
    std::unique_ptr<TwTemplateBackup> backup_;
    std::shared_ptr<TwServerConnection> connection_;
    bool saveFailed_ = false;  // the last commit's save failed and the user was told
};
