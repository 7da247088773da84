// The field-name translator of events: display names of event fields and the
// event properties they show, from the session's "Event" table, which every
// event translator shares.
#pragma once

#include "client/scripting/TwResMapService.h"
#include "platform/binding/remote_object.h"

class TwEventTranslator final : public TwResMapService {
public:
    static constexpr char16_t kServiceName[] = u"kelvarn.one.schedule.ScheduleEventFieldNames";
    static constexpr char16_t kImplementationName[] = u"kelvarn.one.schedule.ScheduleEventFieldNames.V10";

    // Over the session's "Event" table.
    TwEventTranslator();

    // "TwEventTranslator" with its creator, which makes a new translator;
    // the service factory and a cast without a record give it.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }

private:
    ~TwEventTranslator() override = default;
};
