// Option records from the configuration file: the bytes are read into each
// filter class and into the printer records; a failed read leaves the record
// as it was, what was read writes back and reads again, and a filter read
// from the bytes turns into query terms (stored conditions, date ranges and
// categories as the data gives them) without fault.
#include "client/options/TwEventFilterOptions.h"
#include "client/options/TwEventViewStateDescriptor.h"
#include "client/options/TwPrinterDescriptor.h"
#include "client/options/TwPrinterOptions.h"
#include "client/options/TwTaskFilterOptions.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "platform/tools/memory_stream.h"

#include <cstdlib>

namespace {

void ReadInto(TwObjectClass* cls, const uint8_t* data, size_t size) {
    void* value = nullptr;
    CreateValue(cls, nullptr, &value);
    TwObject* object = cls->ObjectFromValue(value);
    const TwObject::Ptr before = object->Clone();
    tools::MemoryStream in(data, static_cast<uint32_t>(size));
    in.SetVersion(5170);
    const bool ok = TwObjectStream::Read(*object, in);
    if (!ok && !object->Equals(*before)) std::abort();
    if (ok) {
        tools::MemoryStream out;
        TwObjectStream::Write(*object, out);
        tools::MemoryStream again(out.GetData(), out.GetLength());
        again.SetVersion(5170);
        if (!TwObjectStream::Read(*object, again)) std::abort();
        if (const auto* filter = dynamic_cast<const TwFilterOptions*>(object)) {
            for (uint8_t firstWeekDay : {uint8_t{0}, uint8_t{6}, uint8_t{255}}) {
                TwPropertyQueryList terms;
                filter->AppendQueryConditions(terms, firstWeekDay);
            }
        }
    }
    DeleteValue(cls, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (TwObjectClass* cls : {GetTwTaskFilterOptionsClass(), GetTwEventFilterOptionsClass(),
                               GetTwPrinterDescriptorClass(), GetTwPrinterOptionsClass(),
                               GetTwEventViewStateDescriptorClass()}) {
        ReadInto(cls, data, size);
    }
    return 0;
}
