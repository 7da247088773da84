/*
 * Makes a finished task read as finished: once the object has a completion date, the percentage
 * and state entries that were asked for become 100 and completed, whatever the object's own
 * members hold. CompleteRead runs the event handler's version first, then corrects the entries in
 * the list and may append missing ones through the two setters, which share SetNumber. Property
 * handles are looked up by name on first use and kept in function statics.
 */
#include "core/dataview/TwTaskClassHandler.h"

#include "core/items/TwTask.h"
#include "core/values/TwPropertyLists.h"

using binding::UString;

namespace {

constexpr uint16_t kDone = 100;
constexpr const char16_t* kPercentageName = u"CompletionPercentage";
constexpr const char16_t* kStateName = u"TaskState";

uint16_t Handle(const char16_t* name) { return GetTwTaskClass()->FindProperty(UString(name)); }

uint16_t PercentageHandle() {
    static const uint16_t handle = Handle(kPercentageName);
    return handle;
}
uint16_t StateHandle() {
    static const uint16_t handle = Handle(kStateName);
    return handle;
}
uint16_t CompletionDateHandle() {
    static const uint16_t handle = Handle(u"CompletionDate");
    return handle;
}

// A null list asks for everything; otherwise a match by handle or by name is enough.
bool Asks(const TwPropertyNameList* names, uint16_t handle, const char16_t* name) {
    if (names == nullptr) return true;
    for (uint16_t i = 0; i < names->Count(); ++i) {
        const TwPropertyName* entry = names->At(i);
        if (static_cast<uint16_t>(entry->handle) == handle || entry->PropertyName == UString(name)) return true;
    }
    return false;
}

// Overwrites entry when one is given, else appends one with name and handle; if Append yields
// null, the value is dropped silently.
void SetNumber(uint16_t value, TwPropertyValue* entry, TwPropertyValueList& values, uint16_t handle,
               const char16_t* name) {
    if (entry == nullptr) {
        entry = values.Append();
        if (entry == nullptr) return;
        entry->PropertyName = UString(name);
        entry->handle = static_cast<int16_t>(handle);
    }
    InsertUInt16(entry->Value, value);
}

}  // namespace

TwTaskClassHandler::TwTaskClassHandler(TwScheduleServer* server, TwStoredContainer* resources,
                                       const UString& ownerUid)
    : TwEventClassHandler(server, resources, ownerUid) {}

void TwTaskClassHandler::SetCompletionPercentage(uint16_t value, TwPropertyValue* entry, TwPropertyValueList& values) {
    SetNumber(value, entry, values, PercentageHandle(), kPercentageName);
}

void TwTaskClassHandler::SetTaskState(uint16_t value, TwPropertyValue* entry, TwPropertyValueList& values) {
    SetNumber(value, entry, values, StateHandle(), kStateName);
}

void TwTaskClassHandler::CompleteRead(State& state, TwObject* object, TwPropertyValueList& values,
                                      const TwPropertyNameList* names) {
    TwEventClassHandler::CompleteRead(state, object, values, names);
    const auto* task = dynamic_cast<const TwTask*>(object);
    if (task == nullptr) return;
    // Taken from the object, not from values: with a date set and a stored percentage of 40, an
    // entry holding 40 becomes 100.
    const bool done = task->CompletionDate.IsSet();
    const bool percentageAsked = Asks(names, PercentageHandle(), kPercentageName);
    const bool stateAsked = Asks(names, StateHandle(), kStateName);
    bool hasPercentage = false;
    bool hasState = false;
    bool hasDate = false;
    // Entries are recognised by handle alone, so their handles must be resolved by now.
    for (uint16_t i = values.Count(); i > 0; --i) {
        TwPropertyValue* entry = values.At(i - 1);
        const auto handle = static_cast<uint16_t>(entry->handle);
        if (handle == PercentageHandle()) {
            hasPercentage = true;
            if (percentageAsked && done) InsertUInt16(entry->Value, kDone);
        } else if (handle == StateHandle()) {
            hasState = true;
            if (stateAsked && done) InsertUInt16(entry->Value, TwTaskState::kCompleted);
        } else if (handle == CompletionDateHandle()) {
            hasDate = true;
        }
    }
    // Without a date entry nothing is appended, but entries already present have been corrected
    // above.
    if (!hasDate) return;
    if (percentageAsked && !hasPercentage) SetCompletionPercentage(done ? kDone : task->CompletionPercentage, nullptr, values);
    if (stateAsked && !hasState) SetTaskState(done ? TwTaskState::kCompleted : task->TaskState, nullptr, values);
}
