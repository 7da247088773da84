// The client's configuration record: the configured servers, the task and
// event environments and the one a view opens without a named environment,
// the global option templates, the handheld and mail in-box settings and a
// few global settings. The session owns the one record of a run; it is
// streamed to the configuration storage. GUI thread only.
//
// Lists are searched from the last entry to the first: of entries with
// equal Uid the later one wins.
#pragma once

#include <cstdint>
#include <optional>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwHandheldSyncOptions.h"
#include "client/options/TwReceiveProtocolOptions.h"
#include "client/options/TwTemplates.h"
#include "client/options/TwUsersBrowserConfig.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwOptions : TwStruct<TwOptions> {
    static constexpr const char16_t* kClassName = u"TwOptions";
    static constexpr uint32_t kClassVersion = 199902041;
    static TwStructTable<TwOptions> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    // String resources of the default template names.
    static constexpr uint16_t kNotCompletedName = 521;
    static constexpr uint16_t kDueTodayName = 510;
    static constexpr uint16_t kOverdueName = 511;
    static constexpr uint16_t kNotInName = 508;
    static constexpr uint16_t kGroupCategoryName = 513;
    static constexpr uint16_t kGroupParticipantName = 519;

    // The entry of Environments, respectively CalendarServers, with that Uid
    // (the last of several); null when none has it.
    TwEnvironmentOptions* FindEnvironment(const binding::UString& uid);
    const TwEnvironmentOptions* FindEnvironment(const binding::UString& uid) const;
    TwCalendarServerPath* FindCalendarServer(const binding::UString& uid);
    const TwCalendarServerPath* FindCalendarServer(const binding::UString& uid) const;
    // Removes every entry of CalendarServers with that Uid.
    void RemoveCalendarServer(const binding::UString& uid);

    // Appends a new task, respectively event, environment with its default
    // templates and standard styles, on the given server and calendar. With
    // showDialog the folder property dialog runs on it first; when it does
    // not end confirmed the environment is removed again and the result is
    // null. The entry stays valid until it is removed from Environments.
    TwEnvironmentOptions* NewTaskEnvironment(bool showDialog, const std::optional<binding::UString>& serverUid,
                                             const std::optional<binding::UString>& calendarUid);
    TwEnvironmentOptions* NewEventEnvironment(bool showDialog, const std::optional<binding::UString>& serverUid,
                                              const std::optional<binding::UString>& calendarUid);
    // Appends the default filters and styles of a new configuration to
    // Templates; what is there already is not looked at.
    void AddDefaultTemplates();
    // Sets the environment's running TaskStyle and EventStyle to the last of
    // its own templates named as the standard style; a running style stays
    // as it was when no template has that name.
    void SelectStandardStyles(TwEnvironmentOptions& environment) const;

    TwEnvironmentOptionsList Environments;
    TwTemplates Templates;
    binding::UString DefaultEnvironmentUid;
    binding::UString ServiceName;
    TwOptionalMember<tools::DateTime, GetDateTimeType> ScheduleFinish;
    TwUsersBrowserConfig UsersBrowserConfig;
    uint8_t WarnReminders = 1;  // "BOOL"
    uint16_t FirstWeekDay = 1;  // from 1; callers pass FirstWeekDay - 1 as a day index
    uint16_t WeekCountStart = 1;
    binding::UString TimeZoneUid;
    TwCalendarServerPathList CalendarServers;
    TwEnvironmentOptions DefaultEnvironment;
    TwHandheldSyncOptions HandheldSyncOptions;
    TwReceiveProtocolOptions EMailReceiveOptions;

private:
    TwEnvironmentOptions* NewEnvironment(const binding::UString& type, bool showDialog,
                                         const std::optional<binding::UString>& serverUid,
                                         const std::optional<binding::UString>& calendarUid);
};

// The initialised class descriptor.
inline TwObjectClass* GetTwOptionsClass() { return TwOptions::Class(); }
