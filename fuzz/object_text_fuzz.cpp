// The object text reader: any text fills an event, a time zone and a user
// record, and imports into a data view that takes every record, without a
// crash, a hang or an unbounded allocation.
#include <cstdint>
#include <string>

#include "core/dataview/TwObjectTextReader.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/items/TwTimeZone.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/ref.h"
#include "tests/core/remote/null_data_view.h"

namespace {

using binding::UString;

// Takes every change and looks at each value sent.
class SinkView final : public remote_test::NullDataView {
public:
    void updateContainer(const UString&, const UString&, const TwPropertySetUpdateList& changes) override {
        for (uint16_t i = 0; i < changes.Count(); ++i) values += changes.At(i)->Values.Count();
    }

    size_t values = 0;
};

template <class T>
void ReadInto(const uint8_t* data, size_t size) {
    T object;
    tools::MemoryStream in(data, static_cast<uint32_t>(size));
    TwObjectTextReader::ReadObject(in, object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    ReadInto<TwEvent>(data, size);
    ReadInto<TwTimeZone>(data, size);
    ReadInto<TwResource>(data, size);

    TwTextImportScope scope = TwTextImportScope::TimeZones();
    for (const char16_t* name : {u"Events", u"Tasks", u"Resources", u"Groups"}) scope.recordNames.emplace_back(name);
    scope.allowUser = true;
    scope.allowUpdate = true;
    tools::Ref<SinkView> view = tools::Make<SinkView>();
    tools::MemoryStream in(data, static_cast<uint32_t>(size));
    const TwObjectTextReader::ImportResult result =
        TwObjectTextReader::ImportToDataView(in, binding::Reference<XRemoteScheduleDataView>(view.get()), scope);
    if (result.refused != 0) __builtin_trap();  // this view refuses nothing
    return 0;
}
