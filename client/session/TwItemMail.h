// Two things the client does with one schedule item, named by its uid and
// container through the local data view of its server: a notification mail
// about it placed in the user's out-box and opened in a new window, and the
// address of its item form.
#pragma once

#include <cstdint>

#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"

// Shown when the messaging system names no out-box.
inline constexpr uint16_t kNoOutBoxText = 743;

// Reads the item through a clone of view set to UTC (view itself keeps its
// zone), makes a request mail about it in the first out-box and hands the
// message's address to the desktop's component loader for a new window.
// No out-box shows kNoOutBoxText; no messaging system, an out-box that
// cannot be bound, a lost connection or an unknown uid are told in a box
// with their reason (the user asked for the mail).
// Exceptions of the data view and the messaging system reach the caller.
void ComposeItemMail(LocalDataView& view, const binding::UString& itemUid, const binding::UString& path,
                     const binding::UString& calendarUid);

// ".component:tw/formular" with serveruid (while view's connection exists),
// calendaruid, uid, page=1 (with withPage set) and the form type the path
// names ("event", "event_norecur" or "task"; none for other containers).
void MakeItemFormUrl(LocalDataView& view, binding::UString& out, const binding::UString& path,
                     const binding::UString& itemUid, const binding::UString& calendarUid, uint8_t withPage);
