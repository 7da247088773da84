/*
 * Turns clear passwords into hashes on a write and computes the calendar URL on a read instead of
 * storing it. CheckWrite edits the caller's value list in place. For reads, ResolveVirtualHandles
 * gives the URL's name its handle, PrepareRead takes that handle out of the names and notes it in
 * the State, and CompleteRead appends the value, so both must get the same State.
 */
#include "core/dataview/TwResourceClassHandler.h"

#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwVirtualProperties.h"
#include "core/items/TwResource.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"

using binding::UString;

namespace {

constexpr const char16_t* kPasswordName = u"Password";
// Not an Argon2id hash, so no password verifies against it.
constexpr const char16_t* kUnusablePassword = u"!";

uint16_t PasswordHandle() {
    static const uint16_t handle = GetTwResourceClass()->FindProperty(UString(kPasswordName));
    return handle;
}

// The hash to store for the entry's text; false when none can be made.
bool HashOf(const TwPropertyValue& entry, UString& out) {
    TwValueHolder text;
    GetUStringType()->Convert(text, entry.Value);
    UString clear;
    if (!ExtractUString(text, clear)) return false;
    // SetResourcePassword writes into a record, so a throwaway one takes the hash and no live
    // record changes here.
    TwResource scratch;
    if (!SetResourcePassword(scratch, clear)) return false;
    out = scratch.Password;
    return true;
}

}  // namespace

TwResourceClassHandler::TwResourceClassHandler(TwScheduleServer* server) : server_(server) {}

void TwResourceClassHandler::CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t) {
    // Backwards, because Remove shifts later entries down: with three entries, removing index 1
    // moves index 2 to 1, already visited.
    for (uint16_t i = values.Count(); i > 0; --i) {
        TwPropertyValue* entry = values.At(i - 1);
        if (entry->handle == TwVirtualProperty::kCalendarUrl) {
            values.Remove(static_cast<uint16_t>(i - 1));
            continue;
        }
        // Either match is enough: an entry whose handle is still unresolved is caught by its name,
        // or its clear text would pass through.
        if (static_cast<uint16_t>(entry->handle) != PasswordHandle() && entry->PropertyName != UString(kPasswordName)) {
            continue;
        }
        UString hash;
        if (HashOf(*entry, hash)) {
            InsertUString(entry->Value, hash);
        } else if (object == nullptr) {
            InsertUString(entry->Value, UString(kUnusablePassword));
        } else {
            values.Remove(static_cast<uint16_t>(i - 1));
            continue;
        }
        // The hash goes to the Password property, whatever handle came with it.
        entry->handle = static_cast<int16_t>(PasswordHandle());
    }
}

void TwResourceClassHandler::PrepareRead(State& state, TwObject*, TwPropertyNameList& names) {
    state.calendarUrl = false;
    for (uint16_t i = names.Count(); i > 0; --i) {
        // Matches by handle alone, so a name must have been through ResolveVirtualHandles first.
        if (names.At(i - 1)->handle != TwVirtualProperty::kCalendarUrl) continue;
        state.calendarUrl = true;
        names.Remove(static_cast<uint16_t>(i - 1));
    }
}

void TwResourceClassHandler::CompleteRead(State& state, TwObject* object, TwPropertyValueList& values,
                                          const TwPropertyNameList*) {
    const auto* record = dynamic_cast<const TwResource*>(object);
    // A null object or one of another class fails the cast and gets no URL entry, even when it was
    // asked for.
    if (!state.calendarUrl || record == nullptr || server_ == nullptr) return;
    TwPropertyValue* entry = values.Append();
    if (entry == nullptr) return;
    entry->PropertyName = UString(TwVirtualProperty::kCalendarUrlName);
    entry->handle = TwVirtualProperty::kCalendarUrl;
    UString url;
    MakeScheduleUrl(url, server_->GetHostName(), server_->GetPort(), record->Login, UString());
    InsertUString(entry->Value, url);
}

void TwResourceClassHandler::ResolveVirtualHandles(TwValueList& list) {
    const UString name(TwVirtualProperty::kCalendarUrlName);
    for (uint16_t i = list.Count(); i > 0; --i) {
        TwPropertyName* entry = TwStructAt<TwPropertyName>(list, static_cast<uint16_t>(i - 1));
        if (entry != nullptr && entry->PropertyName == name) entry->handle = TwVirtualProperty::kCalendarUrl;
    }
}
