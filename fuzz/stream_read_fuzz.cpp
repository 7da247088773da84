// Typed reads over arbitrary bytes, plain and keyed: never read past the data.
#include "platform/tools/memory_stream.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* key : {"", "fuzz"}) {
        tools::MemoryStream s(data, static_cast<uint32_t>(size));
        s.SetKey(key);
        std::string text;
        uint8_t b;
        int16_t i16;
        uint32_t u32;
        double d;
        while (s.Good()) {
            if (!s.ReadByte(b)) break;
            switch (b % 5) {
                case 0: s.ReadInt16(i16); break;
                case 1: s.ReadUInt32(u32); break;
                case 2: s.ReadDouble(d); break;
                case 3: s.ReadString(text); break;
                default: s.ReadLine(text); break;
            }
        }
    }
    return 0;
}
