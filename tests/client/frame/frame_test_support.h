// Fakes for dispatch tests: a listener that records what it hears, and a
// dispatcher whose states and answers a test sets.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwStatusListener.h"
#include "core/values/TwValueHolder.h"

namespace frame_test {

using binding::Narrow;

// Records what a status listener hears and answers command queries from a table, so a test can
// drive either side of dispatching alone. Set and SetChecked fill the table under the narrowed
// URL, GetState and QueryDispatch read it, and Execute logs the URL without looking it up. Both
// fakes append to their log before calling the test's hook, so a hook that looks at the log finds
// the current entry in it.
struct Heard {
    std::string url;
    bool enabled;
    bool released;
    bool hasValue;
};

class RecordingListener : public TwStatusListener {
public:
    void StatusChanged(const TwCommandState& state) override {
        heard.push_back({Narrow(state.URL), state.Enabled, state.Released, state.Value.HasValue()});
        if (onStatus) onStatus(state);
    }
    std::vector<Heard> heard;
    std::function<void(const TwCommandState&)> onStatus;
};

// Answers for the URLs it was given a state for; counts executions.
class FakeDispatcher : public TwCommandDispatcher {
public:
    struct Command {
        bool enabled = true;
        TwValueHolder value;
    };

    void Set(const binding::UString& url, bool enabled) { commands[Narrow(url)].enabled = enabled; }
    // A new URL gets its entry here too and starts enabled, so SetChecked without Set is enough
    // for QueryDispatch to answer for it.
    void SetChecked(const binding::UString& url, bool checked) { InsertBool(commands[Narrow(url)].value, checked); }

    void GetState(TwCommandState& state) override {
        const auto it = commands.find(Narrow(state.URL));
        // An unknown URL leaves the state as the caller filled it, rather than marking it
        // disabled.
        if (it == commands.end()) return;
        state.Enabled = it->second.enabled;
        state.Value = it->second.value;
    }
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
        return commands.count(Narrow(request.URL)) != 0 ? this : nullptr;
    }
    void Execute(const binding::UString& url) override {
        executed.push_back(Narrow(url));
        if (onExecute) onExecute(url);
    }
    void ActiveChanged(bool active, bool forced) override { activeChanges.push_back({active, forced}); }

    std::map<std::string, Command> commands;
    std::vector<std::string> executed;
    std::vector<std::pair<bool, bool>> activeChanges;
    std::function<void(const binding::UString&)> onExecute;
};

}  // namespace frame_test
