// The client's folders and modes: the storage folder (of "format.cal" and
// "schedule.cal"), the configuration folder (of "schedule.cfg", the help-id
// files and the handheld files), the local calendar's path, the item type of
// a container, the no-desktop mode, and the client settings of the
// installation ("tidewell.ini" in the configuration folder) that fill the
// path settings the GUI layer keeps.
#pragma once

#include <string>

#include "platform/binding/ustring.h"

// Path setting 42; empty when it is not set.
binding::UString GetStorageDirectory();
// Path setting 21; empty when it is not set.
binding::UString GetConfigDirectory();
// The template of a new user, in the configuration folder.
inline constexpr char kUserTemplateName[] = "defuser.txt";
// The local calendar's default time zones, in the configuration folder.
inline constexpr char kDefaultCalendarName[] = "defcal.txt";
// The full path of "schedule.cal": in the storage folder, else in the folder
// for temporary files.
binding::UString GetLocalCalendarPath();

// "event" for a container name holding "Events", else "task" for one holding
// "Tasks", else empty.
binding::UString GetContainerItemType(const binding::UString& container);

// Set once by the host before the library starts when it runs without the
// desktop; never cleared.
bool IsNoDesktopMode();
void SetNoDesktopMode();

// The file of the client settings in the configuration folder; empty when
// there is no configuration folder.
std::string GetClientSettingsFile();
// Fills path settings 13 and 150 from the address-book entries of the client
// settings; unset when the file or the entry is missing.
void LoadClientPathSettings();
// A value of the client settings' [Client] section; fallback when the file
// or the key is missing or cannot be read.
std::string ReadClientSetting(const char* key, const std::string& fallback);
// Writes a value into the client settings' [Client] section; false with why
// when there is no configuration folder or the file cannot be written.
bool WriteClientSetting(const char* key, const std::string& value, std::string& why);
// A yes/no client setting: "1", "true", "yes" or "on" (any case) is true.
bool ReadClientFlag(const char* key, bool fallback);
