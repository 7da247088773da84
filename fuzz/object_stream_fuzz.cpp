// Stored objects from a file: the full and the change form read into an event
// and a user record; a failed read leaves the object as it was. The format
// manager holds an older version of both classes, so objects written under
// it are read through its stored definition.
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "fuzz/older_classes.h"
#include "platform/tools/memory_stream.h"

#include <cstdlib>

namespace {

void ReadInto(TwObjectClass* cls, const uint8_t* data, size_t size, bool changes) {
    void* value = nullptr;
    CreateValue(cls, nullptr, &value);
    TwObject* object = cls->ObjectFromValue(value);
    const TwObject::Ptr before = object->Clone();
    tools::MemoryStream in(data, static_cast<uint32_t>(size));
    in.SetVersion(5170);
    const bool ok = changes ? TwObjectStream::ReadChanges(*object, in) : TwObjectStream::Read(*object, in);
    if (!ok && !object->Equals(*before)) std::abort();
    if (ok) {
        // What was read writes back and reads again.
        tools::MemoryStream out;
        TwObjectStream::Write(*object, out);
        tools::MemoryStream again(out.GetData(), out.GetLength());
        again.SetVersion(5170);
        if (!TwObjectStream::Read(*object, again)) std::abort();
    }
    DeleteValue(cls, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::OlderClasses();
    for (TwObjectClass* cls : {GetTwEventClass(), GetTwResourceClass()}) {
        ReadInto(cls, data, size, false);
        ReadInto(cls, data, size, true);
    }
    return 0;
}
