// The string translator: display names of the fields tasks and events share
// and their property names, from a copy of table 1000 that each translator
// loads for itself and deletes when its last reference goes.
#pragma once

#include <cstdint>

#include "client/scripting/TwResMapService.h"
#include "platform/binding/remote_object.h"

class TwStringTranslator final : public TwResMapService {
public:
    static constexpr char16_t kServiceName[] = u"kelvarn.schedule.StringTranslator";
    static constexpr char16_t kImplementationName[] = u"kelvarn.schedule.StringTranslator.V10";
    static constexpr uint16_t kTableId = 1000;

    // Loads its own copy of table 1000.
    TwStringTranslator();

    // "TwStringTranslator" with its creator, which makes a new translator;
    // the service factory and a cast without a record give it.
    static const binding::ClassRecord* StaticClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }

private:
    ~TwStringTranslator() override = default;
};
