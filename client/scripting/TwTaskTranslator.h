// The field-name translator of tasks: display names of task fields and the
// task properties they show, from the session's "Task" table, which every
// task translator shares.
#pragma once

#include "client/scripting/TwResMapService.h"
#include "platform/binding/remote_object.h"

class TwTaskTranslator final : public TwResMapService {
public:
    static constexpr char16_t kServiceName[] = u"kelvarn.one.schedule.ScheduleTaskFieldNames";
    static constexpr char16_t kImplementationName[] = u"kelvarn.one.schedule.ScheduleTaskFieldNames.V10";

    // Over the session's "Task" table.
    TwTaskTranslator();

    // "TwTaskTranslator" with its creator, which makes a new translator;
    // the service factory and a cast without a record give it.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }

private:
    ~TwTaskTranslator() override = default;
};
