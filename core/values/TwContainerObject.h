// The identity part of every object kept in a container.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

struct TwContainerObject : TwStruct<TwContainerObject> {
    static constexpr const char16_t* kClassName = u"TwContainerObject";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwContainerObject> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    // While one lives on a thread, the container objects made there are made
    // for a read that sets their stamp, or as the base that stored objects
    // are written against (so the stamp always differs from it and is always
    // stored): their LastModified stays unset and the clock is not read.
    class MadeForRead {
    public:
        MadeForRead() noexcept;
        ~MadeForRead();
        MadeForRead(const MadeForRead&) = delete;
        MadeForRead& operator=(const MadeForRead&) = delete;

    private:
        bool previous_;
    };

    // The small members first: they fill the bytes after the TwObject header.
    uint8_t objectLocked = 0;   // not a property
    uint8_t removed = 0;        // not a property
    int32_t objectNumber = -1;  // not a property: the object's stream in its container
    binding::UString Uid;
    tools::DateTime LastModified = NewStamp();

private:
    // Now, or unset while a MadeForRead lives on this thread.
    static tools::DateTime NewStamp();
};

// The initialised class descriptor.
inline TwObjectClass* GetTwContainerObjectClass() { return TwContainerObject::Class(); }
