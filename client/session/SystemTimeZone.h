// The zone the system runs in, as the uid of a zone the default server
// lists: a configuration made from defaults starts in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/binding/ustring.h"

// The system's zone name: TZ (a leading ':' and a zoneinfo folder taken
// off), else what the local time link (/etc/localtime) points to below
// "zoneinfo/", else the zone Qt reports; empty when none names one.
std::string GetSystemTimeZoneName();

// Points the local time link elsewhere (tests); empty restores
// /etc/localtime.
void SetLocalTimeLink(std::string path);

// The uid in the zone records text whose name is zoneName: "ET(America/New_York)"
// for "America/New_York", "UTC" for "UTC" or "Etc/UTC". Nothing when none.
std::optional<binding::UString> FindTimeZoneUid(std::string_view records, std::string_view zoneName);

// The system's zone among the zones a new local calendar takes
// ("defcal.txt" of the configuration folder, else the installed one beside
// the resource files); nothing when it is not listed, with why in why.
std::optional<binding::UString> GetSystemTimeZoneUid(std::string& why);
