// A task or event environment: a view folder the user opens, showing one
// calendar of one configured server, with its own option templates and its
// current view settings.
//
// Besides its properties an environment has its listeners and its entry in
// the list of live environments (TwEnvironmentListenerList), and the flag
// that marks a view's working copy of the configuration's DefaultEnvironment.
// A copy or an assignment takes the properties and the flag but never the
// listeners; copying by name leaves the flag alone too.
#pragma once

#include <cstdint>

#include "client/options/TwEnvironmentListenerList.h"
#include "client/options/TwNamedOptions.h"
#include "client/options/TwRunningOptions.h"
#include "client/options/TwTemplates.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"

class TwEnvironmentListener;

struct TwEnvironmentOptions : TwStruct<TwEnvironmentOptions, TwNamedOptions> {
    static constexpr const char16_t* kClassName = u"TwEnvironmentOptions";
    static constexpr uint32_t kClassVersion = 199901261;
    static TwStructTable<TwEnvironmentOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    static constexpr char16_t kTaskType[] = u"task";
    static constexpr char16_t kEventType[] = u"event";
    // String resources of the default template names.
    static constexpr uint16_t kStandardStyleName = 505;
    static constexpr uint16_t kDueListName = 514;
    static constexpr char16_t kDefaultTaskStyleUid[] = u"DefaultTaskStyle";
    static constexpr char16_t kDefaultEventStyleUid[] = u"DefaultEventStyle";
    static constexpr char16_t kDueListUid[] = u"duelist";

    explicit TwEnvironmentOptions(bool isDefaultEnvironmentCopy = false)
        : isDefaultEnvironmentCopy_(isDefaultEnvironmentCopy) {}
    TwEnvironmentOptions(const TwEnvironmentOptions&) = default;
    TwEnvironmentOptions& operator=(const TwEnvironmentOptions&) = default;

    bool IsDefaultEnvironmentCopy() const { return isDefaultEnvironmentCopy_; }

    // A listener is in the list at most once.
    void AddListener(TwEnvironmentListener* listener) { listeners_.Add(listener); }
    void RemoveListener(TwEnvironmentListener* listener) { listeners_.Remove(listener); }
    const TwEnvironmentListenerList& GetListeners() const { return listeners_; }
    // EnvironmentChanged of each listener of this environment.
    void NotifyChanged() { listeners_.NotifyChanged(); }
    // EnvironmentChanging, respectively EnvironmentChanged, of every listener
    // of every live environment; a global change is made between the two.
    static void NotifyAllChanging() { TwEnvironmentListenerList::NotifyAllChanging(); }
    static void NotifyAllChanged() { TwEnvironmentListenerList::NotifyAllChanged(); }

    // The ".schedule://" URL of the environment's calendar on its server
    // path in the session's configuration; empty when the path is not
    // configured or no session provides a configuration. Without a
    // CalendarName the calendar of the user logged in on the path (else of
    // the path's Login) is named when it is the environment's.
    void GetCalendarUrl(binding::UString& url) const;

    // Makes this a new environment of type ("task" or "event") with its
    // default templates, keeping its Uid.
    void SetUpDefaults(const binding::UString& type);

    binding::UString Type;
    binding::UString CalendarUid;
    binding::UString CalendarName;  // the calendar owner's login: the URL's user part
    binding::UString CalendarServerUid;
    TwTemplates Templates;
    TwRunningOptions RunningOptions;

private:
    bool isDefaultEnvironmentCopy_;
    TwEnvironmentListenerList listeners_;  // copies start empty; assignment keeps it
};

using TwEnvironmentOptionsList = TwStructList<TwEnvironmentOptions>;

// The initialised class descriptor.
inline TwObjectClass* GetTwEnvironmentOptionsClass() { return TwEnvironmentOptions::Class(); }
