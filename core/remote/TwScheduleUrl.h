// Calendar URLs: ".schedule://" login "@" host [":" port] "/". A login that
// holds URL delimiters (":", "@", "/", "%", ...) is percent-encoded, so any
// login makes a URL that splits back into the same parts. A port of 0 or
// none stands for the local server.
#pragma once

#include <string>

#include "platform/binding/ustring.h"

// The calendar URL of user on host and port (decimal text; anything that is
// not a number up to 65535 counts as no port). The path does not enter the
// URL, which always ends in "/". A part that cannot stand in a URL (a
// control character) gives the empty text.
void MakeScheduleUrl(binding::UString& out, const binding::UString& host, const binding::UString& port,
                     const binding::UString& user, const binding::UString& path);

// True only for a URL whose scheme is ".schedule"; then host, port (empty
// for none or 0), the decoded user and the path without its leading "/".
// On false the outputs are left alone.
bool ParseScheduleUrl(const binding::UString& url, binding::UString& host, binding::UString& port,
                      binding::UString& user, binding::UString& path);

// Whether both URLs name the same calendar: same port, user and path, and
// hosts equal ignoring ASCII case or the same numeric address. Host names
// are never resolved, so the answer is quick and cannot stall on a resolver;
// a name and its address count as different. Texts that are not calendar
// URLs are compared as they are.
bool IsSameScheduleUrl(const binding::UString& a, const binding::UString& b);
// A text two URLs share exactly when IsSameScheduleUrl holds for them (host
// lower-cased or its numeric address written one way): a key for finding a
// calendar among many without comparing each pair.
std::u16string ScheduleUrlKey(const binding::UString& url);
