// Builds controls from form records by their resource type id. The table
// of creators is filled once at library start and only read afterwards;
// a later registration of an id wins over an earlier one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/forms/FmxControl.h"
#include "core/values/TwResId.h"

class FmxControlHandler;
class FmxControlList;

// Makes one control from its record (reading it); null when the record is
// damaged.
using FmxControlCreator = std::unique_ptr<FmxControl> (*)(FmxControl* parent, FmxControlList& list,
                                                          FmxControlHandler* handler, const TwResId& id);

class TwControlFactory {
public:
    TwControlFactory() = delete;

    static void Register(uint16_t type, FmxControlCreator creator);
    // The types registered so far, in the order of registration.
    static std::vector<uint16_t> GetRegisteredTypes();
    // By the id's resource type, or its class type when that is 256; null
    // when no creator has the type.
    static std::unique_ptr<FmxControl> Create(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                              const TwResId& id);

    // A creator for class T: builds it reading its record, drops it when
    // the record is damaged.
    template <class T>
    static std::unique_ptr<FmxControl> Creator(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                               const TwResId& id);
};

template <class T>
std::unique_ptr<FmxControl> TwControlFactory::Creator(FmxControl* parent, FmxControlList& list,
                                                      FmxControlHandler* handler, const TwResId& id) {
    auto control = std::make_unique<T>(parent, list, handler, id, true);
    if (!control->IsRecordSound()) return nullptr;
    return control;
}

// Registers the creators of the form control classes in the order the
// library start uses.
void RegisterFormControlCreators();
