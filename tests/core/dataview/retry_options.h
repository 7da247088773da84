// Sets a server's retry options through a data view of an administrator
// there, as tests of deliveries between calendars need them.
#pragma once

#include <cstdint>

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"

namespace test_support {

// RetryTimeout (seconds) and NumberOfRetries of the server's CoreSendOptions;
// read back through the same view, whose requests run in order. False when
// the options hold no CoreSendOptions.
inline bool SetRetries(XRemoteScheduleDataView& view, uint16_t timeout, uint16_t retries) {
    binding::Sequence options = view.getOptions();
    bool found = false;
    for (size_t i = 0; i < options.Length(); ++i) {
        auto& record = options.Element<binding::PropertyValue>(i);
        binding::Sequence core;
        if (record.name != binding::UString(u"CoreSendOptions") || !record.value.GetSequence(core)) continue;
        for (size_t j = 0; j < core.Length(); ++j) {
            auto& field = core.Element<binding::PropertyValue>(j);
            if (field.name == binding::UString(u"RetryTimeout")) field.value.SetUInt16(timeout);
            if (field.name == binding::UString(u"NumberOfRetries")) field.value.SetUInt16(retries);
        }
        record.value.SetSequence(core);
        found = true;
    }
    if (!found) return false;
    view.setOptions(options);
    (void)view.getOptions();
    return true;
}

}  // namespace test_support
