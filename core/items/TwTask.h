// A to-do: a schedule item with its state, how far it is done, and its
// optional start, due, completion and close dates.
#pragma once

#include <cstdint>

#include "core/items/TwRecurrency.h"  // TwOptionalDate
#include "core/items/TwScheduleItem.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

namespace TwTaskState {
constexpr uint16_t kNotStarted = 1;
constexpr uint16_t kInProgress = 2;
constexpr uint16_t kCompleted = 3;
constexpr uint16_t kWaiting = 4;
constexpr uint16_t kDeferred = 5;
}  // namespace TwTaskState

struct TwTask : TwStruct<TwTask, TwScheduleItem> {
    static constexpr const char16_t* kClassName = u"TwTask";
    static constexpr uint32_t kClassVersion = 199805041;
    static TwStructTable<TwTask> Properties();

    uint16_t TaskState = TwTaskState::kNotStarted;
    uint16_t CompletionPercentage = 0;  // 0 to 100
    TwOptionalDate StartDate;
    TwOptionalDate DueDate;
    TwOptionalDate CompletionDate;
    TwOptionalDate CloseDate;
};

// The initialised class descriptor.
inline TwObjectClass* GetTwTaskClass() { return TwTask::Class(); }
