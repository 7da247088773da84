// Walks the option templates of one kind ("EventFilter", "EventStyle",
// "TaskFilter" or "TaskStyle"): first the environment's list of the kind
// (K + "OptionsTemplates" of its Templates), then the configuration's list
// of the same name. Either side may be absent; the lists are not owned and
// must outlive the iterator. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"

class TwRunningOptionsState;
class TwValueList;
struct TwEnvironmentOptions;
struct TwNamedOptions;
struct TwOptions;

class TwOptionTemplateIterator {
public:
    TwOptionTemplateIterator(TwEnvironmentOptions* environment, TwOptions* configuration, const binding::UString& kind);
    // Over the state's environment and the session's configuration.
    TwOptionTemplateIterator(TwRunningOptionsState& state, const binding::UString& kind);

    // Each answers the template now at the iterator's position, or null at
    // the end.
    TwNamedOptions* First();
    TwNamedOptions* Next();
    TwNamedOptions* Current() const;
    // Whether the template at the position is one of the environment's.
    bool IsInEnvironment() const { return inFirstList_ && Current() != nullptr; }
    // The first template, in walking order, whose Uid, respectively Name,
    // equals the text.
    TwNamedOptions* Find(const binding::UString& uid);
    TwNamedOptions* FindByName(const binding::UString& name);

    // A new default template at the end of the environment's list (true) or
    // of the configuration's; null when that list is absent or full.
    TwNamedOptions* AppendTemplate(bool toEnvironment);
    // Deletes the template at the position; the position then holds the
    // one after it.
    void RemoveCurrent();

private:
    TwValueList* ListOf(bool environment) const;
    // Moves on to the configuration's list when the position is past the
    // end of the environment's.
    TwNamedOptions* Settle();

    bool inFirstList_ = true;
    uint16_t index_ = 0;
    TwValueList* list_ = nullptr;
    binding::UString listName_;
    TwEnvironmentOptions* environment_;
    TwOptions* configuration_;
};

// The template of kind whose Uid is uid, in the state's environment or the
// configuration; null when there is none.
TwNamedOptions* FindTemplate(TwRunningOptionsState& state, const binding::UString& kind, const binding::UString& uid);
